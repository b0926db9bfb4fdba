/*
 * Checks how a view maps time to pixels, where zoom is the time that one pixel spans and start is
 * the time at the left edge. Many tests take a view from one helper, move or zoom it, and compare
 * the clamped result with worked numbers. The last two push the arithmetic to its integer limits
 * and look up clips of an edit.
 */
#include "model/timeview.h"

#include "model/edits.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// At its finest zoom.
ZT_View make_view(int width, int64_t length, int64_t min_zoom)
{
    ZT_View view;
    ZT_ViewInit(&view, width);
    ZT_ViewSetFrame(&view, min_zoom, 1);
    ZT_ViewSetLength(&view, length);
    return view;
}

TEST(View, ZoomAndStartStayWithinTheLength)
{
    ZT_View view;
    ZT_ViewInit(&view, 800);
    ZT_ViewSetLength(&view, 8'000'001);
    // 8'000'001 / 800 is rounded up to 10'001, so that the last microsecond still fits at the
    // widest zoom.
    EXPECT_EQ(std::tuple(view.zoom, view.max_zoom), std::tuple(833, 10'001));
    ZT_ViewSetFrame(&view, 0, 8);
    ZT_ViewSetStart(&view, 7'000'000);
    // The start stops where the view's right edge meets the end: 8'000'001 - 800 * 5000 =
    // 4'000'001.
    EXPECT_EQ(std::tuple(view.zoom, view.start), std::tuple(5000, 4'000'001));
    EXPECT_EQ(std::tuple(ZT_ViewTotalPx(&view), ZT_ViewStartPx(&view)), std::tuple(1601, 800));
    ZT_ViewSetWidth(&view, 2000);
    // The length alone would need a zoom of just 4001, but the maximum is not let below the
    // minimum of 5000.
    EXPECT_EQ(std::tuple(view.max_zoom, view.start), std::tuple(5000, 0));

    EXPECT_TRUE(ZT_ViewMakeRoom(&view, 30'000'000));
    EXPECT_FALSE(ZT_ViewMakeRoom(&view, 30'000'000));
    ZT_ViewZoomToFit(&view);
    EXPECT_EQ(ZT_ViewEnd(&view), 40'000'000);
}

TEST(View, ZoomingKeepsTheTimeUnderTheAnchor)
{
    ZT_View view = make_view(100, 1'000'000, 10);
    ZT_ViewSetStart(&view, 50'000);
    // At zoom 10 the anchor pixel shows 50'000 + 30 * 10 = 50'300, so the start has to move to
    // 50'300 - 30 * 200 = 44'300.
    ZT_ViewSetZoom(&view, 200, 30);
    EXPECT_EQ(view.zoom, 200);
    EXPECT_EQ(ZT_ViewXToTime(&view, 30), 50'300);
    // The division rounds down, not toward zero, or the time just before the left edge would land
    // on pixel 0.
    EXPECT_EQ(ZT_ViewTimeToX(&view, view.start - 1), -1);
    EXPECT_EQ(ZT_ViewXToTime(&view, -5000), 0);
    EXPECT_EQ(ZT_ViewXToTime(&view, 5000), 1'000'000);
}

TEST(View, ZoomLevels)
{
    ZT_View view = make_view(10, 170, 1);
    std::vector<int64_t> zooms;
    for (int level = 0; level < ZT_ViewZoomLevels(&view); level++) {
        ZT_ViewSetZoomLevel(&view, level, 0);
        EXPECT_EQ(ZT_ViewZoomLevel(&view), level);
        zooms.push_back(view.zoom);
    }
    // Each level is a quarter above the one before, rounded up: 5 gives 6.25 and so 7. The last is
    // cut to 170 / 10 = 17.
    ASSERT_EQ(zooms, (std::vector<int64_t>{1, 2, 3, 4, 5, 7, 9, 12, 15, 17}));
    for (const auto &[zoom, nearest] : {std::pair(13, 12), {14, 15}, {6, 7}, {16, 17}}) {
        ZT_ViewSetZoom(&view, zoom, 0);
        EXPECT_EQ(zooms[ZT_ViewZoomLevel(&view)], nearest);
    }
}

TEST(View, TurnsWholePages)
{
    ZT_View view = make_view(100, 10'000, 10);
    // A page is 100 * 10 = 1000, so 7300 turns three pages, to 7200. Near the ends the start is
    // clamped: 9999 would give 9200 but stops at 9000.
    for (const auto &[t, start] :
         {std::pair(5199, 4200), {5200, 5200}, {7300, 7200}, {4199, 3200}, {10, 0}, {9999, 9000}}) {
        ZT_ViewSetStart(&view, 4200);
        EXPECT_EQ(ZT_ViewEnsureVisible(&view, t), start != 4200);
        EXPECT_EQ(view.start, start);
    }
}

TEST(View, ScrollsFasterFurtherOut)
{
    ZT_View view = make_view(100, 10'000, 10);
    for (const auto &[x, pixels] :
         {std::pair(10, 0), {89, 0}, {90, 4}, {100, 9}, {900, 25}, {9, -4}, {-10, -14}}) {
        ZT_ViewSetStart(&view, 5000);
        EXPECT_EQ(ZT_ViewEdgeScroll(&view, x, 10), pixels != 0);
        EXPECT_EQ(view.start, 5000 + pixels * 10) << x;
    }
}

TEST(View, RulerSteps)
{
    constexpr int64_t kHour = 3600 * kUsPerSecond;
    const struct {
        int64_t zoom, frame, major, minor;
    } cases[] = {
        {100, 40'000, 40'000, 0},
        {4000, 40'000, 400'000, 80'000},
        {4001, 40'000, 1'000'000, 200'000},
        {4001, 0, 500'000, 100'000},
        {150'000, 40'000, 15'000'000, 5'000'000},
        {kHour / 30, 0, 4 * kHour, kHour},
        {INT64_MAX, 0, kHour << 24, 0},
    };
    for (const auto &c : cases) {
        const ZT_View view = make_view(100, 0, c.zoom);
        int64_t major = -1, minor = -1;
        // Major steps must be at least 100 pixels apart. At zoom 4001 that is 400'100, and with
        // frames of 40'000 the step of 500'000 is passed over, as it is not a whole number of
        // them.
        ZT_ViewRulerSteps(&view, 100, c.frame, &major, &minor);
        EXPECT_EQ(std::pair(major, minor), std::pair(c.major, c.minor)) << c.zoom;
    }
}

TEST(View, CellsCoverWhatShows)
{
    ZT_View view = make_view(100, 1700, 10);
    ZT_ViewSetStart(&view, 695);
    ZT_ViewCell cells[8];
    ASSERT_EQ(ZT_ViewCells(&view, 40, cells), 4);
    const auto fields = [](const ZT_ViewCell &c) {
        return std::tuple(c.index, c.start, c.end, c.sample, c.x);
    };
    // Cell 1 begins 295 before the view's start, and -29.5 pixels rounds down to -30.
    EXPECT_EQ(fields(cells[0]), std::tuple(1, 400, 800, 600, -30));
    // The cell's middle, 1800, lies past the length, so the sample is the middle of what exists,
    // 1600 to 1700.
    EXPECT_EQ(fields(cells[3]), std::tuple(4, 1600, 2000, 1650, 90));
    EXPECT_EQ(ZT_ViewCells(&view, 1, cells), 8);
}

// The sanitizers see any overflow on the way.
TEST(View, ExtremesSaturate)
{
    ZT_View view = make_view(100, INT64_MAX, 1);
    EXPECT_EQ(ZT_ViewTimeToX(&view, INT64_MAX), INT_MAX);
    EXPECT_EQ(ZT_ViewTotalPx(&view), INT_MAX);
    ZT_ViewSetStart(&view, INT64_MAX);
    EXPECT_EQ(ZT_ViewTimeToX(&view, INT64_MIN), INT_MIN);
    EXPECT_EQ(ZT_ViewStartPx(&view), INT_MAX);

    for (const int64_t t : {INT64_MIN, int64_t{1}, INT64_MAX}) {
        for (const int x : {INT_MIN, 1, 3, INT_MAX}) {
            view = make_view(x, INT64_MAX, t);
            ZT_ViewMakeRoom(&view, t);
            ZT_ViewSetZoomLevel(&view, x, x);
            EXPECT_LT(ZT_ViewZoomLevel(&view), ZT_ViewZoomLevels(&view));
            ZT_ViewScrollPx(&view, x);
            ZT_ViewEnsureVisible(&view, t);
            ZT_ViewEdgeScroll(&view, x, INT_MAX);
            ZT_ViewCell cells[4];
            ZT_ViewCells(&view, x, cells);
            EXPECT_GE(ZT_ViewEnd(&view), view.start);
            EXPECT_GE(view.start, 0);
        }
    }
}

TEST(View, OfAnEdit)
{
    for (const auto &[tracks, length] :
         {std::pair("", 0), {"0-4000", 14'000}, {"59000-60000", 90'000}, {"15000-60000", 105'000}})
        EXPECT_EQ(ZT_TimelineViewLength(make_edit(tracks).get()), length);

    const Edit tl = make_edit("0-10 10-20");
    ZT_TimelineTrimClip(tl.get(), 1, 500, 510);
    int64_t source_t = 0;
    EXPECT_EQ(ZT_TimelineClipStart(tl.get(), 1), 10'000);
    EXPECT_EQ(ZT_TimelineLocate(tl.get(), 12'345, &source_t), 1);
    // 12'345 is 2'345 into clip 1, whose source now begins at 500'000.
    EXPECT_EQ(source_t, 502'345);
    EXPECT_EQ(ZT_TimelineLocate(tl.get(), -1), -1);
}

} // namespace
