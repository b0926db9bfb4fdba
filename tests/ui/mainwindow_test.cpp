// What the main window shows, and how its timeline area and clip row reach the edit.

#include "app/app.h"
#include "app/edit.h"
#include "app/export.h"
#include "support/media.h"
#include "ui/main_window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/selection.h"
#include "ui/mainwindow/timeline_area.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWindow>

namespace {

using Texts = std::vector<std::string>;

// The values are positions in the list of the main window's line edits, so their order must match
// the order in which findChildren() yields the fields.
enum ClipField { kStarts, kFromFile, kLength, kCrossfade };

// Helpers that read and work the clip row and the timeline area through the real widgets.
class MainWindowView : public MainWindowTest {
protected:
    static QLineEdit *field(ClipField which)
    {
        // The search goes through all descendants, so one more line edit anywhere in the main
        // window could shift these positions, and clip_row() would grow by a text.
        return main_window()->findChildren<QLineEdit *>().at(which);
    }

    // The name, then the fields; a disabled one in parentheses.
    static Texts clip_row()
    {
        Texts texts = {text_of("clip_name")};
        for (const QLineEdit *line : main_window()->findChildren<QLineEdit *>()) {
            const std::string text = line->text().toStdString();
            texts.push_back(line->isEnabled() ? text : "(" + text + ")");
        }
        return texts;
    }

    // Replaces the field's text but doesn't apply it; that takes a Return or Tab from the caller.
    static void type(ClipField which, const char *text)
    {
        field(which)->setFocus();
        field(which)->selectAll();
        QTest::keyClicks(field(which), text);
    }

    // The places are in the widget's own coordinates. The move between press and release is what
    // makes this a drag and not a click.
    static void drag(QWidget *widget, QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

    // The drags are as exact as a pixel and a frame.
    static constexpr double kSlackMs = 100;
};

TEST_F(MainWindowView, TheClipRowShowsTheSelectedClip)
{
    add_clips(2);
    App_AppendFile(0, make_still(dir / "tall.png", {.width = 72, .height = 128}));
    App_SetCrossfade(1, 500, "radial");
    // The App_ calls change the edit behind the window's back, so it has to be refreshed before
    // its texts are read.
    MainWindow_Refresh();
    const Texts nothing = {"No clip selected", "()", "()", "()", "()"};
    EXPECT_EQ(clip_row(), nothing);

    click_clip(0);
    EXPECT_EQ(clip_row(), (Texts{"a.mp4", "0:00", "0:00", "0:04", "()"}));
    click_clip(1);
    // The crossfade of 500 ms pulls the clip forward over the one in front: 4000 - 500 = 3500 ms.
    EXPECT_EQ(clip_row(), (Texts{"a.mp4: radial", "0:03.5", "0:00", "0:04", "0:00.5"}));
    click_clip(2);
    // This clip moved along: 3500 + 4000 = 7500 ms. A still has no place in its file to start
    // from, hence the disabled dash.
    EXPECT_EQ(clip_row(), (Texts{"tall.png: Pillarbox", "0:07.5", "(-)", "0:05", "0:00"}));

    App_RemoveClip(2);
    MainWindow_Refresh();
    EXPECT_EQ(clip_row(), nothing);
    // The new clip gets the index of the removed one, which was selected, and must not inherit the
    // selection.
    App_AppendFile(0, movie());
    EXPECT_EQ(MainWindow_SelectedClip(), -1);
}

TEST_F(MainWindowView, TypedTimesChangeTheClip)
{
    add_clips(2);
    click_clip(1);
    // Each step works on the row the step before it left. The start at 2 s would need 2 + 3 = 5 s
    // of a file of four, so the length shrinks to 2 s. The crossfade then closes the gap in front
    // of the clip: 4 - 1 = 3 s. Text that is no time leaves the row alone.
    const struct {
        ClipField field;
        const char *text;
        Qt::Key key;
        Texts row;
    } steps[] = {
        {kStarts, "1:05.5", Qt::Key_Return, {"a.mp4", "1:05.5", "0:00", "0:04", "0:00"}},
        {kLength, "3", Qt::Key_Tab, {"a.mp4", "1:05.5", "0:00", "0:03", "0:00"}},
        {kFromFile, "2", Qt::Key_Return, {"a.mp4", "1:05.5", "0:02", "0:02", "0:00"}},
        {kCrossfade, "1", Qt::Key_Return, {"a.mp4: Fade", "0:03", "0:02", "0:02", "0:01"}},
        {kStarts, "io []", Qt::Key_Return, {"a.mp4: Fade", "0:03", "0:02", "0:02", "0:01"}},
    };
    for (const auto &step : steps) {
        type(step.field, step.text);
        press(step.key);
        EXPECT_EQ(clip_row(), step.row) << step.text;
    }
    EXPECT_EQ(clip(1).start, 3000);
    EXPECT_EQ(text_of("status"), "io [] isn't a time; write it like 1:05.5");
}

TEST_F(MainWindowView, AFieldHasTheKeyboardOnlyWhileTheUserTypesInIt)
{
    // Gives the line edit that has the focus, or null when another widget or none has it.
    const auto typing = [] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); };
    add_clips(2);
    click_clip(0);
    EXPECT_FALSE(typing());

    // No Return here: the text is still unapplied when the refresh comes, which must not overwrite
    // it.
    type(kLength, "2");
    MainWindow_Refresh();
    EXPECT_EQ(field(kLength)->text(), "2");
    // The click goes to the window and not straight to the lanes, so that the focus moves too.
    // 6000 ms lies in the second clip, which runs from 4000 to 8000.
    QTest::mouseClick(main_window()->windowHandle(), Qt::LeftButton, {},
                      find("lanes")->mapTo(main_window(), lanes_point(0, 6000)));
    EXPECT_FALSE(typing());
    EXPECT_EQ(selected_index(), 1);
    // Had the leftover 2 been applied to the newly selected clip, the edit would last 4000 + 2000
    // = 6000 ms.
    EXPECT_EQ(ZT_TimelineDuration(&App.timeline), 8000);

    type(kLength, "2");
    press(Qt::Key_Return);
    EXPECT_FALSE(typing());
}

TEST_F(MainWindowView, DragsInTheLanesChangeTheEditAndTheSelectionFollows)
{
    add_clips(2);
    QWidget *lanes = find("lanes");
    // Two pixels inside the second clip's end is near enough to take hold of that end. Pulled back
    // to 7000, the clip keeps 7000 - 4000 = 3000 ms.
    drag(lanes, lanes_point(0, 8000) - QPoint(2, 0), lanes_point(0, 7000));
    EXPECT_NEAR(clip(1).out, 3000, kSlackMs);
    EXPECT_TRUE(main_window()->windowTitle().endsWith("*"));

    // The bottom of the lanes lies below the only track's row, so a clip let go there gets a new
    // track. Held at 2000 and dropped at 4000, it starts at 0 + 2000.
    const QPoint below_the_rows(lanes_point(0, 4000).x(), lanes->height() - 2);
    drag(lanes, lanes_point(0, 2000), below_the_rows);
    // The dragged clip had index 0. On track 1 it comes after the clip left on track 0, and the
    // selection has to follow it to index 1.
    EXPECT_EQ(std::pair(selected_index(), SelectedTrack), std::pair(1, 1));
    EXPECT_EQ(clip(1).track, 1);
    EXPECT_NEAR(clip(1).start, 2000, kSlackMs);

    const QPoint on_clip = lanes->mapTo(main_window(), lanes_point(0, 1000));
    QTest::mouseDClick(main_window()->windowHandle(), Qt::LeftButton, {}, on_clip);
    EXPECT_EQ(selected_index(), 0);
    // The double click also opens the clip window. It is a window of its own, so it is looked up
    // by title, and a hidden one doesn't count.
    EXPECT_TRUE(std::ranges::any_of(QApplication::topLevelWindows(), [](const QWindow *window) {
        return window->isVisible() && window->title() == ZT_Str(Msg::ClipTitle);
    }));
}

TEST_F(MainWindowView, TheRulerMovesThePlayheadAndTheRange)
{
    add_clips(2);
    QWidget *ruler = find("ruler");
    // The ruler has to share its columns with the lanes, since x is taken from a place in the
    // lanes.
    const auto at = [&](int64_t ms, int y) { return QPoint(lanes_point(0, ms).x(), y); };
    drag(ruler, at(1000, 1), at(5500, 1));
    EXPECT_NEAR(MainWindow_Playhead(), 5500, kSlackMs);
    // At 25 frames a second, 500 ms are 12.5 frames. With the slack the count can be from 10 to
    // 15, so only its first digit is checked.
    EXPECT_TRUE(text_of("playhead").starts_with("0:05:1")) << text_of("playhead");

    // Adding the clips marked the edit as changed. That is cleared, so that the star at the end
    // can only come from the range.
    App.modified = false;
    MainWindow_Refresh();
    // The ruler's lower edge takes hold of the range's flags, its upper edge of the playhead. With
    // no range set, the flags are dragged from the ends of the edit, 0 and 8000.
    const int flags = ruler->height() - 3;
    drag(ruler, at(0, flags), at(2000, flags));
    drag(ruler, at(8000, flags), at(6000, flags));
    EXPECT_NEAR(App.timeline.range_start, 2000, kSlackMs);
    EXPECT_NEAR(App.timeline.range_end, 6000, kSlackMs);
    EXPECT_TRUE(main_window()->windowTitle().endsWith("*"));
}

TEST_F(MainWindowView, TheSliderZoomsAroundThePlayheadAndTheScrollerFollows)
{
    auto *zoom = find<QSlider>("zoom");
    auto *scroller = find<QScrollBar>("scroller");
    EXPECT_FALSE(zoom->isEnabled() || scroller->isEnabled());
    add_clips(2);
    EXPECT_EQ(std::pair(zoom->value(), scroller->maximum()), std::pair(0, 0));

    MainWindow_SetPlayhead(6000);
    // Noted before the zoom: the playhead's time must stay in the same column, give or take a
    // pixel.
    const int column = lanes_point(0, 6000).x();
    QTest::keyClick(zoom, Qt::Key_End);
    // The two scales run against each other: the slider's value 0 shows the whole edit, and its
    // far end is level 0.
    EXPECT_EQ(ZT_ViewZoomLevel(&TB.view), 0);
    EXPECT_NEAR(lanes_point(0, 6000).x(), column, 1);
    EXPECT_EQ(scroller->value(), ZT_ViewStartPx(&TB.view));

    // A refresh sets both controls, which must not move the view in turn.
    const ZT_View zoomed = TB.view;
    MainWindow_Refresh();
    EXPECT_EQ(std::pair(TB.view.start, TB.view.zoom), std::pair(zoomed.start, zoomed.zoom));

    // A click beside the handle turns one page, so the view now starts where it ended before.
    QTest::mouseClick(scroller, Qt::LeftButton, {}, {scroller->width() * 3 / 4, 4});
    EXPECT_NEAR(TB.view.start, ZT_ViewEnd(&zoomed), zoomed.zoom);

    // The playhead is now outside the view, which has to go back to it and take the scroller
    // along.
    MainWindow_SetPlayhead(0);
    EXPECT_EQ(scroller->value(), 0);
    main_window()->resize(main_window()->size() + QSize(100, 0));
    // The new size reaches the view only through the event loop, so the test runs it until the
    // page has grown.
    ASSERT_TRUE(run_until([&] { return scroller->pageStep() == zoomed.width + 100; }));
}

TEST_F(MainWindowView, NamesAreShownAsTheyAreAndWidenNothing)
{
    const QSize smallest = main_window()->minimumSizeHint();
    // These characters mean something to rich text, menu labels, format strings and Qt's window
    // titles. The 150 letters would widen a label that asks for room for its whole text.
    const std::string name = "<b>a & %s [*] " + std::string(150, 'w');
    App_AddFile(movie(name + ".mp4"));
    App_SaveProject(dir / name);
    MainWindow_Refresh();
    click_clip(0);
    pass();
    EXPECT_EQ(text_of("clip_name"), name + ".mp4");
    // The platform window has the title as shown, after Qt has dealt with the [*] placeholder;
    // windowTitle() would give the text before that.
    EXPECT_EQ(main_window()->windowHandle()->title().toStdString(), "Zeltovar - " + name);
    EXPECT_EQ(main_window()->minimumSizeHint(), smallest);
}

TEST_F(MainWindowView, TheGaugeShowsWholePercents)
{
    using enum ZT_JobState;
    // Percents are cut, not rounded: 999 of 2000 is 49.95 and shows 49. A total of 0 must not be
    // divided by, and 3000 of 2000 stops at 100. Once the job has ended its state alone decides:
    // Done is full even at 0 of 0, Failed empty even at 2000 of 2000.
    for (const auto &[progress, percent] :
         {std::pair<ZT_JobProgress, int>{{Running, 999, 2000}, 49},
          {{Running, 5, 0}, 0},
          {{Running, 3000, 2000}, 100},
          {{Running, 0, 2000}, 0},
          {{Done, 0, 0}, 100},
          {{Failed, 2000, 2000}, 0},
          {{Cancelled, 1000, 2000}, 0}}) {
        MainWindow_SetProgress(&progress);
        EXPECT_EQ(find<QProgressBar>("gauge")->value(), percent);
    }
}

TEST_F(MainWindowView, TheGaugeIsFullOnlyAfterAnExportOfThisEditThatWorked)
{
    const auto *gauge = find<QProgressBar>("gauge");
    // Starts an export, does something while it runs, waits for its end and returns the gauge's
    // value. It uses EXPECT because ASSERT can't be used in a function that returns a value.
    const auto exported = [&](const std::string &name, const std::function<void()> &meanwhile) {
        EXPECT_EQ(App_Export(dir / name, ZT_JobQuality::Full), 0);
        meanwhile();
        EXPECT_TRUE(run_until([] { return !App_Rendering(); }));
        return gauge->value();
    };
    add_clips(1);
    // A folder put in the film's place fails the export only at its end, when all is written.
    EXPECT_EQ(exported("out.mp4", [&] { write_file(dir / "out.mp4/kept", ""); }), 0);
    EXPECT_TRUE(text_of("status").starts_with("Render failed: ")) << text_of("status");

    EXPECT_EQ(exported("film.mp4", [] {}), 100);
    App_NewProject();
    MainWindow_Refresh();
    EXPECT_EQ(gauge->value(), 0);
    // A script still learns how the render ended.
    EXPECT_EQ(App_PollRender().state, ZT_JobState::Done);

    // An export refused before it starts says nothing of the film before it.
    add_clips(1);
    // Fills the gauge again, so that the 0 below can only come from the refused export.
    EXPECT_EQ(exported("again.mp4", [] {}), 100);
    EXPECT_EQ(App_Export(dir / "bad\nname.mp4", ZT_JobQuality::Full), -1);
    MainWindow_Refresh();
    EXPECT_EQ(gauge->value(), 0);
}

} // namespace
