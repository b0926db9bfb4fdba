/*
 * Checks the editing operations on small edits written as text. In "0-100 80-200x | 0-50" a clip
 * is its start and end, an x marks a crossfade with the clip before, and a bar begins the next
 * track. Most tests are tables for check(), which builds an edit, applies one operation and
 * compares the returned number and the new layout. What the layout does not show, such as ids,
 * kinds and source times, is checked field by field in tests of their own.
 */
#include "model/timeline.h"

#include "model/edits.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case {
    const char *what;
    std::string before;
    std::function<int64_t(ZT_Timeline *)> edit;
    int64_t result;
    std::string after; // "" = nothing changes
};

// Builds a new edit for each case, so the cases do not depend on their order. A refusal is written
// with an empty layout, which means that the old one must still hold.
void check(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Edit tl = make_edit(c.before);
        EXPECT_EQ(c.edit(tl.get()), c.result);
        EXPECT_EQ(layout(*tl), c.after.empty() ? c.before : c.after);
        EXPECT_EQ(broken_invariant(*tl), "");
    }
}

// The operation with all its arguments but the edit.
auto with(auto operation, auto... arguments)
{
    // The arguments are copied into the function, but a pointer is copied as a pointer: the text
    // it points to must live until check() has returned.
    return [=](ZT_Timeline *tl) { return operation(tl, arguments...); };
}

TEST(Clips, AddedOnlyWhereThereIsRoom)
{
    const std::string gap = "0-100 200-300 | 0-50";
    const auto add = [](int track, int64_t length, int64_t start) {
        return with(ZT_TimelineAddClip, track, 0, 0, length, start);
    };
    // The number returned is the clip's index, and clips are numbered track by track: a clip added
    // to the first track as number 1 pushes the later ones up. The last case also shows that a
    // refused append leaves no empty track behind.
    check({
        {"touching both", gap, add(0, 100, 100), 1, "0-100 100-200 200-300 | 0-50"},
        {"into the previous", gap, add(0, 100, 99), -1, ""},
        {"into the next", gap, add(0, 100, 101), -1, ""},
        {"no such track", gap, add(2, 10, 500), -1, ""},
        {"empty", gap, add(0, 0, 500), -1, ""},
        {"before time", "50-60", add(0, 10, -1), -1, ""},
        {"appended", gap, with(ZT_TimelineAppendClip, 0, 10, 30), 2,
         "0-100 200-300 300-320 | 0-50"},
        {"on a new track", gap, with(ZT_TimelineAppendToTrack, 2, 0, 0, 30), 3, gap + " | 0-30"},
        {"no track for nothing", gap, with(ZT_TimelineAppendToTrack, 2, 0, 30, 30), -1, ""},
    });
}

TEST(Clips, Split)
{
    const auto split = [](int track, int64_t t) { return with(ZT_TimelineSplit, track, t); };
    // With all tracks the result is the index of the last new piece. In the last case the cut at
    // 90 falls into the crossfade from 60 to 100: only the first clip is cut, its new piece is 10
    // long, the crossfade shrinks from 40 to 10, and the second clip moves from 60 to 90.
    check({
        {"at a cut", "0-100 100-200", split(0, 100), -1, ""},
        {"one track", "0-100 | 0-100", split(1, 30), 2, "0-100 | 0-30 30-100"},
        {"all tracks", "0-100 | 0-20 | 10-90", split(kAllTracks, 30), 4,
         "0-30 30-100 | 0-20 | 10-30 30-90"},
        {"between crossfades", "0-100 80-200x 190-300x", split(0, 150), 2,
         "0-100 80-150x 150-200 190-300x"},
        {"inside a crossfade", "0-100 60-200x", split(0, 90), 1, "0-90 90-100 90-230x"},
    });
}

TEST(Clips, BothPiecesOfASplitKeepTheLook)
{
    const Edit tl = make_edit("0-100 80-200x");
    // Still 120 long, so it stays at 80-200, but its source times now differ from its times in the
    // edit. The cut at 150 is 70 into it, hence 1070.
    ZT_TimelineTrimClip(tl.get(), 1, 1000, 1120);
    tl->clips[1].crossfade_kind = "wipeleft";
    tl->clips[1].volume = 0.5;
    ZT_ClipAddEffect(&tl->clips[1], "fade");
    ASSERT_EQ(ZT_TimelineSplit(tl.get(), 0, 150), 2);
    EXPECT_EQ(tl->clips[1].out, 1070);
    EXPECT_EQ(tl->clips[2].in, 1070);
    EXPECT_STREQ(ZT_ClipCrossfadeKind(&tl->clips[1]), "wipeleft");
    // The second piece begins at a plain cut, so it has the default kind and not the one of the
    // first piece.
    EXPECT_STREQ(ZT_ClipCrossfadeKind(&tl->clips[2]), "fade");
    EXPECT_EQ(tl->clips[2].volume, 0.5);
    EXPECT_EQ(ZT_ClipFindEffect(&tl->clips[2], "fade"), 0);
}

TEST(Clips, KeepTheirIdsWhereverEditsPutThem)
{
    const Edit tl = make_edit("0-100 100-200 200-300 | 0-50");
    const ZT_ClipId first = tl->clips[0].id, third = tl->clips[2].id, other = tl->clips[3].id;
    const auto index_of = [&](ZT_ClipId id) { return ZT_TimelineFindClip(tl.get(), id); };

    ASSERT_EQ(ZT_TimelineSplit(tl.get(), 0, 50), 1);
    EXPECT_EQ(index_of(first), 0) << "the first piece is the clip that was cut";
    EXPECT_EQ(index_of(third), 3);
    const ZT_ClipId piece = tl->clips[1].id;
    EXPECT_NE(piece, first);

    // Without the first piece its track holds clips 0 to 2, and the other track's clip is number
    // 3, so the piece lands as number 4.
    ASSERT_EQ(ZT_TimelineMoveClipTo(tl.get(), 0, 1, 100), 4);
    EXPECT_EQ(std::tuple(index_of(first), index_of(piece), index_of(third)), std::tuple(4, 0, 2));
    ASSERT_EQ(ZT_TimelineAddClip(tl.get(), 0, 0, 0, 10, 400), 3);
    EXPECT_EQ(index_of(first), 5);
    // Number 0 is the second piece by now. Its id must not be found any more, while the others are
    // found one place lower.
    ASSERT_EQ(ZT_TimelineRemoveClip(tl.get(), 0), 0);
    EXPECT_EQ(std::tuple(index_of(piece), index_of(third), index_of(other)), std::tuple(-1, 1, 3));
    EXPECT_EQ(index_of(kNoClipId), -1);
}

TEST(Clips, RemoveAndTrimRipple)
{
    // Removing the first clip puts the next one, 120 long, at 10 without a crossfade. The third
    // keeps its crossfade of 30 and starts at 130 - 30 = 100, and the gap of 50 before the last
    // stays. Trimmed to 40, the second clip cannot hold crossfades of 20 and 30, so the first
    // shrinks to 10; trimmed to 10, it loses the first and the second shrinks to 10.
    const std::string fades = "10-100 80-200x 170-300x 350-400 | 500-600";
    const auto trim = [](int clip, int64_t in, int64_t out) {
        return with(ZT_TimelineTrimClip, clip, in, out);
    };
    check({
        {"the first", fades, with(ZT_TimelineRemoveClip, 0), 0,
         "10-130 100-230x 280-330 | 500-600"},
        {"between crossfades", fades, with(ZT_TimelineRemoveClip, 1), 0,
         "10-100 100-230 280-330 | 500-600"},
        {"the last", fades, with(ZT_TimelineRemoveClip, 3), 0, "10-100 80-200x 170-300x | 500-600"},
        {"no such clip", fades, with(ZT_TimelineRemoveClip, 5), -1, ""},
        {"a track", "0-10 | 0-20 20-30 | 0-40", with(ZT_TimelineRemoveTrack, 1), 0, "0-10 | 0-40"},
        {"longer", fades, trim(1, 0, 130), 0, "10-100 80-210x 180-310x 360-410 | 500-600"},
        {"the first crossfade gives way", fades, trim(1, 60, 100), 0,
         "10-100 90-130x 100-230x 280-330 | 500-600"},
        {"then the second", fades, trim(1, 0, 10), 0, "10-100 100-110 100-230x 280-330 | 500-600"},
        {"to nothing", fades, trim(1, 50, 50), -1, ""},
    });
}

TEST(Clips, OnlyAMovieLimitsATrim)
{
    const Edit tl = make_edit("0-100");
    tl->sources[0].length = 500;
    // The end may be equal to the source's length, but not beyond it.
    EXPECT_EQ(ZT_TimelineTrimClip(tl.get(), 0, 0, 500), 0);
    EXPECT_EQ(ZT_TimelineTrimClip(tl.get(), 0, 0, 501), -1);
    tl->sources[0].is_anim = true;
    EXPECT_EQ(ZT_TimelineTrimClip(tl.get(), 0, 0, 9000), 0);
}

TEST(Clips, TheTopmostVisibleOneShows)
{
    // Hidden and audio tracks lie on top and cover the whole time, so any answer from them would
    // show at once. Muting does not take the picture away.
    const Edit tl = make_edit("0-100 80-200x | 150-160 | 0-200 | 0-200");
    tl->tracks[1].muted = true;
    tl->tracks[2].hidden = true;
    tl->tracks[3].kind = ZT_TrackKind::Audio;
    ZT_TimelineTrimClip(tl.get(), 1, 1000, 1120);
    int64_t source_t = 0;
    // Within the crossfade the incoming clip counts, 10 after its start at 80, hence 1010 in the
    // source.
    EXPECT_EQ(ZT_TimelineClipAt(tl.get(), 90, &source_t), 1);
    EXPECT_EQ(source_t, 1010);
    EXPECT_EQ(ZT_TimelineClipAt(tl.get(), 150), 2);
    // A clip's end does not belong to it: at 160 the clip of 150-160 is over.
    EXPECT_EQ(ZT_TimelineClipAt(tl.get(), 160), 1);
    EXPECT_EQ(ZT_TimelineClipAt(tl.get(), 200), -1);
}

TEST(Crossfades, SetWithinTheirRoom)
{
    const auto set = [](int clip, int64_t length, const char *kind = nullptr) {
        return with(ZT_TimelineSetCrossfade, clip, length, kind);
    };
    const std::string cut = "0-100 100-200 | 0-100";
    // Must stay alive until check() has run, as the case holds only a pointer to it.
    const std::string too_long(32, 'a');
    // The result is the length granted. A clip of 100 whose own crossfade takes 30 has 70 left for
    // the next one, so 500 becomes 70. Changing a crossfade moves the clips behind it, and their
    // gaps stay: the one of 10 before the last clip survives in the first case.
    check({
        {"across a gap", "0-100 150-250 260-270", set(1, 20), 20, "0-100 80-180x 190-200"},
        {"the previous one's room", "0-100 70-170x 170-400", set(2, 500), 70,
         "0-100 70-170x 100-330x"},
        {"the next one's room", "0-100 100-200 140-300x", set(1, 500), 40,
         "0-100 60-160x 100-260x"},
        {"no room", "0-100 50-100x 100-200", set(2, 10), -1, ""},
        {"removed", "0-100 80-180x 190-200", set(1, 0), 0, "0-100 100-200 210-220"},
        {"none keeps a gap", "10-100 150-250", set(1, 0), 0, ""},
        {"first of its track", cut, set(2, 10), -1, ""},
        {"negative", cut, set(1, -1), -1, ""},
        {"a capital", cut, set(1, 10, "Wipe"), -1, ""},
        {"filter text", cut, set(1, 10, "fade,movie"), -1, ""},
        {"a long kind", cut, set(1, 10, too_long.c_str()), -1, ""},
    });
}

TEST(Crossfades, KindLastsAsLongAsTheCrossfade)
{
    const Edit tl = make_edit("0-100 100-200 150-300x");
    const ZT_Name &kind = tl->clips[1].crossfade_kind;
    ZT_TimelineSetCrossfade(tl.get(), 1, 10, "dissolve");
    // Null keeps the kind that is set; naming the default "fade" is stored as an empty name.
    ZT_TimelineSetCrossfade(tl.get(), 1, 20, nullptr);
    EXPECT_EQ(kind.view(), "dissolve");
    ZT_TimelineSetCrossfade(tl.get(), 1, 20, "fade");
    EXPECT_EQ(kind.view(), "");

    ZT_TimelineSetCrossfade(tl.get(), 1, 20, "dissolve");
    // The next crossfade takes 50, which is now the whole clip. Nothing is left for this one, and
    // its kind goes with it.
    ZT_TimelineTrimClip(tl.get(), 1, 0, 50);
    EXPECT_EQ(tl->clips[1].crossfade, 0);
    EXPECT_EQ(kind.view(), "");
}

TEST(Moves, AlongTheTrack)
{
    const std::string edit = "10-100 80-200x 250-300";
    const auto move = [](int clip, int64_t t) { return with(ZT_TimelineMoveClip, clip, t); };
    // Clips behind the moved one go along by the same amount. Moving into the previous clip is
    // allowed only with a crossfade, and then back to that clip's start at most, which is 10 here.
    check({
        {"to the beginning", edit, move(0, 0), 0, "0-90 70-190x 240-290"},
        {"before it", edit, move(0, -1), -1, ""},
        {"against the previous", edit, move(2, 200), 0, "10-100 80-200x 200-250"},
        {"into it", edit, move(2, 199), -1, ""},
        {"earliest with a crossfade", edit, with(ZT_TimelineEarliestStart, 1), 10, ""},
        {"to there", edit, move(1, 10), 0, "10-100 10-130x 180-230"},
        {"further", edit, move(1, 9), -1, ""},
        {"out of the crossfade", edit, move(1, 100), 0, "10-100 100-220 270-320"},
    });
}

TEST(Moves, ToADropPoint)
{
    const auto drop = [](int clip, int track, int64_t t) {
        return with(ZT_TimelineMoveClipTo, clip, track, t);
    };
    const std::string edit = "100-200 180-300x | 0-40";
    // What counts is the middle of the dragged clip. It is 40 long, so at 129 its middle is 149,
    // before the 150 of the first clip, and it goes in front; at 130 it goes behind and the
    // crossfade there is lost. Track 2 is one past the last and is made by the drop, but track 3
    // is refused.
    check({
        {"touching is free", edit, drop(2, 0, 60), 0, "60-100 100-200 180-300x |"},
        {"before a middle", edit, drop(2, 0, 129), 0, "100-140 140-240 220-340x |"},
        {"parting a crossfade", edit, drop(2, 0, 130), 1, "100-200 200-240 240-360 |"},
        {"after every middle", edit, drop(2, 0, 220), 2, "100-200 180-300x 300-340 |"},
        {"to a new track", edit, drop(0, 2, -5), 2, "100-220 | 0-40 | 0-100"},
        {"past its follower", edit, drop(0, 0, 200), 1, "100-220 220-320 | 0-40"},
        {"no such track", edit, drop(0, 3, 0), -1, ""},
    });
}

TEST(Moves, KeepTheClipAndMindTheTracksKind)
{
    const Edit tl = make_edit("0-100");
    const int sound = ZT_TimelineAddSource(tl.get(), "/a.wav", 500, false, true);
    ASSERT_EQ(ZT_TimelineAppendToTrack(tl.get(), 1, sound, 20, 70), 1);
    tl->clips[1].volume = 2;
    ZT_ClipAddEffect(&tl->clips[1], "fade");
    EXPECT_EQ(ZT_TimelineMoveClipTo(tl.get(), 1, 0, 200), -1);
    // The new track takes the kind of the clip dropped on it. The clip's source times, volume and
    // effects must come along.
    ASSERT_EQ(ZT_TimelineMoveClipTo(tl.get(), 1, 2, 200), 1);
    EXPECT_EQ(tl->tracks[2].kind, ZT_TrackKind::Audio);
    EXPECT_EQ(tl->clips[1].in, 20);
    EXPECT_EQ(tl->clips[1].volume, 2);
    EXPECT_EQ(tl->clips[1].neffects, 1);
}

TEST(Limits, NoEditPushesAClipPastTheLatestTime)
{
    const auto ending_at = [](int64_t end) {
        return std::to_string(end - 10) + "-" + std::to_string(end);
    };
    // The last clip of the first track leaves 1 ms of room, so pushing it by 1 works and by 2 does
    // not. A crossfade of 18 instead of 20 pushes by 2, and so does the cut at 82, which leaves a
    // piece of only 18 for the crossfade.
    const std::string edit = "0-100 80-200x " + ending_at(kMaxTimeMs - 1) + " | 0-50 40-60x";
    check({
        {"just fits", edit, with(ZT_TimelineTrimClip, 0, 0, 101), 0,
         "0-101 81-201x " + ending_at(kMaxTimeMs) + " | 0-50 40-60x"},
        {"trim", edit, with(ZT_TimelineTrimClip, 0, 0, 102), -1, ""},
        {"append", edit, with(ZT_TimelineAppendClip, 0, 0, 2), -1, ""},
        {"move", edit, with(ZT_TimelineMoveClip, 0, 2), -1, ""},
        {"shorter crossfade", edit, with(ZT_TimelineSetCrossfade, 1, 18, nullptr), -1, ""},
        {"split in a crossfade", edit, with(ZT_TimelineSplit, kAllTracks, 82), -1, ""},
        {"drop before it", edit, with(ZT_TimelineMoveClipTo, 3, 0, 80), -1, ""},
        {"drop far out", edit, with(ZT_TimelineMoveClipTo, 3, 2, INT64_MAX), -1, ""},
    });
}

TEST(Limits, FullTables)
{
    const Edit tl = make_edit("0-100 | 0-100");
    while (ZT_TimelineAddTrack(tl.get(), ZT_TrackKind::Video) >= 0) {
    }
    EXPECT_EQ(tl->ntracks, 16);
    // Index 16 would mean a new track, and the table is full.
    EXPECT_EQ(ZT_TimelineMoveClipTo(tl.get(), 0, 16, 0), -1);
    EXPECT_EQ(ZT_TimelineAddSource(tl.get(), std::string(512, 'a'), 0, true, true), -1);

    while (tl->nclips < kMaxClips - 1)
        ZT_TimelineAppendToTrack(tl.get(), 2, 0, 0, 100);
    // One place is left, but more than one track has a clip to cut at 50. The first track gets its
    // cut and the others stay whole.
    EXPECT_EQ(ZT_TimelineSplit(tl.get(), kAllTracks, 50), 1);
    EXPECT_TRUE(layout(*tl).starts_with("0-50 50-100 | 0-100 |"));
    EXPECT_EQ(ZT_TimelineAppendClip(tl.get(), 0, 0, 100), -1);
    // A move needs no further place, so it works in a full table.
    EXPECT_EQ(ZT_TimelineMoveClipTo(tl.get(), 0, 3, 0), kMaxClips - 1);
}

TEST(Window, CutsClipsAndCrossfades)
{
    const auto window = [](int64_t from, int64_t length) {
        // Source and target are the same edit, so the window must cope with overwriting what it
        // reads.
        return [=](ZT_Timeline *tl) { return ZT_TimelineWindow(tl, tl, from, length); };
    };
    const std::string edit = "0-100 60-200x | 120-150";
    // Times are counted from the start of the window. From 90 to 130 the first clip keeps 10, the
    // second 40, and the one at 120 starts at 30. A track without clips in the window remains, as
    // the bar shows, and an endless length must not overflow when added to the start.
    check({
        {"begins in a crossfade", edit, window(90, 40), 3, "0-10 0-40x | 30-40"},
        {"ends in one", edit, window(50, 20), 2, "0-20 10-20x |"},
        {"lies in one", edit, window(70, 10), 2, "0-10 0-10x |"},
        {"begins after one", edit, window(100, 20), 1, "0-20 |"},
        {"empty", edit, window(70, 0), 0, "|"},
        {"endless", edit, window(150, INT64_MAX), 1, "0-50 |"},
    });
}

TEST(Window, RemembersWhatLiesOutside)
{
    const Edit tl = make_edit("0-10 10-210");
    // The picture's size and rate come from the first clip's source. That clip lies outside the
    // window, so they have to be carried over to the part.
    ZT_SourceSetVideo(&tl->sources[0], 640, 480, 1, 1, 25, 1);
    tl->clips[1].source = ZT_TimelineAddSource(tl.get(), "/b.mp4", 0, true, true);
    ZT_TimelineTrimClip(tl.get(), 1, 1000, 1200);

    const Edit part = make_edit();
    ZT_TimelineWindow(part.get(), tl.get(), 50, 100);
    // A window of a window adds up what was cut. The first cuts 40 from the head and 60 from the
    // tail of the clip, the second 10 and 5 more, hence 50 and 65.
    ASSERT_EQ(ZT_TimelineWindow(part.get(), part.get(), 10, 85), 1);
    const ZT_Clip &clip = part->clips[0];
    EXPECT_EQ(std::tuple(clip.in, clip.out, clip.head_cut, clip.tail_cut),
              std::tuple(1050, 1135, 50, 65));
    EXPECT_EQ(std::tuple(part->out_width, part->out_height, part->rate_num, part->rate_den),
              std::tuple(640, 480, 25, 1));
}

TEST(Range, MarksAreOrderedAndKeptWithinTheEdit)
{
    // Marks in the wrong order are swapped, and an end that is not before the end of the edit is
    // stored as 0, so 100 and 20 become 20 and 0. A range with nothing in it, such as 30 to 30,
    // stays stored but stands for the whole edit.
    const struct {
        int64_t start, end, stored_start, stored_end, from, to;
    } cases[] = {
        {80, 20, 20, 80, 20, 80}, {100, 20, 20, 0, 20, 100}, {-5, 30, 0, 30, 0, 30},
        {40, -1, 40, 0, 40, 100}, {30, 30, 30, 30, 0, 100},  {INT64_MAX, 0, kMaxTimeMs, 0, 0, 100},
    };
    const Edit tl = make_edit("0-100");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        ZT_TimelineSetRange(tl.get(), c.start, c.end);
        int64_t from = 0, to = 0;
        EXPECT_EQ(ZT_TimelineRange(tl.get(), &from, &to), c.to - c.from);
        EXPECT_EQ(std::tuple(tl->range_start, tl->range_end, from, to),
                  std::tuple(c.stored_start, c.stored_end, c.from, c.to));
    }
}

} // namespace
