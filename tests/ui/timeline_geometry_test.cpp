/*
 * Checks the arithmetic between columns, milliseconds and rows: zoom and playhead limits, range
 * flags, the stacking of rows, hits on clips, and where a dragged clip snaps and lands. Unless a
 * test changes it, a column is 10 ms and a frame 40. Track 0 holds clip 0 at 1000-3000 and clip 1
 * at 5000-6000, track 1 holds clip 2 at 2000-3000. Drags are worked out in a LaneDrag and leave
 * the edit as it was.
 */
#include "ui/timeline_rig.h"

#include <gmock/gmock.h>

namespace {

constexpr int kFontHeight = 10;
// The rows that this font gives.
constexpr int kUpperVideoY = 10, kLowerVideoY = 35, kAudioY = 75, kBelowRowsY = 93;

using TimebaseTest = TimelineEdit;
using RangeFlags = TimelineEdit;
using LaneLayout = TimelineEdit;

class LaneDragTest : public TimelineEdit {
protected:
    // The clip is taken by its first column.
    LaneDrag moved(int clip, QPoint to)
    {
        // Taking the first column makes to.x the column of the clip's new start, before snapping.
        const QPoint from(static_cast<int>(clip_span(&tb.view, tl, clip).x0), 0);
        LaneDrag drag = grab_clip(&tb, tl, clip, DragState::Moving, from);
        move_to(&drag, &tb, tl, kFontHeight, to);
        return drag;
    }

    // Taken a column inside its in edge or two inside its out edge, which stay that far off.
    std::pair<int64_t, int64_t> trimmed(DragState end, int x)
    {
        LaneDrag drag = grab_clip(&tb, tl, 0, end, {end == DragState::TrimIn ? 101 : 298, 0});
        trim_to(&drag, &tb, tl, x);
        return {drag.trim_in, drag.trim_out};
    }
};

TEST_F(TimebaseTest, ShowsTheFirstContentWholeAndThenKeepsTheZoom)
{
    // Width and edit may come in either order, and a width of 0 must not use up the one fitting.
    // The 16 s are the edit's 6 and 10 more.
    for (const bool width_first : {true, false}) {
        Timebase_Init(&tb, kFilmCellWidth);
        Timebase_SetWidth(&tb, width_first ? kViewWidth : 0);
        Timebase_SetTimeline(&tb, tl);
        Timebase_SetWidth(&tb, kViewWidth);
        EXPECT_EQ(tb.view.zoom, 16'000'000 / kViewWidth);
    }
    ZT_ViewSetZoom(&tb.view, 5000, 0);
    tl->rate_num = 30000;
    tl->rate_den = 1001;
    Timebase_SetTimeline(&tb, tl);
    Timebase_SetWidth(&tb, kViewWidth / 2);
    EXPECT_EQ(tb.view.zoom, 5000);
    // 1001 / 30000 s is 33366.67 us, cut down to whole microseconds.
    EXPECT_EQ(tb.frame, 33366);
}

TEST_F(TimebaseTest, KeepsThePlayheadWithinTheView)
{
    Timebase_SetPlayhead(&tb, -1);
    EXPECT_EQ(tb.playhead, 0);
    Timebase_SetPlayhead(&tb, 99'000'000);
    EXPECT_EQ(tb.playhead, 16'000'000);
    // With clip 1 gone the edit ends at 3 s, so the limit drops to 13 and pulls the playhead back.
    ZT_TimelineRemoveClip(tl, 1);
    Timebase_SetTimeline(&tb, tl);
    EXPECT_EQ(tb.playhead, 13'000'000);
}

TEST_F(TimebaseTest, ZoomsAroundThePlayheadOrElseTheMiddle)
{
    Timebase_SetPlayhead(&tb, 3'000'000);
    Timebase_SetZoomLevel(&tb, 5);
    EXPECT_LT(tb.view.zoom, kZoom);
    EXPECT_EQ(ZT_ViewTimeToX(&tb.view, tb.playhead), 300);

    // The zoom above holds 3 s at column 300, so the view now begins after 0 and this playhead
    // lies outside it.
    Timebase_SetPlayhead(&tb, 0);
    const int64_t middle = ZT_ViewXToTime(&tb.view, kViewWidth / 2);
    Timebase_SetZoomLevel(&tb, 0);
    EXPECT_EQ(ZT_ViewXToTime(&tb.view, kViewWidth / 2), middle);
}

TEST_F(RangeFlags, AreTakenByTheirPennants)
{
    constexpr auto kStart = RangeFlag::Start, kEnd = RangeFlag::End;
    // Start is taken from 4 columns before its time to 11 after it, End the other way round. With
    // the flags at columns 100 and 106 the two reaches overlap: 99 is End's and 107 Start's, the
    // sides their pennants point to, 103 is 3 away from both and goes to Start, and 104 is nearer
    // to End.
    const struct {
        MarkedRange range;
        int x;
        std::optional<RangeFlag> flag;
    } cases[] = {
        {{1000, 3000}, 95, {}},      {{1000, 3000}, 96, kStart}, {{1000, 3000}, 111, kStart},
        {{1000, 3000}, 112, {}},     {{1000, 3000}, 288, {}},    {{1000, 3000}, 289, kEnd},
        {{1000, 3000}, 304, kEnd},   {{1000, 3000}, 305, {}},    {{1000, 1060}, 99, kEnd},
        {{1000, 1060}, 103, kStart}, {{1000, 1060}, 104, kEnd},  {{1000, 1060}, 107, kStart},
    };
    for (const auto &c : cases)
        EXPECT_EQ(flag_at(&tb.view, c.range, c.x), c.flag) << c.range.end << " at " << c.x;
}

TEST_F(RangeFlags, StayAFrameApartAndWithinTheEdit)
{
    const MarkedRange range{1000, 3000};
    EXPECT_EQ(drag_flag(&tb, tl, range, RangeFlag::Start, 500), (MarkedRange{2960, 3000}));
    EXPECT_EQ(drag_flag(&tb, tl, range, RangeFlag::End, -50), (MarkedRange{1000, 1040}));
    EXPECT_EQ(drag_flag(&tb, tl, range, RangeFlag::End, 790), (MarkedRange{1000, 6000}));
    // A frame before 20 would be -20, so 0 is the limit and the flags end up less than a frame
    // apart.
    EXPECT_EQ(drag_flag(&tb, tl, {10, 20}, RangeFlag::Start, 50), (MarkedRange{0, 20}));
    tb.frame = 0;
    // Without a frame length in tb, 550 ms still goes down to a 40 ms step, 520.
    EXPECT_EQ(drag_flag(&tb, tl, range, RangeFlag::Start, 55), (MarkedRange{520, 3000}));
}

TEST_F(LaneLayout, PutsTheTopVideoTrackFirstAndSoundUnderItsPictures)
{
    const auto is = [](int track, RowType type, int y, int height) {
        return testing::FieldsAre(track, type, y, height);
    };
    const LaneRows rows = make_rows(tl, kFontHeight);
    // Each track is followed by 3 free rows, while sound touches its picture: 27 + 22 = 49.
    // FieldsAre goes by the order of the fields in LaneRow.
    EXPECT_THAT(std::vector(rows.all().begin(), rows.all().end()),
                testing::ElementsAre(is(1, RowType::Picture, 2, 22),
                                     is(0, RowType::Picture, 27, 22), is(0, RowType::Sound, 49, 14),
                                     is(2, RowType::Audio, 66, 24)));
    EXPECT_EQ(rows.total_height, kBelowRowsY);
    // The free rows count as part of the track above them, so 26 is still track 1.
    for (const auto &[y, track] : {std::pair{1, -1}, {2, 1}, {26, 1}, {27, 0}, {92, 2}, {93, -1}})
        EXPECT_EQ(row_at(rows, y).value_or(LaneRow{.track = -1}).track, track) << y;
}

TEST_F(LaneLayout, NumbersEachKindOfTrackOnItsOwn)
{
    ZT_TimelineAddTrack(tl, ZT_TrackKind::Video);
    for (const auto &[track, name] :
         {std::pair{0, "Video 1"}, {2, "Audio 1"}, {3, "Video 3"}, {4, ""}, {-1, ""}})
        EXPECT_EQ(track_name(tl, track).toStdString(), name);
}

TEST_F(LaneLayout, TellsEdgesFromBodies)
{
    // On track 1, clip 2 (200-299) is touched by clip 3 (300-311), whose edges may take only a
    // third of it each; clip 4 (400-499) fades into clip 5 (470-569); clip 6 (600-605) is narrow.
    ZT_TimelineAddClip(tl, 1, kMovie, 0, 120, 3000);
    ZT_TimelineAddClip(tl, 1, kMovie, 0, 1000, 4000);
    // The table names clips by index, so the indices have to come out as expected. The fade of 300
    // ms then pulls clip 5 from column 500 to 470.
    ASSERT_EQ(ZT_TimelineAddClip(tl, 1, kMovie, 0, 1000, 5000), 5);
    ASSERT_EQ(ZT_TimelineSetCrossfade(tl, 5, 300, nullptr), 300);
    ASSERT_EQ(ZT_TimelineAddClip(tl, 1, kMovie, 0, 60, 6000), 6);
    using enum ClipPart;
    // An edge is 7 columns wide, as 200 to 206 here, and an out edge also reaches 7 past the end
    // where no other clip lies: clip 3 ends at 311 and is taken up to 318. Clip 6 has 6 columns,
    // so its edges get 2 each. Within the fade the middle belongs to clip 5.
    const std::pair<int, std::optional<ClipHit>> cases[] = {
        {199, {}},
        {200, {{2, InEdge}}},
        {206, {{2, InEdge}}},
        {207, {{2, Body}}},
        {292, {{2, Body}}},
        {293, {{2, OutEdge}}},
        {299, {{2, OutEdge}}},
        {300, {{3, InEdge}}},
        {303, {{3, InEdge}}},
        {304, {{3, Body}}},
        {307, {{3, Body}}},
        {308, {{3, OutEdge}}},
        {318, {{3, OutEdge}}},
        {319, {}},
        {469, {{4, Body}}},
        {470, {{5, InEdge}}},
        {477, {{5, Body}}},
        {492, {{5, Body}}},
        {493, {{4, OutEdge}}},
        {500, {{5, Body}}},
        {601, {{6, InEdge}}},
        {602, {{6, Body}}},
        {603, {{6, Body}}},
        {604, {{6, OutEdge}}},
    };
    for (const auto &[x, hit] : cases)
        EXPECT_EQ(clip_at(&tb.view, tl, 1, x), hit) << x;
}

TEST_F(LaneDragTest, TrimsByFramesWithinTheSource)
{
    using enum DragState;
    using Points = std::pair<int64_t, int64_t>;
    // The edge is one column before the pointer, so 149 moves it by 480 ms. 151 moves it by 500,
    // which is 12.5 frames and goes up to 13, or 520.
    EXPECT_EQ(trimmed(TrimIn, 149), Points(2480, 4000));
    EXPECT_EQ(trimmed(TrimIn, 151), Points(2520, 4000));
    EXPECT_EQ(trimmed(TrimIn, 700), Points(3960, 4000));
    EXPECT_EQ(trimmed(TrimOut, 20), Points(2000, 2040));
    EXPECT_EQ(trimmed(TrimOut, 700), Points(2000, 6000));
    // The source's end at 6000 no longer holds: the edge at 7020 ms is rounded to 7040, which is
    // 6040 after the clip's start and so 8040 in the source.
    tl->sources[kMovie].is_anim = true;
    EXPECT_EQ(trimmed(TrimOut, 700), Points(2000, 8040));
    ZT_TimelineTrimClip(tl, 0, 200, 2200);
    EXPECT_EQ(trimmed(TrimIn, 0), Points(0, 2200));
}

TEST_F(LaneDragTest, SnapsEitherEndToTheNearestLandmark)
{
    // Clip 2 lasts 1000 ms; track 0 holds 1000-3000 and 5000-6000. The reach is 80 ms.
    const struct {
        const char *what;
        int64_t playhead_ms;
        int x;
        int64_t start;
    } cases[] = {
        {"start to a clip's end", 0, 308, 3000},
        {"just out of reach", 0, 312, 3120},
        {"start to a clip's start", 0, 504, 5000},
        {"end to a clip's start", 0, 392, 4000},
        {"end to a clip's end", 0, 196, 2000},
        {"start to the edit's", 9000, 4, 0},
        {"never before the edit's start", 9000, -50, 0},
        {"start to the playhead", 7010, 704, 7010},
        {"end to the playhead", 8010, 704, 7010},
        {"the nearer end wins", 4130, 308, 3130},
        {"a tie goes to the start", 4160, 308, 3000},
        {"the playhead before an equally near clip", 3080, 304, 3080},
        {"an end that would put the start before 0", 990, 0, 0},
    };
    // Where the nearer end wins, the start is 80 ms from 3000 but the end, 4080, is 50 from the
    // playhead, so the clip goes to 3130. A snapped time need not lie on a frame, as 7010 shows.
    for (const auto &c : cases) {
        tb.playhead = c.playhead_ms * kUsPerMs;
        EXPECT_EQ(moved(2, {c.x, kLowerVideoY}).move_start, c.start) << c.what;
    }
    tb.playhead = 0;
    EXPECT_EQ(moved(2, {308, kUpperVideoY}).move_start, 3080) << "itself, or another track's clip";
    // Lifting clip 0 lets clip 1 close up by 2000 ms to 3000-4000, and 4080 is within reach of
    // that end.
    EXPECT_EQ(moved(0, {408, kLowerVideoY}).move_start, 4000) << "a follower that has closed up";
}

TEST_F(LaneDragTest, SnapsWithinAFrameAtADeepZoom)
{
    ZT_ViewSetZoom(&tb.view, 1000, 0);
    tb.playhead = 441'000;
    // The usual 8 columns are a mere 8 ms here, so the reach is held at about a frame: 41 ms away
    // still snaps, 42 does not.
    EXPECT_EQ(moved(2, {400, kUpperVideoY}).move_start, 441);
    tb.playhead = 442'000;
    EXPECT_EQ(moved(2, {400, kUpperVideoY}).move_start, 400);
}

TEST_F(LaneDragTest, FindsWhereTheClipWouldLand)
{
    // At 3400 clip 2 fits into the gap. From 4600 it would run into clip 1, so it takes that
    // clip's start, 5000, and the last field turns true. The third field is false where the clip
    // is not accepted: the audio row refuses clip 2 but takes clip 0.
    EXPECT_EQ(moved(2, {340, kLowerVideoY}).drop, (ClipDrop{0, 3400, true, false}));
    EXPECT_EQ(moved(2, {460, kLowerVideoY}).drop, (ClipDrop{0, 5000, true, true}));
    EXPECT_EQ(moved(2, {340, kAudioY}).drop, (ClipDrop{2, 3400, false, false}));
    EXPECT_EQ(moved(0, {340, kAudioY}).drop, (ClipDrop{2, 3400, true, false}));
    EXPECT_EQ(moved(2, {340, kBelowRowsY}).drop, (ClipDrop{kNewTrack, 3400, true, false}));
    EXPECT_EQ(moved(2, {340, 1}).drop, (ClipDrop{1, 3400, false, false}));
}

} // namespace
