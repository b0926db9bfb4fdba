/*
 * Drives the editor's main loop one pass at a time and checks when it sleeps, when it works and
 * what reaches the window. The fixture turns on trace logging, so the tests can read from states()
 * what the loop was doing. loop->pass() may sleep until an event comes; the fixture's own pass()
 * sets a timer first, and run_until repeats that until a condition holds.
 */
#include "ui/main_loop.h"

#include "app/app.h"
#include "app/cache_work.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/playback.h"
#include "app/prefs.h"
#include "platform/clock.h"
#include "support/media.h"
#include "ui/main_window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sidewindows/playwindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <gmock/gmock.h>

namespace {

using testing::Contains;
using testing::ElementsAre;

class Loop : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The first look through the cache folder is done, so that an idle editor is idle.
        App_PollCache();
        Prefs_SetString("LogLevel", "trace");
        App_StopLog();
        App_StartLog();
    }

    // As the log names them.
    static std::vector<std::string> states() { return logged("  main loop: "); }

    void finish_cache_work()
    {
        ASSERT_TRUE(run_until([] { return !App_CacheBusy(); }));
    }
};

TEST_F(Loop, AnIdlePassLastsUntilSomethingHappens)
{
    bool rang = false;
    QTimer::singleShot(500, [&] { rang = true; });
    // Qt does not carry out deleteLater() from a bare processEvents() outside exec(), so the loop
    // has to see to it.
    const QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();

    // The window's first repaints take a few; a loop that polls would take dozens.
    int passes = 0;
    for (; !rang; ++passes)
        loop->pass();
    EXPECT_LT(passes, 10);
    EXPECT_THAT(states(), ElementsAre("waiting for events"));
    EXPECT_FALSE(doomed);
}

TEST_F(Loop, WorkThatAQueuedEventLeavesIsNotSleptOn)
{
    for (int i = 0; i < 5; ++i)
        pass();
    // Queued by a queued event, so that no wake-up is left over when Qt delivers it.
    const auto queue = [](auto work) {
        QMetaObject::invokeMethod(main_window(), work, Qt::QueuedConnection);
    };
    bool delivered = false;
    queue([&] { queue([&] { delivered = true; }); });
    QCoreApplication::processEvents();
    ASSERT_FALSE(delivered);

    // If the pass slept in spite of the queued work, this timer would end the sleep after 30
    // seconds and no longer be active.
    QTimer rescue;
    rescue.setSingleShot(true);
    rescue.start(30'000);
    loop->pass();
    EXPECT_TRUE(delivered && rescue.isActive());
}

TEST_F(Loop, TheCacheWaitsForTheUserButNotForRepaints)
{
    add_clips(1);
    const int64_t before = Clock_Ms();
    click_clip(0);
    // The refresh in each round asks for a repaint, which must not restart the wait as the click
    // does. The time is taken before the click, so it can't come out too short.
    ASSERT_TRUE(run_until([] {
        MainWindow_Refresh();
        return std::ranges::count(states(), "cache work") > 0;
    }));
    EXPECT_GE(Clock_Ms() - before, kIdleMs);
}

TEST_F(Loop, ThumbnailsAppearWithoutAnyInput)
{
    add_clips(1);
    const QImage without = find("filmstrip")->grab().toImage();
    finish_cache_work();
    ASSERT_TRUE(run_until([&] { return find("filmstrip")->grab().toImage() != without; }));
    EXPECT_EQ(states().front(), "cache work");
}

TEST_F(Loop, TheFrameAtThePlayheadFollowsThePlayheadAndTheEdit)
{
    const auto shown = [this] {
        pass();
        EXPECT_TRUE(run_until([] { return !App_StillBusy(); }));
        const ZT_Picture &still = App.frame.still;
        return read_stamp(still.pixels.data(), still.width, still.height, still.stride).number;
    };
    add_clips(1);
    MainWindow_SetPlayhead(1000);
    pass();
    EXPECT_FALSE(App_StillBusy()) << "there is no window to show it in";

    choose(MainCommand::ShowPreview);
    // Pictures are numbered at 25 a second, so 1000 gives 25 and 2000 gives 50. Trimming the first
    // 1000 ms moves the playhead's 2000 to 3000 in the file, hence 75.
    EXPECT_EQ(shown(), 25);
    EXPECT_TRUE(PlayWindow_HasPicture());
    MainWindow_SetPlayhead(2000);
    EXPECT_EQ(shown(), 50);
    App_TrimClip(0, 1000, 4000);
    EXPECT_EQ(shown(), 75);
    pass();
    EXPECT_FALSE(App_StillBusy());

    PlayWindow_Close();
    pass();
    // Neither playhead nor edit has changed, yet the reopened window needs its picture.
    choose(MainCommand::ShowPreview);
    EXPECT_TRUE(run_until(PlayWindow_HasPicture));

    App_NewProject();
    pass();
    EXPECT_FALSE(PlayWindow_HasPicture());
}

TEST_F(Loop, ARenderGoesOnWhileFramesAreMade)
{
    add_clips(1);
    choose(MainCommand::ShowPreview);
    pass();
    ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
    ASSERT_TRUE(run_until([] {
        // Asking for a frame in each round keeps the frame work busy, so the loop does not get to
        // wait on the render alone.
        App_StillShow(1000);
        EXPECT_TRUE(App_StillBusy());
        return !App_Rendering();
    }));
    EXPECT_THAT(states(), testing::Not(Contains("rendering")));
    EXPECT_EQ(find<QProgressBar>("gauge")->value(), 100);
    EXPECT_EQ(text_of("status"), "Done: " + dir / "out.mp4");
}

TEST_F(Loop, PlaybackMovesThePlayheadAndSleepsBetweenPictures)
{
    add_clips(1);
    MainWindow_SetPlayhead(2000);
    click(MainCommand::Preview);
    // Two seconds are left to play, so 2000 passes would be one per millisecond. loop->pass() is
    // called directly, as the alarm in pass() would add wake-ups.
    int passes = 0;
    for (; App_Playing(); ++passes)
        loop->pass();
    EXPECT_LT(passes, 2000) << "the loop spins";
    EXPECT_EQ(MainWindow_Playhead(), 4000) << "it ends where playback did";
    EXPECT_TRUE(PlayWindow_HasPicture());
    EXPECT_EQ(button(MainCommand::Preview)->text(), "Preview");
    EXPECT_THAT(states(), ElementsAre("playing"));
}

TEST_F(Loop, APreviewRunGoesFromWindowToWindowUnderTheBusyPointer)
{
    // Nine clips make 36 seconds, enough for a second preview window. The pointer is noted in each
    // round, since the arrow is back by the end.
    add_clips(9);
    ASSERT_EQ(App_PreviewStart(0), 0);
    std::vector<Qt::CursorShape> pointers;
    ASSERT_TRUE(run_until([&] {
        pointers.push_back(main_window()->cursor().shape());
        return App.preview.windows_ready == 2 && !App_Rendering();
    }));
    EXPECT_THAT(states(), Contains("between preview windows"));
    EXPECT_THAT(pointers, Contains(Qt::BusyCursor));
    EXPECT_EQ(main_window()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(text_of("status"), status());
}

} // namespace
