// What is rendered is what the timeline shows.
#include "engine/rendered_edit.h"

#include "engine/render.h"
#include "model/log.h"

#include <filesystem>
#include <numeric>
#include <random>

using testing::Each;
using testing::ElementsAre;

namespace {

// Renders short edits of generated sources whose pictures carry readable stamps and whose sound
// carries marks, and compares the results with the timeline, with stretches of the same edit, with
// renders in windows and with ffmpeg run from the written commands. Tests add sources and clips to
// the fixture's timeline, set the output if the codec or file matters, then render and compare.
// The helpers share one timeline, job, output and thread count, so a test that wants a second edit
// clears or changes the first. A result that the next render or command would overwrite is read
// before that runs.
constexpr int kRandomEdits = 60;

// Six seconds leave room for the furthest out point that make_random_edit can draw: 3999 + 1 +
// 1499 = 5499 ms. PCM adds no encoder delay or padding that would move the marks.
const MovieOptions kMarked = {.length = 6000, .sound = TestSound::Marks, .acodec = "pcm_s16le"};

// As small as windows get, so that joins fall everywhere.
constexpr ZT_WindowLimits kTinyWindows = {.crossfades = 1, .clips = 2};
// Allows as many crossfades and clips as a timeline can hold, so no edit is cut into windows for
// reaching a limit.
constexpr ZT_WindowLimits kOneJob = {.crossfades = kMaxClips, .clips = kMaxClips};

// Only the picture rate differs from kMarked. The denominator is for rates such as 30000/1001,
// whose pictures last about 33.37 ms and so rarely begin on a whole millisecond.
MovieOptions marked_at(int rate_num, int rate_den = 1)
{
    MovieOptions options = kMarked;
    options.rate_num = rate_num;
    options.rate_den = rate_den;
    return options;
}

// Adds to the rendering fixture a combined check, the collecting and running of logged commands,
// and a generator of random edits. The tests below the unnamed namespace use it as well.
class ExactRender : public RenderedEdit {
protected:
    // Times are milliseconds of the timeline. The whole edit is rendered once and serves both
    // checks: first it is held against the timeline, then the stretches at these times are held
    // against it.
    void expect_exact(const std::vector<int64_t> &times)
    {
        const Rendered whole = render_edit();
        expect_matches_timeline(whole);
        expect_parts_match(whole, times);
    }

    // Renders the edit with the runner as a series that keeps to those limits, and returns what
    // the log shows of it under the commands' heading, in the order in which it is logged.
    std::string render_logging_commands(ZT_WindowLimits limits)
    {
        // The callback below appends to this by reference while render_series runs, so it is
        // complete only after that call returns.
        std::string commands;
        ZT_SeriesOptions options;
        options.limits = limits;
        options.shown = [&](const ZT_Job &shown, const ZT_JobPlace &place) {
            std::string block(2 * sizeof shown, '\0');
            // A failure gives a length that is not positive. It is recorded here, and the clamp
            // below keeps a negative one from turning into a huge unsigned count that would copy
            // the whole buffer of zeros.
            const int length = ZT_JobToCommandBlock(&shown, place, threads, block);
            EXPECT_GT(length, 0);
            commands += block.substr(0, std::max(length, 0)) + "\n";
        };
        // Besides writing the output this leaves the number of jobs in windows, which callers
        // check to be sure that the edit was really divided.
        render_series(options);
        return commands;
    }

    // Runs them as bash runs them when they are pasted, into the same output file.
    void run_commands(const std::string &commands)
    {
        // Emptied first, so that the runner's own render can't pass for the result of the
        // commands.
        write_file(out.output.c_str(), "");
        // With set -e the first failing command ends the script. The function shadows ffmpeg for
        // the pasted lines; "command" inside it reaches the real program instead of calling the
        // function again, and "$@" keeps arguments with spaces whole.
        const std::string script =
            "set -e\nffmpeg() { command ffmpeg -nostdin -v error \"$@\"; }\n" + commands;
        // shell_word makes the whole script one argument of bash. Standard error is joined to the
        // output so that the failure message below can show what ffmpeg said.
        const CommandResult result =
            run_shell("bash -c " + shell_word(script) + " </dev/null 2>&1");
        ASSERT_EQ(result.exit_code, 0) << commands << result.output;
    }

    // Needs its sources added and the edit cleared beforehand. Every choice is drawn from the one
    // generator, so a draw that is added, removed or moved changes all the choices after it, and a
    // known seed then stands for another edit.
    void make_random_edit(std::mt19937 &random)
    {
        const auto below = [&](int64_t limit) { return static_cast<int64_t>(random() % limit); };
        // Round times mostly agree with picture boundaries; others hardly ever do.
        const int64_t step = std::array{1, 20, 200, 500}[below(4)];
        // Gives a multiple of the step that is below the limit. With a step of 500 and a limit of
        // 1500 it is 0, 500 or 1000.
        const auto time_below = [&](int64_t limit) { return below(limit / step) * step; };
        tl->out_width = 64;
        tl->out_height = 36;
        // The division comes first: draws of 0 and 1 give one track, a draw of 2 gives two, so a
        // third of the edits have a second track.
        const int tracks = 1 + below(3) / 2;
        // The edit uses a run of neighbouring sources that wraps round at the end. With eight
        // sources, a first of 6 and a count of 3, the clips come from 6, 7 and 0.
        const int sources = 1 + below(tl->nsources), first_source = below(tl->nsources);
        for (int track = 0; track < tracks; track++) {
            for (int clips = 1 + below(4); clips > 0; clips--) {
                const int64_t in = time_below(4000), gap = below(4) == 0 ? time_below(1000) : 0;
                // The out point is at least one step after the in point, so no clip is empty, and
                // the start is never before the track's end, so clips overlap only through a
                // crossfade. A gap may also come before the first clip.
                add_clip(track, (first_source + below(sources)) % tl->nsources, in,
                         in + step + time_below(1500), ZT_TimelineTrackEnd(tl, track) + gap);
                // The outcome isn't looked at, since the draw may also fall on a track's first
                // clip or give a length of zero.
                if (below(4) == 0)
                    ZT_TimelineSetCrossfade(tl, tl->nclips - 1, time_below(1000), nullptr);
            }
            // At most the first track is heard, so marks of two tracks never mix. For later tracks
            // the condition is settled before the draw, which then isn't made.
            tl->tracks[track].muted = track > 0 || below(4) == 0;
        }
        // The first track is hidden only when it is unmuted and its first clip has sound.
        // Otherwise an edit of one track could be left with nothing to show or play.
        const bool heard = !tl->tracks[0].muted && tl->sources[tl->clips[0].source].has_audio;
        tl->tracks[0].hidden = heard && below(4) == 0;
        // The time may lie in a gap, on a cut or past the end of a short edit; such draws are left
        // in.
        if (below(2) == 0)
            ZT_TimelineSplit(tl, kAllTracks, time_below(2000));
    }
};

// The sources differ in container, rate, size and kind. They are made once, because clear_edit
// drops clips, tracks, rate and frame size but keeps the sources.
TEST_F(ExactRender, RandomEdits)
{
    add_movie("a.mov", kMarked);
    add_movie("b.avi", kMarked);
    add_movie("ntsc.mov", marked_at(30000, 1001));
    add_movie("ntsc.mkv", marked_at(30000, 1001));
    // At two a second each picture lasts 500 ms, so many of the clips lie within a single picture.
    add_movie("slow.mov", marked_at(2));
    add_movie("fast.mov", {.width = 256, .height = 144, .rate_num = 60, .length = 6000});
    add_still("still.png");
    // Seven pictures in 700 ms, while clips begin as late as 3999 ms, so most of them enter the
    // loop in a later round.
    add_gif("loop.gif", {.rate_num = 10, .length = 700});

    // With --gtest_shuffle --gtest_repeat=N, each round tries other edits.
    const int first_seed = GTEST_FLAG_GET(shuffle)
                               ? testing::UnitTest::GetInstance()->random_seed() * kRandomEdits
                               : 0;
    // Multiplying by the number of edits keeps rounds apart: seed 1 tries 60 to 119, seed 2 tries
    // 120 to 179. The loop ends at the first failing edit, whose seed the trace shows.
    for (int seed = first_seed; seed < first_seed + kRandomEdits && !HasFailure(); seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Seeded anew for each edit, so one edit can be repeated without those before it.
        std::mt19937 random(seed);
        clear_edit();
        make_random_edit(random);
        const int64_t length = ZT_TimelineDuration(tl);
        const auto any_time = [&] { return static_cast<int64_t>(random() % length); };
        // The initializers are evaluated from left to right, so the draws keep their order. The
        // first and last millisecond are always tried, and one time is rounded down to a multiple
        // of 200, as 1234 to 1200, where a 25-a-second picture begins.
        std::vector<int64_t> times = {0, any_time(), any_time(), any_time() / 200 * 200,
                                      length - 1};
        // The other tests pass their times in ascending order too. Duplicates may remain in a very
        // short edit.
        std::ranges::sort(times);
        // play_job runs the job that is already there, so it has to be built from the new edit
        // first.
        ASSERT_EQ(build(), ZT_JobError::Ok);
        const Rendered whole = play_job();
        expect_matches_timeline(whole);
        expect_parts_match(whole, times);
    }
}

// The clip reaches to the length found for the file, a little past the last picture. Rounding that
// remainder up would add a 51st picture, and rounding down at the wrong place would lose the 50th.
TEST_F(ExactRender, AWholeSourceKeepsEveryPictureAndGainsNone)
{
    // The sound's encoder makes these files a little longer than their pictures.
    for (const char *name : {"a.mp4", "b.mkv", "c.ts"}) {
        const int movie = add_movie(name, {.sound = TestSound::Tone, .acodec = "aac"});
        clear_edit();
        add_clip(0, movie, 0, tl->sources[movie].length);
        EXPECT_EQ(render_edit().stamps(), stamp_run(movie, 0, 50)) << text_of(job);
    }
}

// The file is entered at its middle first and then again at its start, so the second clip needs
// pictures stored before those of the first.
TEST_F(ExactRender, SwappedHalvesKeepEveryPicture)
{
    const int movie = add_movie("a.mp4", {.length = 20'000, .sound = TestSound::Marks});
    add_clip(0, movie, 10'000, 20'000);
    add_clip(0, movie, 0, 10'000);
    out = {dir / "out.mp4", "mpeg4", "aac", 0, 0, ZT_JobQuality::Full};

    const Rendered rendered = render_edit();
    // 20 s at 25 a second are 500 pictures. The rotation puts number 250 first, giving 250 to 499
    // and then 0 to 249.
    std::vector<Stamp> expected = stamp_run(movie, 0, 500);
    std::ranges::rotate(expected, expected.begin() + 250);
    EXPECT_EQ(rendered.stamps(), expected);
    expect_matches_timeline(rendered);
}

// Cutting a clip without moving its pieces must be invisible. The 43 cuts, 101 ms apart, mostly
// fall inside pictures of 33.37 ms, so each of those pictures is shared by two pieces and must be
// shown neither twice nor not at all.
TEST_F(ExactRender, SplitsChangeNeitherPicturesNorSound)
{
    add_clip(0, add_movie("a.mkv", marked_at(30000, 1001)), 490, 4990);
    const Rendered before = render_edit();
    // More pieces than may share an input.
    for (int64_t t = 101; t < 4400; t += 101)
        ZT_TimelineSplit(tl, 0, t);

    const Rendered after = render_edit();
    EXPECT_EQ(after.stamps(), before.stamps());
    // Matroska rounds its time stamps to milliseconds, and every further input is sought by them.
    EXPECT_NEAR(sound_length_ms(after.samples), sound_length_ms(before.samples), 1);
    // Only the number of marks is compared with the first render, since their places may move by
    // the rounding above.
    EXPECT_EQ(read_sound_marks(after.samples).size(), read_sound_marks(before.samples).size());
    expect_matches_timeline(after);
}

// A clip of 410 ms is 12.29 pictures long. Rounding every clip by itself to 12 would give 360
// pictures for 30 clips, where 12,300 ms need about 368.6, so boundaries have to be rounded on the
// timeline and not added up.
TEST_F(ExactRender, ManyCutsBetweenPicturesMakeNoTrackDrift)
{
    MovieOptions options = marked_at(30000, 1001);
    options.length = 30'000;
    const int below = add_movie("a.mov", options), above = add_movie("b.mov", options);
    for (int i = 0; i < 30; i++) {
        // Each clip skips 590 ms of its file, so a drift in picture or sound shows as a wrong
        // stamp or mark.
        add_clip(0, below, i * 1000, i * 1000 + 410);
        if (i % 2 == 0)
            add_clip(1, above, i * 1000, i * 1000 + 203, i * 410 + 100);
    }
    // The upper clips are to be seen but not heard, which leaves only the lower track's marks to
    // compare.
    tl->tracks[1].muted = true;
    // The second time is the last millisecond of 30 clips of 410 ms.
    expect_exact({10'000, 12'299});
}

// A file that serves clips far apart is decoded only around them: whole groups of the pictures
// between them, and the rest of a group after a clip, are passed over, and the pictures before a
// clip are dropped as they are decoded. In the open groups of the third file, the middle clip
// begins on a picture shown before its group's keyframe, which needs the group before. Its groups
// follow a fixed pattern, and so does how much of it is passed over: the rest of a group after a
// clip goes too, though its first pictures in decoding order are shown within the clip's margin.
TEST_F(ExactRender, PicturesBetweenTheClipsOfAFileChangeNothing)
{
    // The arguments shape the groups of pictures in the file, and passed is text that the log must
    // contain for it.
    struct Case {
        const char *name;
        std::string arguments;
        const char *passed;
    };
    const char *const kSome = "packets of pictures passed over";
    const Case cases[] = {
        {"b.mp4", "-bf 2 -g 12", kSome},
        {"fields.mkv", "-bf 2 -g 12 -flags +ildct+ilme -top 1", kSome},
        {"open.mp4", "-bf 7 -g 16 -x264-params open-gop=1:b-adapt=0:scenecut=0",
         "107 packets of pictures passed over, 56 pictures decoded and dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sources go too, so that the indices start at 0 again and match the stamps. The track
        // stays, and add_clip uses it instead of making another.
        tl->nclips = tl->nsources = 0;
        const int far = add_movie(c.name, {.length = 10000,
                                           .vcodec = "libx264",
                                           .sound = TestSound::Marks,
                                           .arguments = c.arguments});
        // The id equals the source's index, so its stamps can be told from those of the far file.
        const int near = add_movie("near.mp4", {.id = 1, .length = 2000});
        add_clip(0, far, 500, 1500);
        add_clip(0, near, 0, 1400);
        ZT_TimelineSetCrossfade(tl, 1, 400, "dissolve");
        // 6320 ms is picture 158 at 25 a second. In groups of 16 the next multiple is 160, so in
        // the open groups this picture is shown just before a keyframe.
        add_clip(0, far, 6320, 7000);
        ZT_TimelineSetCrossfade(tl, 2, 400, "wipeleft");
        add_clip(0, far, 9000, 9800);

        // Debug level is needed for the counts, and the log stays open for both renders.
        ASSERT_EQ(ZT_LogOpen((dir / "log").c_str(), ZT_LogLevel::Debug), 0);
        const Rendered skipping = render_edit();
        // Read at once, because the second render writes to the same file.
        const Stored skipped = read_stored(job.out.output.c_str());
        expect_matches_timeline(skipping);
        // Clearing what the job says about reading leaves everything else in it as built. It is
        // then run again without being rebuilt, which would fill these in anew.
        std::ranges::fill(job.reads, ZT_JobReads{});
        render_job();
        // Closed before it is read below, so that all of it is in the file.
        ZT_LogClose();
        const Stored whole = read_stored(job.out.output.c_str());
        expect_same_film(skipped, whole);
        // The pictures as stored must agree exactly, since passing over packets may not change
        // what the decoder gives for the ones that are used.
        EXPECT_EQ(skipped.pictures, whole.pictures);
        EXPECT_THAT(read_file(dir / "log"), testing::HasSubstr(c.passed));
    }
}

// 90 ms from 1000 cover pictures 25, 26 and a quarter of 27. The starts, 203 ms apart, shift by 3
// ms against the 40 ms grid from clip to clip, so the ends round differently. A 24 or 28 would be
// a flash from outside the clip.
TEST_F(ExactRender, NothingFromBeyondAClipsEndsFlashesUp)
{
    const int movie = add_movie("a.mov", kMarked);
    for (int i = 0; i < 8; i++)
        add_clip(0, movie, 1000, 1090, i * 203);
    EXPECT_THAT(render_edit().stamps(), Each(testing::AnyOf(kNoStamp, Stamp{movie, 25},
                                                            Stamp{movie, 26}, Stamp{movie, 27})));
}

TEST_F(ExactRender, EveryKindOfCrossfadeGoesFromOneClipToTheNext)
{
    const int movie = add_movie("a.mp4", {.sound = TestSound::Marks}), still = add_still("b.png");
    const int other = add_movie("c.mkv", {.width = 64, .height = 36, .rate_num = 50});
    const char *const kinds[] = {"fade",      "fadeblack", "dissolve",   "wipeleft",
                                 "wiperight", "slideleft", "circleopen", "pixelize"};
    add_clip(0, movie, 0, 1200);
    for (int i = 0; const char *kind : kinds) {
        // The increment happens here, so on the next line i is already the index of the clip just
        // added: 1 for the first kind.
        add_clip(0, std::array{movie, still, other}[i++ % 3], 400, 1600);
        ZT_TimelineSetCrossfade(tl, i, 400, kind);
    }
    const Rendered whole = render_edit();
    expect_matches_timeline(whole);
    // Each crossfade pulls its clip back by 400 ms, so clip i begins at 800 * i. The times lie in
    // the crossfades that begin at 800, 2400 and 3200 ms.
    expect_parts_match(whole, {900, 1100, 2600, 3400});

    // In mid-transition the picture is neither of its two clips'.
    const std::vector<ZT_Clip> clips(tl->clips, tl->clips + tl->nclips);
    ZT_TimelineWindow(tl, tl, 0, 0); // empty, but with the same frame and rate
    for (size_t i = 1; i < clips.size(); i++) {
        // Half of the 400 ms crossfade. For the first one this is 800 + 200 = 1000 ms, which is
        // picture 1000 / 40 = 25 of the whole render.
        const int64_t middle = clips[i].start + 200;
        for (const ZT_Clip &side : {clips[i - 1], clips[i]}) {
            // One clip alone at its old start gives its unmixed picture at that time. A crossfade
            // that only cut from one clip to the other would equal one of the two.
            tl->nclips = 0;
            add_clip(0, side.source, side.in, side.out, side.start);
            EXPECT_GT(picture_difference(frame_at(middle), whole.pictures.at(middle / 40)), 5)
                << kinds[i - 1];
        }
    }
}

// The crossfades pull the second clip back to 10 s and the third to 105 s, so the edit lasts 115 s
// and the two stretches begin inside them.
TEST_F(ExactRender, ACrossfadeMayLastLongerThanAMinute)
{
    // One picture a second keeps the long edit to 115 pictures and makes a picture's index its
    // second.
    tl->rate_num = tl->rate_den = 1;
    const int a = add_still("a.png"), b = add_gif("b.gif", {.rate_num = 1});
    add_clip(0, a, 0, 100'000);
    add_clip(0, b, 0, 100'000);
    add_clip(0, a, 0, 10'000);
    ZT_TimelineSetCrossfade(tl, 1, 90'000, nullptr);
    ZT_TimelineSetCrossfade(tl, 2, 5000, nullptr);

    const Rendered whole = render_edit();
    expect_matches_timeline(whole);
    expect_parts_match(whole, {55'000, 108'000});
    // At 55 s the crossfade from 10 to 100 s is half way, and two pictures mixed evenly have no
    // readable stamp.
    EXPECT_EQ(whole.pictures.at(55).stamp(), kNoStamp);
}

// A stretch that begins inside a fade has to begin at the level reached there and not start the
// fade over.
TEST_F(ExactRender, FadesAndCrossfadesKeepTheirLevelsInAStretch)
{
    const int tone =
        add_movie("a.mov", {.length = 3000, .sound = TestSound::Tone, .acodec = "pcm_s16le"});
    add_fade(add_clip(0, tone, 0, 3000), 1, 0);
    add_clip(0, add_still("b.png"), 0, 2000);
    ZT_TimelineSetCrossfade(tl, 1, 1000, nullptr);
    const Rendered whole = render_edit();
    expect_parts_match(whole, {120, 530, 2250, 2750});

    // Where a stretch begins, and the level there.
    for (const auto &[t, level] :
         {std::pair{500, 0.25}, {1500, 0.5}, {2250, 0.375}, {2750, 0.125}}) {
        // The tone's full level is 0.5. At 500 ms the fade-in is half done: 0.25. The crossfade
        // runs from 2000 to 3000, so at 2250 three quarters are left, 0.375, and at 2750 one
        // quarter, 0.125.
        EXPECT_NEAR(sound_level(whole.samples, t, t + 10), level, 0.01) << t;
        // The stretch counts from its own zero, so its first 10 ms are compared with the level at
        // t of the whole.
        EXPECT_NEAR(sound_level(play_stretch(t, 100).samples, 0, 10), level, 0.01) << t;
    }
}

// The tracks add up to 0.5, with 0.25 coming from the first. A mixer that divided by the number of
// its inputs would give half of that.
TEST_F(ExactRender, MixedTracksKeepTheirLevelAndAStretchOfThemHasNoHole)
{
    add_clip(0,
             add_movie("a.mov", {.sound = TestSound::Tone, .level = 0.25, .acodec = "pcm_s16le"}),
             0, 2000);
    add_clip(1, add_file(make_sound(dir / "b.wav")), 0, 2000).volume = 0.5;

    const Rendered part = play_stretch(1000, 400);
    EXPECT_NEAR(sound_length_ms(part.samples), 400, 1);
    // The start, the middle and the last 3 ms of the 400, where a resampler or mixer could leave a
    // hole.
    for (const int64_t t : {0, 200, 397})
        EXPECT_NEAR(sound_level(part.samples, t, t + 3), 0.5, 0.02) << t;
}

// Before its first picture a source shows that picture, after its last one it holds the last, and
// missing sound is silence that keeps its length.
TEST_F(ExactRender, SourcesWhoseStreamsDoNotFillTheirFile)
{
    const std::string even =
        make_movie(dir / "even.mov", {.length = 3000, .sound = TestSound::Marks});
    const auto remixed = [&](const char *name, const std::string &pictures,
                             const std::string &sound) {
        // Options before an input apply to that input alone, so pictures and sound are taken from
        // the same file with different shifts and lengths. Passthrough keeps the late stamps
        // instead of filling in pictures.
        run_ffmpeg(pictures + " -i " + shell_word(even) + " " + sound + " -i " + shell_word(even) +
                   " -map 0:v -map 1:a -c:v mpeg4 -q:v 3 -fps_mode passthrough -c:a pcm_s16le " +
                   shell_word(dir / name));
        return add_file(dir / name);
    };
    add_clip(0, remixed("late_pictures.mkv", "-itsoffset 1 -t 2", ""), 0, 3000);
    add_clip(0, remixed("short.mov", "-t 1", ""), 0, 3000);
    add_clip(0, remixed("late_sound.mkv", "", "-itsoffset 1 -t 1"), 0, 3000);
    // Source 1 is short.mov, whose pictures end at 1 s, so this clip lies wholly after them.
    add_clip(0, 1, 2000, 3000);

    const Rendered whole = render_edit();
    std::vector<Stamp> expected;
    // In order: the first picture held for 1 s, then 2 s of pictures; 1 s of pictures, then the
    // last one held for 2 s; 3 s complete; and 1 s of the held picture. That makes 250 pictures
    // for 10 s.
    for (const std::vector<Stamp> &run :
         {std::vector(25, Stamp{0, 0}), stamp_run(0, 0, 50), stamp_run(0, 0, 25),
          std::vector(50, Stamp{0, 24}), stamp_run(0, 0, 75), std::vector(25, Stamp{0, 24})})
        expected.insert(expected.end(), run.begin(), run.end());
    EXPECT_EQ(whole.stamps(), expected);
    // Pairs of the time in the edit and the mark's time in the even file. The third clip begins at
    // 6000 with its sound 1 s late, so mark 250 comes at 7250. The fourth begins at 9000 from
    // 2000, so mark 2250 comes at 9250.
    for (const auto &[at, source] :
         {std::pair{2750, 2750}, {5750, 2750}, {7250, 250}, {9250, 2250}}) {
        EXPECT_THAT(read_sound_marks(whole.samples),
                    testing::Contains(testing::FieldsAre(testing::DoubleNear(at, 5), source)));
    }
    expect_parts_match(whole, {500, 5000, 9999});
}

// Clip times count from the beginning of the file and not from stamp zero, so the stream's 7000 ms
// have to be taken off when seeking and when placing pictures and sound.
TEST_F(ExactRender, SourcesWhoseTimeStampsDoNotStartAtZero)
{
    const int stream = add_movie(
        "a.ts",
        {.length = 4000, .vcodec = "mpeg2video", .first_stamp = 7000, .sound = TestSound::Marks});
    const int matroska = add_movie(
        "b.mkv", {.length = 4000, .vcodec = "libx264", .sound = TestSound::Marks, .acodec = "aac"});
    // 1000 ms is a whole number of pictures, 1013 puts the cuts inside them. Both files are
    // entered at their start and in the middle.
    for (const int64_t length : {1000, 1013}) {
        clear_edit();
        add_clip(0, stream, 2000, 2000 + length);
        add_clip(0, matroska, 0, length);
        add_clip(0, stream, 0, length);
        add_clip(0, matroska, 2000, 2000 + length);
        expect_exact({0, 700, 2000, 3999});
    }
}

TEST_F(ExactRender, StillsAndAnimationsAloneLateAndTwice)
{
    const int photo = add_still("a.jpg"), flat = add_still("b.gif");
    add_clip(0, photo, 0, 1000);
    add_clip(0, flat, 0, 1000);
    // The given start leaves a gap from 2000 to 2400 and uses the photo a second time.
    add_clip(0, photo, 0, 1000, 2400);
    expect_exact({0, 1500, 3399}); // no rate

    const int loop = add_gif("c.gif", {.rate_num = 10, .length = 700});
    // This clip begins two rounds and 100 ms into the 700 ms loop. The one above it overlaps it
    // from 4000 to 4900 ms at another point of the loop, so each use needs its own position.
    add_clip(0, loop, 1500, 3000);
    add_clip(1, loop, 300, 2000, 4000);
    expect_exact({3500, 4500, 5699});
}

// Every clip lasts 40 ms, one picture, so the four results can be addressed by index.
TEST_F(ExactRender, PicturesOfOtherShapesAreFitted)
{
    const int narrow = add_movie("a.mov", {.width = 63, .height = 71, .length = 400});
    add_clip(0, add_movie("wide pixels.mov", {.width = 96, .length = 400, .sar = "4/3"}), 0, 40);
    // Here only the container knows the pixels' shape.
    make_movie(dir / "b.mkv", {.id = tl->nsources, .width = 96, .length = 400});
    // The streams are copied, so only the container's aspect changes: 96 by 72 pixels shown at
    // 16:9 need pixels of 4/3, which makes the picture 128 wide.
    run_ffmpeg("-i " + shell_word(dir / "b.mkv") + " -c copy -aspect 16:9 " +
               shell_word(dir / "c.mkv"));
    add_clip(0, add_file(dir / "c.mkv"), 0, 40);
    add_clip(0, narrow, 0, 40).fit = ZT_Fit::Stretch;
    add_clip(0, narrow, 0, 40);

    const Rendered rendered = render_edit();
    EXPECT_THAT(rendered.stamps(),
                ElementsAre(Stamp{1, 0}, Stamp{2, 0}, Stamp{narrow, 0}, kNoStamp));
    EXPECT_EQ(rendered.pictures[0].width, 128);
    // Fitted to a height of 72, the 63 by 71 picture becomes about 64 wide and sits at (128 - 64)
    // / 2 = 32. Read over the whole frame it has no stamp; read inside its bars it has.
    EXPECT_EQ(rendered.pictures[3].stamp_in(32, 0, 64, 72), (Stamp{narrow, 0}));
    EXPECT_PRED2(similar_color, rendered.pictures[3].rgb(8, 36), tl->pad_color);
}

// If the first clip's grey format were taken for the whole track, the red clip would lose its
// colour.
TEST_F(ExactRender, AGreySourceLeavesTheRestOfItsTrackInColour)
{
    add_clip(0, add_movie("grey.mkv", {.vcodec = "ffv1", .arguments = "-pix_fmt gray"}), 0, 200);
    run_ffmpeg("-f lavfi -i color=c=0xC04020:s=128x72:d=1 " + shell_word(dir / "red.mov"));
    add_clip(0, add_file(dir / "red.mov"), 0, 200);

    const Rendered rendered = render_edit();
    // 200 ms are five pictures, so number 4 is the last grey one and number 5 the first red one.
    EXPECT_EQ(rendered.pictures.at(4).stamp(), (Stamp{0, 4}));
    EXPECT_PRED2(similar_color, rendered.pictures.at(5).rgb(8, 8), 0xC04020);
}

TEST_F(ExactRender, GapsShowTheBarColourAndKeepTheirLength)
{
    ZT_TimelineAddTrack(tl, ZT_TrackKind::Video); // stays without clips
    add_clip(1, add_movie("a.mov", kMarked), 0, 1000, 30'000);

    const Rendered inside = play_stretch(10'000, 2000);
    // Nothing lies in this stretch, so the job has no file to open and the graph alone has to make
    // the pictures.
    EXPECT_EQ(job.ninputs, 0);
    ASSERT_EQ(inside.pictures.size(), 50);
    EXPECT_PRED2(similar_color, inside.pictures[49].rgb(8, 8), tl->pad_color);
    EXPECT_TRUE(inside.samples.empty());
    // Added to the job left by the stretch above, which had no sound at all, and then played again
    // without rebuilding.
    ASSERT_EQ(ZT_JobAddSilence(&job), ZT_JobError::Ok);
    EXPECT_NEAR(sound_length_ms(play_job().samples), 2000, 1);

    EXPECT_PRED2(similar_color, frame_at(29'999).rgb(8, 8), tl->pad_color);
    EXPECT_EQ(frame_at(30'000).stamp(), (Stamp{0, 0}));
}

// Both pieces are appended to one list, so a picture that was given to both or to neither at the
// join would show.
TEST_F(ExactRender, PiecesShareOutThePicturesAndGiveTheSameFrames)
{
    add_clip(0, add_movie("a.mov", {.rate_num = 30000, .rate_den = 1001, .length = 11'000}), 0,
             11'000);
    const std::string files[] = {dir / "0.mov", dir / "1.mov"};
    std::vector<Stamp> stamps;
    for (const int piece : {0, 1}) {
        ASSERT_EQ(ZT_RenderPieceJob(&job, tl, piece, files[piece].c_str()), ZT_JobError::Ok);
        std::ranges::copy(render_job().stamps(), back_inserter(stamps));
    }
    EXPECT_EQ(stamps, stamp_run(0, 0, 330));

    // Times on both sides of the join: picture 300 begins at 300 * 1001 / 30000 s = 10,010 ms and
    // is the first of the second piece.
    for (const int64_t t : {0, 33, 9999, 10'010, 10'999}) {
        ASSERT_TRUE(ZT_RenderFrameJob(&job, tl, files[ZT_RenderPieceAt(t)].c_str(), t));
        const Stamp from_piece = play_job().stamps().at(0);
        EXPECT_EQ(from_piece, frame_at(t).stamp()) << t;
    }
    // At 10,009 ms picture 299 is still showing. It belongs to the first piece, so the second file
    // can't supply it.
    EXPECT_FALSE(ZT_RenderFrameJob(&job, tl, files[1].c_str(), 10'009));
}

// The file name holds a space, a dollar sign and backquotes, which the shell would act on if the
// command line didn't quote them.
TEST_F(ExactRender, TheCommandLineRendersTheSameEdit)
{
    const int movie = add_movie("a $x `y`.mov", kMarked), slow = add_movie("b.mov", marked_at(2));
    add_clip(0, movie, 3000, 4000);
    // The start at 1400 leaves a gap of 400 ms, which the command's graph has to fill as the
    // runner does.
    add_clip(0, movie, 1000, 2000, 1400);
    for (int round = 0; round < 2; round++) {
        const Rendered ours = render_edit();
        std::string line(2 * sizeof job, '\0');
        // Cuts the buffer to the length written, so that no zero bytes reach the shell.
        line.resize(ZT_JobToCommandLine(&job, line));
        write_file(out.output.c_str(), "");
        ASSERT_EQ(run_shell(line + " -nostdin -v error").exit_code, 0) << line;

        const Rendered theirs = decode_file(out.output.c_str());
        EXPECT_EQ(theirs.stamps(), ours.stamps());
        expect_matches_timeline(theirs);
        // The second round needs the other form of graph.
        add_clip(0, slow, 1730, 3333);
        ZT_TimelineSetCrossfade(tl, 2, 300, nullptr);
    }
}

TEST_F(ExactRender, TheCommandLineMakesTheSamePicturesAndSoundAsTheEditor)
{
    // Pictures that ffmpeg would keep at 4:4:4 for FFV1, since the first clip's format is the
    // graph's, and sound whose Matroska stamps are whole milliseconds. The cuts fall between the
    // output's samples, where ffmpeg's own cuts would move the resampler.
    const MovieOptions tone = {.length = 4000, .sound = TestSound::Tone, .acodec = "pcm_s16le"};
    MovieOptions full_colour = tone;
    full_colour.vcodec = "ffv1";
    full_colour.arguments = "-pix_fmt yuv444p";
    const int rounded = add_movie("a.mkv", tone), full = add_movie("b.mov", full_colour);
    // The clip lasts 1267 ms, which is 27,937.35 samples at 22,050 Hz, so the cut falls between
    // two samples.
    add_clip(0, full, 1333, 2600);
    add_clip(0, rounded, 1010, 2000);
    out = {dir / "out.mkv", "ffv1", "pcm_s16le", 0, 0, ZT_JobQuality::Full};
    out.arate = 22050;

    render_edit();
    // Both codecs are lossless, so what is stored can be compared directly. It is read before the
    // command overwrites the file.
    const Stored ours = read_stored(out.output.c_str());
    std::string line(2 * sizeof job, '\0');
    line.resize(ZT_JobToCommandLine(&job, line));
    write_file(out.output.c_str(), "");
    ASSERT_EQ(run_shell(line + " -nostdin -v error").exit_code, 0) << line;
    expect_same_film(read_stored(out.output.c_str()), ours);
}

// Sound at 44.1 kHz, cut between its samples and resampled or not: the command's resampler must
// be given the same samples before each cut as the runner's.
// Sound at 44.1 kHz in the files that people have, cut between its samples and resampled or not.
// Compressed sound needs the decoder to start where the runner's starts, and the stamps to count
// as the runner's count. Matroska's whole-millisecond stamps are left out: ffmpeg's program stamps
// their sound in a way that its filters can't undo (see ZT_JobReadSound).
TEST_F(ExactRender, TheCommandCutsSoundAsTheRunnerDoes)
{
    // Sources without pictures are made as plain sound files, the others as movies whose sound is
    // brought to 44.1 kHz by an encoder argument.
    struct Source {
        const char *name;
        const char *acodec;
        bool pictures;
    };
    struct Output {
        const char *acodec;
        int rate;
    };
    for (const Source &source : {Source{"a.mov", "pcm_s16le", true}, Source{"a.wav", "", false},
                                 Source{"a.mp3", "libmp3lame", false},
                                 Source{"a.m4a", "aac", false}, Source{"a.mp4", "aac", true}}) {
        SCOPED_TRACE(source.name);
        const int a = source.pictures
                          ? add_movie(source.name, {.length = 4000,
                                                    .sound = TestSound::Tone,
                                                    .acodec = source.acodec,
                                                    .arguments = "-ar 44100"})
                          : add_file(make_sound(
                                dir / source.name,
                                {.length = 4000, .sample_rate = 44100, .acodec = source.acodec}));
        clear_edit();
        // clear_edit has set the frame to zero, and the sound-only sources have no picture size to
        // take one from.
        tl->out_width = 64;
        tl->out_height = 36;
        // At 44.1 kHz 2013 ms is sample 88,773.3 and 507 ms is 22,358.7. The last clip begins only
        // 44.1 samples into the file, close to where decoding starts.
        add_clip(0, a, 1000, 2013);
        add_clip(0, a, 507, 1999);
        add_clip(0, a, 1, 1403);
        // 44,100 Hz needs no resampling, the other rates do. AAC output adds an encoder that packs
        // the sound into frames.
        for (const Output &output : {Output{"pcm_s16le", 22050}, Output{"pcm_s16le", 44100},
                                     Output{"pcm_s16le", 48000}, Output{"aac", 48000}}) {
            SCOPED_TRACE(testing::Message() << output.acodec << " at " << output.rate << " Hz");
            out = {dir / "out.mkv", "ffv1", output.acodec, 0, 0, ZT_JobQuality::Full};
            out.arate = output.rate;
            render_edit();
            const Stored ours = read_stored(out.output.c_str());
            std::string line(2 * sizeof job, '\0');
            // A failure becomes an empty line, for which the shell then reports an error, instead
            // of a huge size for the string.
            line.resize(std::max(ZT_JobToCommandLine(&job, line), 0));
            write_file(out.output.c_str(), "");
            ASSERT_EQ(run_shell(line + " -nostdin -v error").exit_code, 0) << line;
            expect_same_film(read_stored(out.output.c_str()), ours);
        }
    }
}

TEST_F(ExactRender, TheLoggedCommandsOfARenderInWindowsMakeTheSamePicturesAndSound)
{
    const MovieOptions tone = {.length = 6000, .sound = TestSound::Tone, .acodec = "pcm_s16le"};
    MovieOptions marks = tone;
    marks.sound = TestSound::Marks;
    const int a = add_movie("a.mkv", tone), b = add_movie("b '$x'.mov", marks);
    add_odd_cuts(a, b);
    ZT_TimelineSetCrossfade(tl, 1, 301, nullptr);
    ZT_TimelineSetCrossfade(tl, 3, 250, "wipeleft");
    // The output's name has spaces and double quotes, and one source's has a dollar sign and
    // single quotes, so each form of quoting is tried in the logged commands.
    out = {dir / "out \"film\".mkv", "ffv1", "pcm_s16le", 0, 0, ZT_JobQuality::Full};
    out.arate = 22050;

    const std::string commands = render_logging_commands(kTinyWindows);
    // With fewer jobs the commands would have no join to get right, and the comparison would prove
    // nothing about windows.
    ASSERT_EQ(windows, 2) << "a render of one job";
    // Of a.mkv, whose sound is stamped in whole ms.
    EXPECT_THAT(commands, testing::StartsWith("# Sound stamped in whole ms"));
    const Stored ours = read_stored(out.output.c_str());
    run_commands(commands);
    expect_same_film(read_stored(out.output.c_str()), ours);
}

// MPEG-1 takes only a few rates, so the runner converts the edit's to the next higher one, once
// for the whole render. ffmpeg alone would take the nearest, which may be lower and lose pictures.
TEST_F(ExactRender, TheLoggedCommandsConvertTheRateAsTheRunnerDoes)
{
    // The rate is the sources', jobs is how many windows the limits must lead to, and converted is
    // the rate expected in the finished file.
    struct Case {
        int rate;
        ZT_WindowLimits limits;
        int jobs;
        const char *converted;
    };
    // For 15 a second the lowest rate that MPEG-1 has is also the nearest. 26 tells the two rules
    // apart: 25 is nearer, but the next higher one is 30000/1001.
    for (const Case &c :
         {Case{15, kTinyWindows, 2, "24000/1001"}, Case{15, kOneJob, 1, "24000/1001"},
          Case{26, kTinyWindows, 2, "30000/1001"}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " a second in " << c.jobs << " jobs");
        clear_edit();
        const MovieOptions slow = {.rate_num = c.rate, .length = 4000, .sound = TestSound::Tone};
        const std::string name = std::to_string(c.rate);
        const int a = add_movie("a" + name + ".mov", slow),
                  b = add_movie("b" + name + ".mov", slow);
        for (int k = 0; k < 5; k++)
            add_clip(0, k % 2 ? b : a, 100 + k * 50, 900 + k * 70);
        ZT_TimelineSetCrossfade(tl, 2, 400, nullptr);
        // Large enough for the encoder to have threads of its own, and so slices.
        tl->out_width = 320;
        tl->out_height = 240;
        out = {dir / "out.mpg", "mpeg1video", "mp2", 0, 0, ZT_JobQuality::Full};

        const std::string commands = render_logging_commands(c.limits);
        ASSERT_EQ(windows, c.jobs);
        const std::vector<Stamp> ours = decode_stamps(out.output.c_str());
        // One checksum for each decoded picture, so equal lists mean equal pictures, not only
        // equal stamps.
        const std::string our_frames =
            run_ffmpeg("-i " + shell_word(out.output.c_str()) + " -map 0:v -f framemd5 -");
        run_commands(commands);
        EXPECT_EQ(probe_stream(out.output.c_str(), "v", "r_frame_rate"), c.converted);
        EXPECT_EQ(decode_stamps(out.output.c_str()), ours);
        // The encoder, given the same pictures, settings and threads, makes the same ones.
        EXPECT_TRUE(run_ffmpeg("-i " + shell_word(out.output.c_str()) +
                               " -map 0:v -f framemd5 -") == our_frames)
            << commands;
    }
}

TEST_F(ExactRender, LoopsAreEnteredAtAnyDepth)
{
    // Both animations last 700 ms. The uneven one keeps pictures 0 to 3 and 6 with their stamps,
    // so picture 3 stays for 300 ms.
    const int still = add_still("a.png"), even = add_gif("b.gif", {.rate_num = 10, .length = 700});
    // Its length and rate suggest more than its five pictures.
    run_ffmpeg("-i " + shell_word(dir / "b.gif") +
               " -vf 'select=lt(n\\,4)+eq(n\\,6)' -fps_mode passthrough " +
               shell_word(dir / "c.gif"));
    const int uneven = add_file(dir / "c.gif");
    tl->rate_num = 10;
    tl->rate_den = 1;

    // 3500 ms is five rounds of 700, so any multiple of it is the beginning of a round. Dividing
    // by 4000 first keeps the result to seven eighths of the longest time at most, inside the
    // clip.
    const int64_t whole_rounds = 3500 * (kMaxTimeMs / 4000);
    for (const int source : {still, even, uneven}) {
        // Only the clips are dropped; clear_edit would also reset the rate set above.
        tl->nclips = 0;
        add_clip(0, source, 0, kMaxTimeMs);
        // From 200 to 1200 ms the stretch passes the end of the round at 700.
        const std::vector<Stamp> early = play_stretch(200, 1000).stamps();
        ASSERT_EQ(early.size(), 10);
        EXPECT_EQ(play_stretch(whole_rounds + 200, 1000).stamps(), early) << source;
        EXPECT_EQ(frame_at(whole_rounds + 200).stamp(), early[0]) << source;
    }
}

} // namespace

// ---- Renders in windows: each window is a job of its own, and the joins must not show.

// The mean difference of their colours, without alpha.
double colour_difference(const DecodedPicture &a, const DecodedPicture &b)
{
    // Each pixel is four bytes with alpha first, so every fourth byte from 0 on is left out and
    // the mean is taken over the remaining three quarters.
    double sum = 0;
    for (size_t i = 0; i < a.argb.size(); i++)
        sum += i % 4 == 0 ? 0 : std::abs(a.argb[i] - b.argb.at(i));
    return sum / (a.argb.size() * 3 / 4);
}

// For use with Pointwise, which hands over pairs and also requires equally many marks. Places may
// differ by less than a tenth of a millisecond.
MATCHER(SameMark, "")
{
    const auto &[a, b] = arg;
    return a.source == b.source && std::abs(a.at - b.at) < 0.1;
}

// The one-job render is the standard here, so the joins are tested also where faded pictures have
// no stamp that could be held against the timeline.
TEST_F(ExactRender, RandomEditsInWindowsAreTheSameAsInOneJob)
{
    add_movie("a.mov", kMarked);
    add_movie("ntsc.mov", marked_at(30000, 1001));
    add_movie(
        "late.mov",
        {.length = 6000, .first_stamp = 1500, .sound = TestSound::Marks, .acodec = "pcm_s16le"});
    add_still("still.png");
    add_gif("loop.gif", {.rate_num = 10, .length = 700});

    int cut = 0;
    for (int seed = 0; seed < kRandomEdits / 3 && !HasFailure(); seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        clear_edit();
        make_random_edit(random);
        // Together with the choice below, four seeds in a row cover each case: 0 faded to a file,
        // 1 faded to the receiver, 2 plain to a file, 3 plain to the receiver.
        const bool faded = seed % 4 < 2;
        if (faded)
            add_fade(tl->clips[0], 0.5, 0.5);
        // Files on even seeds, a receiver like the player's on odd ones.
        const bool to_file = seed % 2 == 0;
        ASSERT_EQ(build(), ZT_JobError::Ok);
        const Rendered whole = to_file ? render_job() : play_job();
        const Rendered windowed =
            to_file ? render_in_windows(kTinyWindows) : play_in_windows(kTinyWindows);
        // Counts the edits that were really divided, for the check after the loop.
        cut += windows > 1;
        EXPECT_EQ(windowed.stamps(), whole.stamps());
        ASSERT_EQ(windowed.pictures.size(), whole.pictures.size());
        // A receiver's pictures are RGB, to which a short graph may convert before a fade, which
        // then fades the unused alpha too and rounds the colours another way.
        for (size_t i = 0; i < whole.pictures.size(); i++)
            EXPECT_LT(colour_difference(windowed.pictures[i], whole.pictures[i]), to_file ? 1 : 2)
                << i;
        // The player's rate is another than the sources', and a resampler that can't see beyond a
        // join doesn't ring ahead of a sound that begins there. So only where sounds are is held.
        ASSERT_EQ(windowed.samples.size(), whole.samples.size());
        if (to_file) {
            EXPECT_EQ(windowed.samples, whole.samples);
        } else {
            const std::vector<SoundMark> marks = read_sound_marks(whole.samples);
            EXPECT_THAT(read_sound_marks(windowed.samples), testing::Pointwise(SameMark(), marks));
        }
        if (!faded)
            expect_matches_timeline(windowed);
    }
    // More than 10 of the 20 edits must have had a join, or the comparisons above would say
    // little.
    EXPECT_GT(cut, kRandomEdits / 6);
}

// Opening a file can take a slice's time by itself, so a later window opens its files one to a
// slice, and a cancel between them leaves nothing behind.
TEST_F(ExactRender, ALaterWindowOpensItsFilesOneToASlice)
{
    const int a = add_movie("a.mov", kMarked), b = add_movie("b.mov", kMarked);
    for (int k = 0; k < 6; k++)
        add_clip(0, k % 2 ? b : a, k * 500, k * 500 + 400);
    const std::string log = dir / "log";
    ZT_LogOpen(log.c_str(), ZT_LogLevel::Info);

    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        ZT_JobSeries series;
        ZT_SeriesOptions options;
        options.limits = kTinyWindows;
        ASSERT_EQ(ZT_JobBuildSeries(&series, tl, &out, options), ZT_JobError::Ok);
        const auto backend = ZT_CreateLocalBackend(threads);
        ASSERT_EQ(backend->submit(&series.first, std::move(series.rest)), 0);

        // What submit logged, including files that it opened, is left out, so the loop sees only
        // what comes later.
        size_t read = read_file(log).size();
        int switches = 0;
        while (backend->progress().state == ZT_JobState::Running) {
            // The loop's condition has just called progress(), so the new part of the log is what
            // that one slice wrote.
            const std::string slice = read_file(log).substr(read);
            read += slice.size();
            const size_t switched = slice.find("Rendering on from");
            switches += switched != std::string::npos;
            int opened = 0;
            for (size_t at = slice.find("Input "); at != std::string::npos;
                 at = slice.find("Input ", at + 1)) {
                const size_t name = slice.find(": ", at);
                // Only inputs whose name begins with the test's directory are counted, as others
                // are not files to open.
                opened += slice.compare(name + 2, dir.path().size(), dir.path()) == 0;
            }
            EXPECT_TRUE(switched == std::string::npos ||
                        slice.find("Input ", switched) == std::string::npos)
                << "the files are opened in slices of their own";
            ASSERT_LE(opened, 1);
            // Cancelled with one file of the later window open and others still to come, the
            // moment at which something could be left behind.
            if (cancel && opened == 1) {
                backend->cancel();
                break;
            }
        }
        EXPECT_GE(switches, 1);
        EXPECT_EQ(backend->result().state, cancel ? ZT_JobState::Cancelled : ZT_JobState::Done);
        EXPECT_EQ(std::filesystem::exists(dir / "out.mov"), !cancel);
        // Removed so that the cancelled round starts without it and the listing at the end holds
        // only sources and log.
        std::filesystem::remove(dir / "out.mov");
    }
    ZT_LogClose();
    EXPECT_THAT(list_dir(dir.path()), testing::UnorderedElementsAre("a.mov", "b.mov", "log"));
}

// As many clips as a timeline can hold, in shuffled order, so that the file is sought back and
// forth from clip to clip.
TEST_F(ExactRender, TwoHundredAndFiftySixClipsOfOneFileInAnyOrder)
{
    const int movie =
        add_movie("long.mov", {.length = 25'600, .sound = TestSound::Marks, .acodec = "pcm_s16le"});
    std::vector<int64_t> order(kMaxClips);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::shuffle(order, std::mt19937(1));
    // Cuts between pictures, too.
    for (const int64_t k : order)
        add_clip(0, movie, k * 100 + k % 3 * 7, k * 100 + 97);
    const Rendered rendered = render_in_windows({});
    expect_matches_timeline(rendered);
}

TEST_F(ExactRender, ThirtyOneCrossfadesInARowAtMixedRates)
{
    const int ntsc = add_movie("ntsc.mov", marked_at(30000, 1001));
    const int pal = add_movie("pal.mov", kMarked);
    const int late = add_movie(
        "late.mov",
        {.length = 6000, .first_stamp = 2000, .sound = TestSound::Marks, .acodec = "pcm_s16le"});
    const int still = add_still("still.png");
    const int sources[] = {ntsc, pal, late, still};
    tl->rate_num = 30000;
    tl->rate_den = 1001;
    for (int i = 0; i < 32; i++) {
        // The lengths go from 1200 to 1244 ms, so the crossfades begin at ever different places
        // between pictures.
        ZT_Clip &clip = add_clip(0, sources[i % 4], 500, 1700 + i % 5 * 11);
        // A faded picture has no stamp to read, at the edit's end.
        if (i % 7 == 3 && i < 31)
            add_fade(clip, 0.3, 0.3);
        if (i > 0)
            ZT_TimelineSetCrossfade(tl, i, 400, std::array{"fade", "wipeleft", "dissolve"}[i % 3]);
    }
    const Rendered whole = render_edit();
    const Rendered windowed = render_in_windows({});
    ASSERT_EQ(windows, 2) << "a render of one job";
    EXPECT_EQ(windowed.stamps(), whole.stamps());
    ASSERT_EQ(windowed.pictures.size(), whole.pictures.size());
    for (size_t i = 0; i < whole.pictures.size(); i++)
        EXPECT_LT(picture_difference(windowed.pictures[i], whole.pictures[i]), 1) << i;
    EXPECT_EQ(windowed.samples, whole.samples);
    expect_matches_timeline(windowed);
}

// Each track gets two files of its own, so every source is used exactly once.
TEST_F(ExactRender, SixteenStackedTracksOfThirtyTwoFiles)
{
    tl->out_width = 64;
    tl->out_height = 36;
    for (int i = 0; i < kMaxSources; i++)
        add_movie("m" + std::to_string(i) + ".mov", {.width = 64,
                                                     .height = 36,
                                                     .length = 3000,
                                                     .sound = TestSound::Marks,
                                                     .acodec = "pcm_s16le"});
    for (int track = 0; track < kMaxTracks; track++) {
        for (int k = 0; k < 2; k++) {
            // The lengths differ by track and by clip, so the cuts of the tracks fall at different
            // times and windows have to divide clips that go on.
            add_clip(track, 2 * track + k, 0, 1000 + track * 40 + k * 13);
        }
        tl->tracks[track].muted = track != 0;
    }
    expect_matches_timeline(render_in_windows(kTinyWindows));
}

// ---- Threads of the libraries

TEST_F(ExactRender, ThreadsChangeNoPictureAndNoSample)
{
    // Large enough pictures for every part to take threads: decoders, graph and encoder.
    const MovieOptions hd = {.width = 1280,
                             .height = 720,
                             .length = 2000,
                             .vcodec = "libx264",
                             .sound = TestSound::Marks,
                             .acodec = "pcm_s16le"};
    const int a = add_movie("a.mov", hd), b = add_movie("b.mkv", hd);
    add_clip(0, a, 0, 1500);
    add_fade(add_clip(0, b, 300, 1900), 0.4, 0);
    ZT_TimelineSetCrossfade(tl, 1, 600, "wipeleft");
    // Lossless codecs, so a difference of one bit in the graph's output would survive into the
    // file and be found.
    out = {dir / "out.mkv", "ffv1", "pcm_s16le", 0, 0, ZT_JobQuality::Full};

    threads = 1;
    const Rendered alone = render_edit();
    threads = 8;
    // Linux lists one entry here for each thread of the process. The count before the job is what
    // the peak is measured against.
    const size_t before = list_dir("/proc/self/task").size();
    size_t most = before;
    const auto backend = ZT_CreateLocalBackend(threads);
    ASSERT_EQ(build(), ZT_JobError::Ok);
    ASSERT_EQ(backend->submit(&job), 0);
    // The job is advanced and watched in the same loop, because its threads are gone or idle once
    // it is done.
    while (backend->progress().state == ZT_JobState::Running)
        most = std::max(most, list_dir("/proc/self/task").size());
    ASSERT_EQ(backend->result().state, ZT_JobState::Done);
    // More than eight further threads can't come from one part alone with a limit of eight, so
    // this shows that several parts had threads.
    EXPECT_GT(most, before + 8);

    const Rendered threaded = decode_file(job.out.output.c_str());
    ASSERT_EQ(threaded.pictures.size(), alone.pictures.size());
    for (size_t i = 0; i < alone.pictures.size(); i++)
        EXPECT_EQ(threaded.pictures[i].argb, alone.pictures[i].argb) << "picture " << i;
    EXPECT_EQ(threaded.samples, alone.samples);
}
