/*
 * Drives the ruler, the film strip and the lanes with mouse events and checks what they report.
 * Reports are gathered as text, and heard() hands over those since its last call, so a call whose
 * result is dropped just clears them. Trims, moves and ranges are reported without changing the
 * edit, so repeated drags start from the same clips until the test itself applies a change.
 * Negative columns lie on the names.
 */
#include "ui/timeline_rig.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gmock/gmock.h>

#include <functional>

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// An upper limit for waits that end as soon as their condition holds, unlike the fixed wait below.
constexpr int kPatienceMs = 60'000;
constexpr int kSeveralScrollStepsMs = 150;

class TimelineInput : public TimelineWidgets {
protected:
    int flag_y() const { return ruler->height() - kFlagRows; }

    // Takes clip 0 by its body and leaves it hanging over the gap behind it.
    void lift_clip()
    {
        // Held 500 ms into the clip. The pointer's time goes down to a frame before that is taken
        // off: 1900 becomes 1880, so the clip hangs at 1380.
        press(lanes, {150, y_of(0)});
        move({190, y_of(0)});
        heard();
    }
};

TEST_F(TimelineInput, EachWidgetDragsThePlayheadByFrames)
{
    const std::pair<QWidget *, int> places[] = {
        {ruler, 3}, {film, 30}, {lanes, y_of(1)}, {lanes, kLanesHeight - 5}};
    for (const auto &[widget, y] : places) {
        press(widget, {402, y});
        move({403, y});
        move({410, y});
        move({-30, y});
        release();
        // Column 403 is in the same frame as 402 and reports nothing new; 410 is 4100 ms, which
        // goes down to 4080.
        EXPECT_THAT(heard(),
                    ElementsAre("playhead 4000", "playhead 4080", "playhead 0", "playhead done 0"));
    }
    tb.frame = 0;
    click(film, {403, 30});
    EXPECT_EQ(tb.playhead, 4'030'000);
}

TEST_F(TimelineInput, DragsBothFlagsButOnlyAtTheRulersBottom)
{
    // With no range set the flags stand at the edit's ends, 0 and 6000.
    drag(ruler, {5, flag_y()}, {101, flag_y()});
    EXPECT_THAT(heard(), ElementsAre("range 1000 6000", "range done 1000 6000"));
    ZT_TimelineSetRange(tl, 1000, 6000);
    drag(ruler, {595, flag_y()}, {402, 200});
    EXPECT_THAT(heard(), ElementsAre("range 1000 4000", "range done 1000 4000"));
    EXPECT_EQ(tb.playhead, 0);

    // Column 104 would hit the start flag, but one row higher the ruler moves the playhead.
    click(ruler, {104, flag_y() - 1});
    EXPECT_THAT(heard(), ElementsAre("playhead 1040", "playhead done 1040"));
}

TEST_F(TimelineInput, TheRightButtonEndsAFlagDragWhereItIs)
{
    press(ruler, {5, flag_y()});
    move({100, flag_y()});
    // The flag keeps what it has reached, and the move and releases that follow report nothing
    // more.
    press(ruler, {100, flag_y()}, Qt::RightButton);
    release(Qt::RightButton);
    move({200, flag_y()});
    release();
    EXPECT_THAT(heard(), ElementsAre("range 1000 6000", "range done 1000 6000"));
}

TEST_F(TimelineInput, IgnoresNameColumnsAndAnEmptyEdit)
{
    click(ruler, {-1, 3});
    click(film, {-1, 30});
    ZT_TimelineInit(tl);
    refresh();
    for (QWidget *widget : std::initializer_list<QWidget *>{ruler, film, lanes})
        drag(widget, {50, 10}, {90, 10});
    EXPECT_THAT(heard(), IsEmpty());
}

TEST_F(TimelineInput, ClicksSelectAndChangeNothing)
{
    // Three pixels are too few to count as a drag.
    drag(lanes, {150, y_of(0)}, {153, y_of(0) - 3});
    click(lanes, {-10, y_of(2)});
    click(lanes, {-10, kLanesHeight - 5});
    // The edges are several frames wide.
    click(lanes, {303, y_of(1)});
    ZT_ViewZoomToFit(&tb.view);
    click(lanes, {253, y_of(0)});
    EXPECT_THAT(heard(),
                ElementsAre("select 0 0", "select 0 2", "select 0 -1", "select 2 1", "select 1 0"));
    EXPECT_EQ(lanes->selected_clip(), 1);
    EXPECT_EQ(lanes->selected_track(), 0);
}

TEST_F(TimelineInput, AnEdgeThatIsOnlyHeldDoesNotScroll)
{
    // Puts the start of clip 0 at column 10, near the border where drags scroll.
    ZT_ViewSetStart(&tb.view, 900'000);
    press(lanes, {11, y_of(0)});
    QTest::qWait(kSeveralScrollStepsMs);
    release();
    EXPECT_THAT(heard(), ElementsAre("select 0 0"));
}

TEST_F(TimelineInput, ADoubleClickOpensOnlyABody)
{
    double_click(lanes, {250, y_of(1)});
    EXPECT_THAT(heard(), ElementsAre("select 2 1", "open 2 1"));
    // Column 298 is an edge, where the second press counts as another plain one: two selects here
    // and two from the clicks.
    double_click(lanes, {298, y_of(1)});
    click(lanes, {250, y_of(1)});
    click(lanes, {250, y_of(1)});
    EXPECT_THAT(heard(), AllOf(testing::SizeIs(4), Each("select 2 1")));
}

TEST_F(TimelineInput, TrimsEitherEndAlsoWhenTakenAFewPixelsInside)
{
    drag(lanes, {101, y_of(0)}, {150, y_of(0)});
    drag(lanes, {106, y_of(0)}, {150, y_of(0)});
    drag(lanes, {298, y_of(0)}, {350, y_of(2)});
    EXPECT_THAT(heard(), ElementsAre("select 0 0", "trim 0 2480 4000", "select 0 0",
                                     "trim 0 2440 4000", "select 0 0", "trim 0 2000 4520"));
}

TEST_F(TimelineInput, ThePointerShowsWhetherAPressWouldTrimOrMove)
{
    const auto shape = [&] {
        // Without WA_SetCursor the widget has no pointer of its own, and cursor() would give an
        // inherited one; BitmapCursor stands for that case.
        return lanes->testAttribute(Qt::WA_SetCursor) ? lanes->cursor().shape() : Qt::BitmapCursor;
    };
    constexpr Qt::CursorShape kTrim = Qt::SizeHorCursor, kMove = Qt::SizeAllCursor,
                              kWindows = Qt::BitmapCursor;
    const std::pair<QPoint, Qt::CursorShape> places[] = {
        {{100, y_of(0)}, kTrim},   {{106, y_of(0)}, kTrim}, {{107, y_of(0)}, kMove},
        {{299, y_of(0)}, kTrim},   {{305, y_of(0)}, kTrim}, {{400, y_of(0)}, kWindows},
        {{-5, y_of(0)}, kWindows}, {{250, y_of(1)}, kMove},
    };
    for (const auto &[at, expected] : places) {
        hover(lanes, at);
        EXPECT_EQ(shape(), expected) << at.x() << ", " << at.y();
    }

    // A drag keeps its pointer wherever it goes, and the end shows what lies there.
    press(lanes, {105, y_of(0)});
    move({400, y_of(0)});
    EXPECT_EQ(shape(), kTrim);
    move({250, y_of(0)});
    release();
    EXPECT_EQ(shape(), kMove);
    press(lanes, {200, y_of(0)});
    move({400, y_of(1)});
    EXPECT_EQ(shape(), kMove);
    release();
    EXPECT_EQ(shape(), kWindows);

    // Asked for beforehand, as the emptied edit has no track 0 left.
    const int y = y_of(0);
    ZT_TimelineInit(tl);
    refresh();
    move({150, y});
    EXPECT_EQ(shape(), kWindows);
}

TEST_F(TimelineInput, MovesWithSnappingToWhereTheClipFits)
{
    // Held 500 ms in, the clip would start at 3060 and snaps to clip 0's end at 3000. In the next
    // drag it would start at 940 and end at 1940, and that end snaps to clip 2 at 2000.
    drag(lanes, {550, y_of(0)}, {356, y_of(0)});
    EXPECT_THAT(heard(), ElementsAre("select 1 0", "move 1 0 3000"));
    drag(lanes, {550, y_of(0)}, {146, y_of(1)});
    EXPECT_THAT(heard(), ElementsAre("select 1 0", "move 1 1 1000"));
    drag(lanes, {550, y_of(0)}, {400, kLanesHeight - 5});
    EXPECT_THAT(heard(), ElementsAre("select 1 0", "move 1 -1 3500"));
    // Neither the audio track nor the space above the rows takes clip 1, so the select is the one
    // report.
    drag(lanes, {550, y_of(0)}, {400, y_of(2)});
    drag(lanes, {550, y_of(0)}, {400, -20});
    EXPECT_THAT(heard(), ElementsAre("select 1 0", "select 1 0"));
}

TEST_F(TimelineInput, AnInterruptedDragLeavesNoTrace)
{
    const std::pair<const char *, std::function<void()>> interruptions[] = {
        {"right button",
         [&] {
             press(lanes, {190, y_of(0)}, Qt::RightButton);
             release(Qt::RightButton);
         }},
        {"lost focus", [&] { lanes->clearFocus(); }},
        {"lost release",
         [&] {
             // A move with no button down is what a widget sees when the release went elsewhere.
             QMouseEvent event(QEvent::MouseMove, {9, 9}, {9, 9}, Qt::NoButton, Qt::NoButton, {});
             QApplication::sendEvent(lanes, &event);
         }},
    };
    // Selected beforehand, so that the press itself changes nothing in the picture.
    lanes->set_selection(0, 0);
    const QImage before = content_of(lanes);
    for (const auto &[what, interrupt] : interruptions) {
        // An in edge, a body and an out edge, so trims and moves are both interrupted.
        for (const int x : {101, 150, 298}) {
            press(lanes, {x, y_of(0)});
            move({190, y_of(0)});
            EXPECT_NE(content_of(lanes), before);
            interrupt();
            move({220, y_of(0)});
            EXPECT_EQ(content_of(lanes), before) << what << " from " << x;
            release();
            EXPECT_THAT(heard(), ElementsAre("select 0 0")) << what << " from " << x;
        }
    }
}

TEST_F(TimelineInput, ScrollsAtTheEdgeIntoRoomThatARefreshKeeps)
{
    const int64_t length = tb.view.length;
    press(lanes, {500 + 10, y_of(0)});
    heard();
    move({kViewWidth + 200, y_of(0)});
    // A start beyond the old length shows that scrolling has made new room.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tb.view.start > length; }, kPatienceMs));
    move({410, y_of(0)});
    EXPECT_THAT(heard(), AllOf(testing::Not(IsEmpty()), Each("view")));

    const int64_t start = tb.view.start;
    refresh();
    EXPECT_EQ(tb.view.start, start);

    move({5, y_of(0)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tb.view.start < start; }, kPatienceMs));
    move({410, y_of(0)});
    heard();
    release();
    // Column 410 is 4100 ms into the view. That time goes down to a frame before the 100 ms
    // between the clip's start and the pointer are taken off.
    const int64_t frame_ms = (tb.view.start / kUsPerMs + 4100) / 40 * 40;
    EXPECT_THAT(heard(), ElementsAre("move 1 0 " + std::to_string(frame_ms - 100)));
    // The move was reported but not applied, so the extra room goes once the drag is over.
    refresh();
    EXPECT_EQ(tb.view.length, length);
}

TEST_F(TimelineInput, ADragOutlastsChangesToOtherClips)
{
    lift_clip();
    // Clip 0 is untouched by this, so the drag goes on and lands where lift_clip left it.
    ZT_TimelineRemoveTrack(tl, 2);
    refresh();
    release();
    EXPECT_THAT(heard(), ElementsAre("move 0 0 1380"));
}

TEST_F(TimelineInput, ADragNeverPassesToAnotherClip)
{
    const auto edit = std::make_unique<ZT_Timeline>(*tl);
    const std::function<void()> changes[] = {
        [&] { ZT_TimelineRemoveClip(tl, 0); },
        [&] { ZT_TimelineAddClip(tl, 0, kMovie, 0, 500, 0); },
        [&] { ZT_TimelineSplit(tl, 0, 2000); },
        [&] { tl->sources[kMovie].path = "/another/project.mp4"; },
        [&] { ZT_TimelineInit(tl); },
    };
    enum class Next { Refresh, Move, Release };
    for (const auto &change : changes) {
        // The step that first meets the changed edit. The drawing before it has to cope with the
        // outdated drag as well.
        for (const Next next : {Next::Refresh, Next::Move, Next::Release}) {
            *tl = *edit;
            refresh();
            // The round before may have emptied the edit and so changed the zoom, while lift_clip
            // counts on columns of kZoom.
            ZT_ViewSetZoom(&tb.view, kZoom, 0);
            lift_clip();
            change();
            content_of(lanes);
            if (next == Next::Refresh)
                refresh();
            if (next != Next::Release)
                move({200, 40});
            release();
            // Each also holds for an empty list: a change of view is allowed, a move or select is
            // not.
            EXPECT_THAT(heard(), Each("view"));
            // A dropped drag must also give up the room it kept open for scrolling.
            EXPECT_FALSE(tb.keep_length);
        }
    }
}

TEST_F(TimelineInput, NamesTheTrackUnderAPoint)
{
    EXPECT_EQ(lanes->track_at({5, y_of(2)}), 2);
    EXPECT_EQ(lanes->track_at({400, row(0, RowType::Sound).y + 5}), 0);
    // The widget's last row is still inside, below the tracks; one further is outside.
    EXPECT_EQ(lanes->track_at({400, kLanesHeight - 1}), LanesClass::kNoTrack);
    EXPECT_EQ(lanes->track_at({400, kLanesHeight}), LanesClass::kOutside);
}

TEST_F(TimelineInput, ResizingTheWindowResizesTheView)
{
    window->resize(kInset + 500, window->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tb.view.width == 500; }, kPatienceMs));
    EXPECT_THAT(heard(), ElementsAre("view"));
}

} // namespace
