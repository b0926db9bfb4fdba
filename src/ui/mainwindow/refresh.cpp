// Showing the application's state in the main window.

#include "app/app.h"
#include "model/log.h"
#include "model/path.h"
#include "platform/clock.h"
#include "ui/common/fields.h"
#include "ui/common/text.h"
#include "ui/mainwindow/clip_row.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/menus.h"
#include "ui/mainwindow/selection.h"
#include "ui/mainwindow/timeline_area.h"
#include "ui/mainwindow/toolbar.h"
#include "ui/mainwindow/window.h"
#include "ui/sidewindows/clipwindow.h"
#include "ui/sidewindows/projectwindow.h"

#include <QProgressBar>

#include <algorithm>

namespace {

constexpr long kSlowRefreshMs = 200;
constexpr int kWholePercent = 100;

long ms_taken(const auto &work)
{
    const int64_t began = Clock_Ms();
    work();
    return static_cast<long>(Clock_Ms() - began);
}

void update_title(MainWindow *window)
{
    QString title = ui_text(Msg::MainTitle, project_name(), App.modified ? " *" : "");
    // Qt takes a single "[*]" for the place of its own mark for changes.
    window->setWindowTitle(title.replace("[*]", "[*][*]"));
}

// A full gauge lasts only while both counters stand where MainWindow_SetProgress() noted them.
// Once either has moved on, the next refresh puts the gauge back to 0.
bool still_news(const GaugeEnd &end)
{
    return end.worked && end.asked == App.render.asked && end.edits_begun == App.edits_begun;
}

// A render that failed or was cancelled has made nothing, however far it had come.
int percent_done(const MainWindow *window, const ZT_JobProgress *progress)
{
    if (progress->state == ZT_JobState::Done)
        return still_news(window->gauge_end) ? kWholePercent : 0;
    // A total of 0 would otherwise be divided by below.
    if (progress->state != ZT_JobState::Running || progress->total <= 0)
        return 0;
    // Multiplying first keeps the fraction: 45 of 180 gives 4500 / 180 = 25, where 45 / 180 would
    // already be 0.
    return static_cast<int>(
        std::clamp<int64_t>(progress->done * kWholePercent / progress->total, 0, kWholePercent));
}

// The part that a full refresh shares with a mere change of selection. It leaves out handing the
// edit to the ruler, film strip and lanes again.
void refresh_the_rest(MainWindow *window)
{
    window->timeline->sync_controls();
    window->gauge->setValue(percent_done(window, &App.render.progress));
    Toolbar_Apply(window->toolbar);
    window->status->show_text(App.status);
    update_title(window);
    sync_menus(window->menuBar());
    ClipWindow_Refresh();
    ProjectWindow_Refresh();
}

} // namespace

std::string project_name()
{
    return App.project_path.empty() ? ZT_Str(Msg::Untitled) : ZT_PathFile(App.project_path.c_str());
}

// Needs an open window, unlike the MainWindow_ functions, since main_window() is not checked here.
void show_selection()
{
    main_window()->clip_row->update_clip_fields(MainWindow_SelectedClip());
    refresh_the_rest(main_window());
}

void MainWindow_Refresh()
{
    MainWindow *window = main_window();
    if (!window)
        return;
    // This comes before the steps below because refresh_lanes() passes SelectedTrack on. The clip
    // needs no such step: its index is looked up from its id each time.
    if (!selected_track())
        SelectedTrack = kNoSelection;

    const long fields = ms_taken([&] { window->clip_row->update_clip_fields(selected_index()); });
    // The ruler's step also gives the edit to TB, which the later steps rely on, so it stays ahead
    // of them.
    const long ruler = ms_taken([&] { window->timeline->refresh_ruler(); });
    const long filmstrip = ms_taken([&] { window->timeline->refresh_filmstrip(); });
    const long tracks = ms_taken([&] { window->timeline->refresh_lanes(); });
    const long rest = ms_taken([&] { refresh_the_rest(window); });

    const long total = fields + ruler + filmstrip + tracks + rest;
    ZT_Log(total >= kSlowRefreshMs ? ZT_LogLevel::Info : ZT_LogLevel::Debug, "gui",
           "refresh %ld ms: fields %ld, ruler %ld, film strip %ld, tracks %ld, the rest %ld", total,
           fields, ruler, filmstrip, tracks, rest);
}

void MainWindow_SetWorking(bool working)
{
    MainWindow *window = main_window();
    // Calls are not counted: a single false ends the busy state after any number of trues.
    if (!window || window->working == working)
        return;
    window->working = working;
    if (working)
        window->setCursor(Qt::BusyCursor);
    else
        window->unsetCursor();
    ClipWindow_SetWorking(working);
    ProjectWindow_SetWorking(working);
}

void MainWindow_SetProgress(const ZT_JobProgress *progress)
{
    MainWindow *window = main_window();
    if (!window)
        return;
    using enum ZT_JobState;
    const ZT_JobState state = progress->state;
    // The end is noted before the gauge is set, because percent_done() compares these very
    // counters; with older ones a render just done would show 0.
    if (state == Done || state == Failed || state == Cancelled)
        window->gauge_end = {
            .worked = state == Done, .asked = App.render.asked, .edits_begun = App.edits_begun};
    window->gauge->setValue(percent_done(window, progress));
}

void MainWindow_ThumbsLoaded()
{
    if (main_window())
        main_window()->timeline->redraw_filmstrip();
}

void MainWindow_WavesLoaded()
{
    if (main_window())
        main_window()->timeline->redraw_lanes();
}

int64_t MainWindow_Playhead()
{
    // TB counts in microseconds, and the division drops the rest: 1999 reads as 1 ms.
    return TB.playhead / kUsPerMs;
}

void MainWindow_SetPlayhead(int64_t ms)
{
    if (!main_window())
        return;
    Timebase_SetPlayhead(&TB, ms * kUsPerMs);
    // Reads the playhead back from TB, so it has to follow the call that sets it.
    ZT_ViewEnsureVisible(&TB.view, TB.playhead);
    main_window()->timeline->follow_timebase();
}

int MainWindow_SelectedClip()
{
    // The index holds only until clips are inserted or removed, so ask again after an edit.
    return selected_index();
}
