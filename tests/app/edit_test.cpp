/*
 * Checks the editing operations one by one through their result, their status text and what they
 * do to the edit. Each call goes through EXPECT_DONE or EXPECT_REFUSED wherever the effect on the
 * whole state matters: a success has to mark the edit as modified and raise its generation by one,
 * and a refusal has to return -1 and change nothing but the status. The outcome is then mostly
 * read from the text of the project file. Steps within a test build on each other, so clip numbers
 * and times depend on the calls before them.
 */
#include "app/edit.h"

#include "app/edit_state.h"
#include "support/application.h"
#include "support/media.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <cmath>
#include <sstream>

using testing::HasSubstr;

namespace {

// The operation gives this result and status text ("" for none), and marks the edit as changed.
void expect_done(const std::function<int64_t()> &operation, int64_t result,
                 const std::string &status)
{
    // Cleared first, so that the checks below show what this operation did and not an earlier one.
    App.modified = false;
    App_SetStatus("");
    const uint32_t generation = App.edit_gen;
    EXPECT_EQ(operation(), result);
    EXPECT_EQ(App.status.view(), status);
    EXPECT_TRUE(App.modified);
    // Exactly one step, so an operation built from several smaller changes still counts as a
    // single edit.
    EXPECT_EQ(App.edit_gen, generation + 1);
}

// Wraps the call in a lambda, so that it runs only after expect_done has reset the state. The
// trace names the call in a failure, since the line reported is inside expect_done.
#define EXPECT_DONE(call, result, status)                                                          \
    do {                                                                                           \
        SCOPED_TRACE(#call);                                                                       \
        expect_done([&] { return call; }, result, status);                                         \
    } while (false)

// Follows the live timeline but is const, so changes have to go through App.
const ZT_Timeline &tl = App.timeline;
const std::string kTooMany = "Too many files or clips";
const std::string kNoClip = "No such clip or effect";
const std::string kNoTrack = "There is no such track";

using AddingFiles = ApplicationTest;

TEST_F(AddingFiles, EachGetsATrackOfItsKindOrGoesToATracksEnd)
{
    const std::string movie = make_movie(dir / "take 10:15.mp4", {.sound = TestSound::Tone});
    const std::string still = make_still(dir / "title.png");
    const std::string sound = make_sound(dir / "music.wav", {.length = 1500});
    // Makes the relative names below work. The status and the project must still give them as full
    // paths.
    const WorkingDir here(dir.path());

    EXPECT_DONE(App_AddFile("title.png"), 0, "Added " + still);
    EXPECT_DONE(App_AddFile(sound), 1, "Added " + sound);
    EXPECT_DONE(App_AppendFile(0, "./take 10:15.mp4"), 0, "Added " + movie);
    // A CLIP line gives the file's number, counted from 1 in the order of adding, and the part
    // used in ms. The film came third but is on the first track, behind the still.
    EXPECT_THAT(edit_text(), HasSubstr("TRACK video\nCLIP 1 0 5000\nCLIP 3 0 2000\n\n"
                                       "TRACK audio\nCLIP 2 0 1500\n"));
    const ZT_Source &src = tl.sources[2];
    EXPECT_EQ(src.path.view(), movie);
    EXPECT_EQ(std::tuple(src.width, src.height, src.rate_num, src.has_audio),
              std::tuple(128, 72, 25, true));
    // Its proxy is asked for once the file has been read for its fingerprint, in idle time.
    EXPECT_TRUE(src.key.empty());
    read_fingerprints();
    EXPECT_EQ(ZT_CacheState(&App.cache, src.key, ZT_CacheKind::Proxy), ZT_CacheEntryState::Queued);
}

TEST_F(AddingFiles, ARefusedFileLeavesNoTrace)
{
    const std::string movie = make_movie(dir / "a.mp4");
    const std::string sound = make_sound(dir / "music.wav");
    const std::string other = make_movie(dir / "b.mp4", {.id = 1});
    write_file(dir / "words.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    // The first 100 bytes are enough to be taken for a file but not to be read as a film.
    write_file(dir / "broken.mp4", read_file(movie).substr(0, 100));
    ASSERT_EQ(App_AddFile(movie), 0);

    EXPECT_REFUSED(App_AppendFile(0, sound), sound + " can't go on that kind of track");
    EXPECT_REFUSED(App_AppendFile(1, other), kNoTrack);
    EXPECT_REFUSED(App_AddFile(dir / "words.srt"), dir / "words.srt has no picture or sound in it");
    EXPECT_REFUSED(App_AddFile(dir / "broken.mp4"),
                   "Can't open " + dir / "broken.mp4: Invalid data found when processing input");
    for (const std::string &path : {dir / "missing.mp4", std::string("Work:a.mp4")})
        EXPECT_REFUSED(App_AddFile(path), "Can't open " + path + ": No such file or directory");
    // In the order in which make_undecodable_pictures returns its files, because the loop pairs
    // them by index.
    const std::string reasons[] = {
        "Generic error in an external library", "Invalid data found when processing input",
        "Invalid data found when processing input", "Invalid data found when processing input"};
    const std::vector<std::string> pictures = make_undecodable_pictures(dir.path());
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_REFUSED(App_AddFile(pictures[i]),
                       "Can't read the pictures in " + pictures[i] + ": " + reasons[i]);
    }

    // Fills the tracks with a film that is already in use, so that only the limit can be the
    // reason for the refusal.
    while (tl.ntracks < kMaxTracks)
        ASSERT_GT(App_AddFile(movie), 0);
    EXPECT_REFUSED(App_AddFile(other), kTooMany);
    // Each append adds a source even for the same file. Otherwise this loop would not end.
    while (tl.nsources < kMaxSources)
        ASSERT_EQ(App_AppendFile(0, movie), 0);
    EXPECT_REFUSED(App_AppendFile(0, other), kTooMany);
}

TEST_F(AddingFiles, RefusesANameThatTheProjectFileCouldNotHold)
{
    const std::string movie = make_movie(dir / "a.mp4");
    ASSERT_EQ(App_AddFile(movie), 0);
    // Looks like a line of the log, so a raw line break in front of it would make it pass for one.
    const std::string forged = "12:00:00 info    render  Done: x.mp4";
    // Three of these folders make 603 characters. Each name is short enough for the file system,
    // and it is the whole path that is too long.
    const std::string level = std::string(200, 'x') + "/";
    const std::string line_break = "its name holds a line break";
    // A name, as the status line and the log show it, and why it is refused.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"b.mp4\n" + forged, "b.mp4\\n" + forged, line_break},
        {"c\r" + forged, "c\\r" + forged, line_break},
        {"d\x1b.mp4\r", "d\\x1b.mp4\\r", line_break},
        {"blank.mp4 ", "blank.mp4 ", "its name ends in a blank, which a project can't keep"},
        {level + level + level + "a.mp4", level + level + level + "a.mp4", "File name too long"},
    };
    for (const auto &[name, shown, reason] : cases) {
        const std::string path = dir / name;
        write_file(path, read_file(movie));
        const std::string refusal = "Can't open " + dir / shown + ": " + reason;
        EXPECT_REFUSED(App_AddFile(path), refusal);
        EXPECT_REFUSED(App_AppendFile(0, path), refusal);
        // The status holds 255 characters at most, and the log shows the same shortened text.
        EXPECT_THAT(log_text(), HasSubstr(" status  " + refusal.substr(0, 255) + "\n"));
    }
    std::istringstream log(log_text());
    // Goes through the whole log, because the names may have been written by other messages than
    // the refusal.
    for (std::string line; std::getline(log, line);) {
        EXPECT_THAT(line, testing::Not(testing::StartsWith(forged)));
        EXPECT_THAT(line, testing::Not(testing::ContainsRegex("[\x01-\x1f\x7f]")));
    }
}

// Track 0 holds a.mp4 from 0 to 6 s and title.png from 6 to 11 s.
class Editing : public ApplicationTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        ASSERT_EQ(App_AddFile(make_movie(dir / "a.mp4", {.length = 6000})), 0);
        ASSERT_EQ(App_AppendFile(0, make_still(dir / "title.png")), 0);
    }

    static std::pair<int64_t, int64_t> fades()
    {
        // Starts from values that no fade has, so a call that sets nothing shows up.
        int64_t in = -1, out = -1;
        App_GetFades(0, &in, &out);
        return {in, out};
    }
};

TEST_F(Editing, BadIndexesAreRefused)
{
    // There are two clips but only one track. Track 1 is left out because App_MoveClipTo would
    // create it, while 2 is out of range for clips and tracks alike.
    for (const int bad : {-2, 2, kMaxClips}) {
        EXPECT_REFUSED(App_RemoveTrack(bad), kNoTrack);
        EXPECT_REFUSED(App_SetTrackMuted(bad, true), kNoTrack);
        EXPECT_REFUSED(App_SetTrackHidden(bad, true), kNoTrack);
        EXPECT_REFUSED(App_MoveClipTo(0, bad, 0), kNoTrack);
        EXPECT_REFUSED(App_MoveClipTo(bad, 0, 0), kNoClip);
        EXPECT_REFUSED(App_MoveClip(bad, 0), kNoClip);
        EXPECT_REFUSED(App_SetCrossfade(bad, 0, nullptr), kNoClip);
        EXPECT_REFUSED(App_TrimClip(bad, 0, 1), kNoClip);
        EXPECT_REFUSED(App_SetVolume(bad, 1), kNoClip);
        EXPECT_REFUSED(App_SetClipFit(bad, ZT_Fit::Fill), kNoClip);
        EXPECT_REFUSED(App_AddEffect(bad, "fade"), kNoClip);
        EXPECT_REFUSED(App_SetFades(bad, 1, 1), kNoClip);
        EXPECT_REFUSED(App_SetIn(bad, 1), "Select a clip, or put the playhead on one");
        EXPECT_REFUSED(App_RemoveClip(bad), "");
        EXPECT_REFUSED(App_RemoveEffect(bad, 0), "");
        EXPECT_REFUSED(App_RemoveEffect(0, bad), "");
        EXPECT_REFUSED(App_SetEffectParam(bad, 0, "in", 1), "");
        EXPECT_REFUSED(App_SetEffectParam(0, bad, "in", 1), "");
    }
}

TEST_F(Editing, SplitAndRemove)
{
    // At 6000 ms one clip ends and the next begins, so a cut is there already.
    EXPECT_REFUSED(App_Split(kAllTracks, 6000), "Nothing to split there");
    EXPECT_DONE(App_Split(kAllTracks, 2000), 0, "");
    EXPECT_DONE(App_RemoveClip(0), 0, "");
    EXPECT_DONE(App_SetTrackMuted(0, true), 0, "");
    EXPECT_THAT(edit_text(), HasSubstr("video\n    MUTED\nCLIP 1 2000 6000\nCLIP 2 0 5000\n"));
    EXPECT_DONE(App_SetTrackMuted(0, false), 0, "");
    EXPECT_DONE(App_SetTrackHidden(0, true), 0, "");
    EXPECT_THAT(edit_text(), HasSubstr("video\n    HIDDEN\nCLIP"));

    // Cuts off one more millisecond each time. This can begin at 1 ms only because removing the
    // first clip moved the others up to the start.
    for (int64_t t = 1; tl.nclips < kMaxClips; t++)
        ASSERT_EQ(App_Split(0, t), 0);
    EXPECT_REFUSED(App_Split(0, 3000), kTooMany);
    EXPECT_DONE(App_RemoveTrack(0), 0, "");
    // The clips went with their track.
    EXPECT_EQ(tl.nclips, 0);
}

TEST_F(Editing, MovesSayWhereTheClipWentOrWhyNot)
{
    EXPECT_DONE(App_MoveClip(1, 65500), 0, "title.png now starts at 1:05.5");
    // One millisecond before a.mp4 ends.
    EXPECT_REFUSED(App_MoveClip(1, 5999),
                   "It can't start before 0:06.0, where the clip in front of it ends");
    // 200 ms falls early in a.mp4, so the still goes in front of it and starts at 0. It is clip 0
    // from here on.
    EXPECT_DONE(App_MoveClipTo(1, 0, 200), 0, "title.png now starts at 0:00.0");
    // Track 1 doesn't exist yet and is made by the move. With nothing else on it, the clip keeps
    // its start at 200 ms.
    EXPECT_DONE(App_MoveClipTo(0, 1, 200), 1, "title.png now starts at 0:00.2");

    const std::string no_time = std::to_string(INT64_MAX) + " isn't a time; write it like 1:05.5";
    EXPECT_REFUSED(App_MoveClip(1, INT64_MAX), no_time);
    EXPECT_REFUSED(App_MoveClipTo(1, 0, INT64_MAX), no_time);
    ASSERT_EQ(App_AddFile(make_sound(dir / "music.wav")), 2);
    EXPECT_REFUSED(App_MoveClipTo(2, 0, 0), "music.wav can't go on that kind of track");
    // Aiming at the number just past the last track adds a track each time, until the limit is
    // reached.
    while (tl.ntracks < kMaxTracks)
        ASSERT_GE(App_MoveClipTo(tl.nclips - 1, tl.ntracks, 0), 0);
    EXPECT_REFUSED(App_MoveClipTo(0, tl.ntracks, 0), kTooMany);
}

TEST_F(Editing, Crossfades)
{
    // The 9 s asked for are cut to the 5 s that the still lasts, and the result tells the length
    // that was used.
    EXPECT_DONE(App_SetCrossfade(1, 9000, "wipeleft"), 5000, "title.png now fades in over 0:05.0");
    EXPECT_THAT(log_text(), HasSubstr("edit    crossfade into clip 1: 5000 ms, wipeleft\n"));
    EXPECT_DONE(App_SetCrossfade(1, 0, nullptr), 0, "title.png now follows with a plain cut");
    const std::string refusal = "A crossfade needs a clip before it on the same track";
    EXPECT_REFUSED(App_SetCrossfade(0, 500, nullptr), refusal);
    // An unusable transition name gets the same answer as a missing neighbour.
    EXPECT_REFUSED(App_SetCrossfade(1, 500, "a;b"), refusal);
}

TEST_F(Editing, InAndOutFollowThePlayhead)
{
    const std::string outside = "Put the playhead inside the clip first";
    const std::string bad_trim = "The clip has to end after it starts, and within its file";
    // The clip now covers 1000 to 7000 ms, so times on the timeline and times in the file differ
    // by 1000.
    ASSERT_EQ(App_MoveClip(0, 1000), 0);
    EXPECT_REFUSED(App_SetOut(kClipAtTime, 500), "Select a clip, or put the playhead on one");
    EXPECT_REFUSED(App_SetIn(0, 999), outside);
    // The end does not belong to the clip, so 7000 is outside, as is 999. An out point at the very
    // start would leave nothing.
    EXPECT_REFUSED(App_SetIn(0, 7000), outside);
    EXPECT_REFUSED(App_SetOut(0, 1000), outside);
    EXPECT_REFUSED(App_TrimClip(0, 0, 6001), bad_trim);

    EXPECT_DONE(App_SetIn(0, 1000), 0, "a.mp4 now runs from 0:00.0 to 0:06.0");
    // The playhead is 1500 ms into the clip, which becomes its new start in the file. The clip
    // stays at 1000 on the timeline.
    EXPECT_DONE(App_SetIn(kClipAtTime, 2500), 0, "a.mp4 now runs from 0:01.5 to 0:06.0");
    // 1000 ms after the clip's start on the timeline, added to its 1500 in the file, gives 2500.
    EXPECT_DONE(App_SetOut(kClipAtTime, 2000), 0, "a.mp4 now runs from 0:01.5 to 0:02.5");
    // The playhead is past the clip's present end here. A clip that is picked by number can grow
    // again within its file, to 4500 now and up to 6000 in the next step.
    EXPECT_DONE(App_SetOut(0, 4000), 0, "a.mp4 now runs from 0:01.5 to 0:04.5");
    EXPECT_DONE(App_SetOut(0, INT64_MAX), 0, "a.mp4 now runs from 0:01.5 to 0:06.0");
    // The still begins at 5500, where the 4.5 s clip before it ends, so it gets 60 s. It has no
    // file length to stop at, which is why the endless time below is refused instead of shortened.
    EXPECT_DONE(App_SetOut(1, 65500), 0, "title.png is now 1:00.0 long");
    EXPECT_REFUSED(App_SetOut(1, INT64_MAX), bad_trim);
}

TEST_F(Editing, FadesNeverOverlapAndGoWhenBothAreZero)
{
    const struct {
        int64_t in, out;
        // The clip is 6000 ms long. The fade that is given wins and the other gets what is left:
        // 5000 in reduces a kept 2001 out to 1000, and 9000 in is cut to 6000 and leaves 0.
        std::pair<int64_t, int64_t> result;
    } steps[] = {{3000, 5000, {3000, 3000}},
                 {kKeepFade, 0, {3000, 0}},
                 {1, 2001, {1, 2001}},
                 {5000, kKeepFade, {5000, 1000}},
                 {9000, 1, {6000, 0}},
                 {0, 0, {0, 0}},
                 {0, 0, {0, 0}}};
    for (const auto &step : steps) {
        EXPECT_DONE(App_SetFades(0, step.in, step.out), 0, "");
        EXPECT_EQ(fades(), step.result);
        // Later calls change the same effect instead of adding another, and it is removed when
        // both fades are 0. Setting zeros a second time still succeeds.
        EXPECT_EQ(tl.clips[0].neffects, step.result.first > 0 ? 1 : 0);
    }
}

TEST_F(Editing, FadesAreReadFromAnyStoredValue)
{
    // Added without values, so the 1000 ms read below is the effect's default.
    ZT_ClipAddEffect(&App.timeline.clips[0], "fade");
    EXPECT_EQ(fades().first, 1000);
    // Seconds are rounded to whole milliseconds, so 0.0005 gives 1 and 0.0004 gives 0. Values out
    // of range end at the nearest limit.
    const std::pair<double, int64_t> cases[] = {
        {0.0004, 0}, {0.0005, 1}, {-3, 0}, {1e300, kMaxTimeMs}};
    for (const auto &[seconds, ms] : cases) {
        ASSERT_EQ(App_SetEffectParam(0, 0, "in", seconds), 0);
        EXPECT_EQ(fades().first, ms) << seconds;
    }

    // With no room for "out", "in" must not change either.
    for (const char *name : {"a", "b", "c", "d", "e", "f", "g"})
        ASSERT_EQ(App_SetEffectParam(0, 0, name, 1), 0);
    // "in" and the seven names above fill the effect's parameters. The comparison of the edit's
    // text shows that "in" kept its value.
    EXPECT_REFUSED(App_SetFades(0, 500, 500), "");
}

TEST_F(Editing, EffectsTakeOnlyWhatTheProjectFileHolds)
{
    EXPECT_REFUSED(App_AddEffect(0, "sparkle"), kNoClip);
    for (int effect = 0; effect < kMaxEffects; effect++)
        EXPECT_DONE(App_AddEffect(0, "fade"), effect, "");
    EXPECT_REFUSED(App_AddEffect(0, "fade"), "");
    // Set on the second fade, which becomes the first when effect 0 is removed. The default "in"
    // is written out with it.
    EXPECT_DONE(App_SetEffectParam(0, 1, "out", 99.5), 0, "");
    EXPECT_DONE(App_RemoveEffect(0, 0), 0, "");
    EXPECT_THAT(edit_text(),
                HasSubstr("6000\n    EFFECT fade\n        PARAM in 1\n        PARAM out 99.5\n"));

    // A name has to stay one word on its own line of the project file. The last one has 32
    // characters, which is too long.
    for (const char *name : {"", "a b", "a\nCLIP", "a\x7F", "a_name_of_thirty_two_characters_"})
        EXPECT_REFUSED(App_SetEffectParam(0, 0, name, 1), "");
    for (const double value : {NAN, INFINITY})
        EXPECT_REFUSED(App_SetEffectParam(0, 0, "in", value), "");
}

TEST_F(Editing, VolumeIsKeptWithinItsLimits)
{
    // NAN ends at the upper limit, like any value that is too large.
    const std::pair<double, double> cases[] = {{0.5, 0.5}, {5, 4}, {-1, 0}, {NAN, 4}};
    for (const auto &[factor, stored] : cases) {
        EXPECT_DONE(App_SetVolume(0, factor), 0, "");
        EXPECT_EQ(tl.clips[0].volume, stored);
    }
}

TEST_F(Editing, OutputFrame)
{
    // Two zeros are accepted as a size, but a single zero is refused further down.
    EXPECT_DONE(App_SetFrameSize(0, 0), 0, "");
    EXPECT_DONE(App_SetFrameSize(2, 16384), 0, "");
    // Odd sizes are rounded down to even ones, here to 720 by 576.
    EXPECT_DONE(App_SetFrameSize(721, 577), 0, "");
    EXPECT_DONE(App_SetFrameRate(0, 0), 0, "");
    EXPECT_DONE(App_SetFrameRate(30000, 1001), 0, "");
    EXPECT_DONE(App_SetDefaultFit(ZT_Fit::Fill), 0, "");
    EXPECT_DONE(App_SetPadColor(0xFF8000), 0, "");
    EXPECT_DONE(App_SetClipFit(1, ZT_Fit::Stretch), 0, "");
    EXPECT_THAT(edit_text(), HasSubstr("OUTPUT-SIZE 720 576\nOUTPUT-RATE 30000 1001\n"
                                       "OUTPUT-FIT fill\nPAD-COLOR FF8000\n"));
    EXPECT_EQ(tl.clips[1].fit, ZT_Fit::Stretch);

    EXPECT_REFUSED(App_SetFrameSize(0, 480), "");
    EXPECT_REFUSED(App_SetFrameSize(640, 16385), "");
    // 1001 frames a second is too fast, one frame in 61 seconds is too slow, and a rate over 0 has
    // no value.
    EXPECT_REFUSED(App_SetFrameRate(1001, 1), "");
    EXPECT_REFUSED(App_SetFrameRate(1, 61), "");
    EXPECT_REFUSED(App_SetFrameRate(25, 0), "");
    // The default can't refer to itself, although a single clip may use it.
    EXPECT_REFUSED(App_SetDefaultFit(ZT_Fit::Default), "");
    EXPECT_REFUSED(App_SetClipFit(0, ZT_Fit{4}), "");
    // The first value that needs more than the 24 bits of a colour.
    EXPECT_REFUSED(App_SetPadColor(0x1000000), "");
}

TEST_F(Editing, TheRangeAndUnchangedExportSettingsMakeNothingStale)
{
    // A copy, so that changing a field does not touch the edit before App_SetExport accepts it.
    ZT_ExportSettings settings = tl.export_settings;
    settings.akbps = 0;
    EXPECT_REFUSED(App_SetExport(&settings), "");
    settings.akbps = 320;
    EXPECT_DONE(App_SetExport(&settings), 0, "");

    App.modified = false;
    const uint32_t generation = App.edit_gen;
    // The same settings again succeed without marking anything, so EXPECT_DONE would not fit here.
    EXPECT_EQ(App_SetExport(&settings), 0);
    EXPECT_FALSE(App.modified);
    // Given backwards, the range is stored with the smaller time first. It has to be saved, so the
    // edit is modified, but its generation stays.
    App_SetRange(4000, 1000);
    EXPECT_THAT(edit_text(), HasSubstr("RANGE 1000 4000\n"));
    EXPECT_TRUE(App.modified);
    EXPECT_EQ(App.edit_gen, generation);
}

} // namespace
