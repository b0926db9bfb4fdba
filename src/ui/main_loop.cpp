#include "ui/main_loop.h"

#include "app/app.h"
#include "app/cache_work.h"
#include "app/export.h"
#include "app/playback.h"
#include "model/log.h"
#include "platform/clock.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/port/arexx.h"
#include "ui/sidewindows/playwindow.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kNoSleep{0};
constexpr milliseconds kTick{20};
constexpr milliseconds kPreviewSleep{100};
constexpr milliseconds kUntilEvent = milliseconds::max();

constexpr int64_t kPlayTimeEveryUs = 250'000;
// A stream of events must not starve the work.
constexpr int kLongestEventsMs = 10;

bool is_user_input(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::Drop:
        return true;
    case QEvent::MouseMove: // a drag, but not a pointer that only passes by
        return static_cast<const QMouseEvent *>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

milliseconds render()
{
    const ZT_JobProgress progress = App_PollRender();
    MainWindow_SetProgress(&progress);
    if (!App_Rendering())
        MainWindow_Refresh();
    return kNoSleep;
}

milliseconds make_frame()
{
    const ZT_Picture *picture = App_PollStill();
    if (picture && PlayWindow_IsOpen()) {
        PlayWindow_Show(picture);
        PlayWindow_SetText(App_StillTimeText());
    }
    return App_Rendering() ? render() : kNoSleep;
}

milliseconds work_on_cache()
{
    if (App_PollCache())
        MainWindow_Refresh();
    return kNoSleep;
}

void load_wanted_pictures()
{
    if (!App_ThumbsWanted())
        return;
    if (App_LoadThumbs() > 0)
        MainWindow_ThumbsLoaded();
    if (App_LoadWaves() > 0)
        MainWindow_WavesLoaded();
}

void wind_up_playback(bool playhead_moved)
{
    // It has followed only now and then, and a cut made next must fall on the picture in view.
    if (!playhead_moved)
        MainWindow_SetPlayhead(App.play_stopped_at);
    if (!PlayWindow_HasPicture())
        PlayWindow_SetMessage(App.status);
}

} // namespace

MainLoop::MainLoop()
{
    alarm_.setSingleShot(true);
    alarm_.setTimerType(Qt::PreciseTimer);
    qApp->installEventFilter(this);
}

void MainLoop::pass()
{
    const Sleep sleep = choose_state().step(*this);
    MainWindow_SetWorking(App_Rendering());

    const int64_t playhead_before_input = MainWindow_Playhead();
    handle_events(sleep);
    load_wanted_pictures();
    ARexx_Handle();
    // The pass that ends the program still answers every command that has come.
    while (App.quit && ARexx_Waiting())
        ARexx_Handle();

    if (std::exchange(was_playing_, App_Playing()) && !App_Playing())
        wind_up_playback(MainWindow_Playhead() != playhead_before_input);
    keep_frame_at_playhead();
}

const MainLoop::State &MainLoop::choose_state()
{
    // The most urgent first.
    static constexpr State kStates[] = {
        {"playing", [](auto &) { return App_Playing(); }, [](auto &loop) { return loop.play(); }},
        {"frame at the playhead", [](auto &) { return App_StillBusy(); },
         [](auto &) { return make_frame(); }},
        {"rendering", [](auto &) { return App_Rendering(); }, [](auto &) { return render(); }},
        {"between preview windows", [](auto &) { return App_PreviewWaiting(); },
         [](auto &loop) { return loop.wait_for_preview_window(); }},
        {"cache work", [](auto &loop) { return loop.may_work_on_cache(); },
         [](auto &) { return work_on_cache(); }},
        {"cache waiting for the user to pause", [](auto &) { return App_CacheBusy(); },
         [](auto &) { return kTick; }},
        {"waiting for events", [](auto &) { return true; }, [](auto &) { return kUntilEvent; }},
    };
    const State &state =
        *std::ranges::find_if(kStates, [this](const State &row) { return row.applies(*this); });
    if (state.name != last_)
        trace_branch(state.name);
    return state;
}

void MainLoop::trace_branch(const char *name)
{
    ZT_Log(ZT_LogLevel::Trace, "app", "  main loop: %s", name);
    last_ = name;
}

bool MainLoop::may_work_on_cache() const
{
    return App_CacheBusy() && (!last_input_ || Clock_Ms() - *last_input_ >= kIdleMs);
}

MainLoop::Sleep MainLoop::play()
{
    int hint = 0;
    if (const ZT_Picture *picture = App_PollPlay(&hint))
        PlayWindow_Show(picture);
    if (!App_Playing()) {
        ZT_Log(ZT_LogLevel::Trace, "app", "  playing ended");
        MainWindow_Refresh();
        return kNoSleep;
    }
    if (const int64_t now = ZT_BackendClockUs(); now - last_ui_ >= kPlayTimeEveryUs) {
        last_ui_ = now;
        PlayWindow_SetText(App_PlayTimeText());
        MainWindow_SetPlayhead(App_PlayPosition());
    }
    // The sound needs feeding every tick, however far off the next picture is.
    return std::min(Sleep(hint), kTick);
}

MainLoop::Sleep MainLoop::wait_for_preview_window()
{
    const bool was_previewing = App_Previewing();
    App_PollPreview();
    if (App_Rendering() || App_Previewing() != was_previewing) {
        MainWindow_Refresh();
        return kNoSleep;
    }
    if (may_work_on_cache())
        return work_on_cache();
    return App_CacheBusy() ? kTick : kPreviewSleep;
}

void MainLoop::handle_events(Sleep longest)
{
    if (longest > kNoSleep && !App.quit && !ARexx_Waiting() && !App_ThumbsWanted()) {
        if (longest != kUntilEvent)
            alarm_.start(longest);
        sleeping_ = true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sleeping_ = false;
        alarm_.stop();
    }
    // This form goes on while events lead to more, as a connection to the port does to a command.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kLongestEventsMs);
    // Outside its own loop Qt carries deleteLater() out only when asked to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool MainLoop::eventFilter(QObject *, QEvent *event)
{
    if (is_user_input(event))
        last_input_ = Clock_Ms();
    // Qt may deliver what is queued and then block all the same, although that has left work for
    // the loop: a repaint misses a thumbnail, a dropped file needs its proxy.
    if (sleeping_)
        QAbstractEventDispatcher::instance()->wakeUp();
    return false;
}

void MainLoop::keep_frame_at_playhead()
{
    const bool empty = ZT_TimelineDuration(&App.timeline) == 0;
    if (empty && !App_Playing() && PlayWindow_HasPicture())
        PlayWindow_Clear();
    if (!App_Playing() && !PlayWindow_IsOpen()) {
        shown_at_ = -1;
        return;
    }
    const bool stale = MainWindow_Playhead() != shown_at_ || App.edit_gen != shown_gen_;
    shown_at_ = MainWindow_Playhead();
    shown_gen_ = App.edit_gen;
    if (stale && !App_Playing() && !empty)
        App_StillShow(shown_at_);
}
