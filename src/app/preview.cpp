// The preview run: the edit in windows of ten seconds, rendered just ahead of an outside player.
#include "app/app.h"
#include "app/export.h"
#include "app/jobs.h"
#include "app/prefs.h"
#include "app/rendering.h"
#include "app/status.h"
#include "app/targets.h"
#include "model/arithmetic.h"
#include "model/log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr const char *kPlaylist = "T:zeltovar-preview.m3u";
// Both the length of each file and the pace at which App_PollPreview takes the player to move on.
constexpr int64_t kWindowMs = 10'000;
// Around the window that the player is taken to be playing.
constexpr int kWindowsAhead = 2;
// Spares files that the player may still be reading when it runs later than assumed.
constexpr int kWindowsKeptBehind = 3;
// A day's worth. The playlist has a line for each, in a folder that is usually kept in memory.
constexpr int64_t kMaxWindows = 8640;
// What an earlier run may have left.
constexpr int kWindowsSwept = 1000;

// The number has at least three digits and grows when it needs more: 7 gives 007, and 1234 stays
// whole.
ZT_Path window_name(int n)
{
    ZT_Path name;
    snprintf(name.buffer().data(), name.buffer().size(), "T:zeltovar-preview-%03d.mp4", n);
    return name;
}

// Deletes from `first` up to but not including `end`. Numbers without a file are passed over, so
// the range may be wider than what exists.
void delete_windows(int first, int end)
{
    for (int n = first; n < end; n++) {
        const std::optional<ZT_Path> path = host_path(window_name(n));
        // The user may have added a window of an earlier run to the edit.
        if (path && File_IsRegular(path->c_str()) && !is_source_or_project(path->c_str()))
            std::remove(path->c_str());
    }
}

// Lists every window before the first is rendered, so the player can read the whole list at its
// start while the files appear one after another. A failure is logged, and the run goes on.
void write_playlist(int window_count)
{
    std::string text;
    for (int n = 0; n < window_count; n++)
        text += Path_Resolve(window_name(n)).value_or("") + '\n';
    const std::optional<std::string> path = Path_Resolve(kPlaylist);
    // Holds when the path can't be resolved, as nothing is then saved that could give a reason.
    std::string why = "there is no folder for it";
    if (!path || File_SaveSafely(path->c_str(), text, &why) != 0)
        ZT_Log(ZT_LogLevel::Warning, "preview", "Can't write %s: %s", App_PreviewPlaylist().c_str(),
               why.c_str());
}

// As a render finds every file that it reads before it writes anything, so that a missing one
// refuses the run at once and not when its window is due, nor leaves a player with half a film.
bool finds_every_window()
{
    const PreviewState &run = App.preview;
    for (int n = 0; n < run.window_count; n++) {
        if (!render_target(window_name(n)))
            return false;
    }
    const ZT_JobOutput out = quick_output(*host_path(window_name(0)));
    // The whole stretch is built as one series just to learn its input files. It is never started.
    const auto series = std::make_unique<ZT_JobSeries>();
    if (ZT_JobBuildStretchSeries(series.get(), with_proxies(), run.preview_from,
                                 run.preview_total - run.preview_from, &out,
                                 render_options()) != ZT_JobError::Ok)
        return true; // the first window says why
    std::vector<std::string_view> files;
    for (int i = 0; i < series->first.ninputs; i++)
        files.push_back(series->first.input[i].view());
    // Later jobs of the series may read files that the first one does not.
    if (series->rest) {
        for (const ZT_RenderFile &file : series->rest->files())
            files.push_back(file.path.view());
    }
    for (const std::string_view file : files) {
        const std::string path(file);
        struct stat status;
        // errno is read right after stat. A folder or a device exists but can't serve as input, so
        // it is given EINVAL as its reason.
        const int why = stat(path.c_str(), &status) != 0 ? errno
                        : S_ISREG(status.st_mode)        ? 0
                                                         : EINVAL;
        if (why != 0) {
            report_failure(Msg::CantOpen, path, std::strerror(why));
            return false;
        }
    }
    return true;
}

// Returns 0 once the render has started. Its end arrives in preview_window_finished, and until
// then window_busy keeps App_PollPreview from starting another.
int preview_render(int n)
{
    PreviewState &run = App.preview;
    const std::optional<ZT_Path> target = render_target(window_name(n));
    if (!target)
        return -1;

    const int64_t start = run.preview_from + n * kWindowMs;
    // The last window may be shorter: in a run from 0 to 25000 ms, window 2 starts at 20000 and
    // lasts 5000.
    const int64_t length = std::min(kWindowMs, run.preview_total - start);
    const ZT_JobOutput out = quick_output(*target);
    ZT_Log(ZT_LogLevel::Info, "preview", "Window %d: %" PRId64 " ms from %" PRId64 " ms", n, length,
           start);
    const auto series = std::make_unique<ZT_JobSeries>();
    const ZT_JobError error = ZT_JobBuildStretchSeries(series.get(), with_proxies(), start, length,
                                                       &out, render_options());
    if (error != ZT_JobError::Ok) {
        ZT_Log(ZT_LogLevel::Error, "preview", "Window %d (%" PRId64 " ms): %s", n, start,
               ZT_JobErrorString(error));
        report_failure(App_JobErrorString(error));
        return -1;
    }
    if (start_render(series.get()) != 0)
        return -1;
    // Changed after the start has succeeded, so a refused window is not counted as begun.
    run.window_busy = true;
    run.next_window = n + 1;
    return 0;
}

// Without a player in the settings the windows are still made, and the user can open the playlist
// by hand. A player that fails to start doesn't end the run either.
void start_player()
{
    const std::string player = Prefs_GetString("PreviewPlayer");
    if (player.empty())
        return;
    const std::string playlist = App_PreviewPlaylist();
    ZT_Log(ZT_LogLevel::Info, "preview", "Starting the player: %s \"%s\"", player.c_str(),
           playlist.c_str());
    if (Process_Start(player, playlist) != 0)
        ZT_Log(ZT_LogLevel::Warning, "preview", "Can't start the player");
}

// How many times faster than real time, with one decimal.
std::string speed_text(int64_t rendered_ms, int64_t elapsed_ms, char point)
{
    constexpr int kTenths = 10;
    // Works in whole tenths: 10000 ms rendered in 4000 ms gives 25, shown as 2.5. No elapsed time
    // gives 0.0 instead of a division by zero.
    const int64_t speed = elapsed_ms > 0 ? rendered_ms * kTenths / elapsed_ms : 0;
    return std::to_string(speed / kTenths) + point + std::to_string(speed % kTenths);
}

void report_window_ready()
{
    PreviewState &run = App.preview;
    const int64_t rendered = run.windows_ready * kWindowMs;
    const int64_t elapsed = Clock_Ms() - run.preview_started_ms;
    ZT_Log(ZT_LogLevel::Info, "preview", "Window %d ready after %" PRId64 " ms: %s times real time",
           run.windows_ready - 1, elapsed, speed_text(rendered, elapsed, '.').c_str());
    // While more windows are to come, those counted so far are all full ones, so the product above
    // is the exact time reached. After the last one the status names the playlist instead.
    if (run.previewing)
        App_SetStatus(Msg::PreviewProgress, Locale_TimeText(run.preview_from + rendered),
                      Locale_TimeText(run.preview_total),
                      speed_text(rendered, elapsed, Locale_DecimalPoint()));
    else
        App_SetStatus(Msg::PreviewReady, App_PreviewPlaylist());
}

} // namespace

int App_PreviewStart(int64_t from)
{
    // May move `from`, so everything below has to use it as it is after this call.
    const int64_t total = claim_for_viewing(&from);
    if (total < 0)
        return -1;

    // At most 8640 windows of 10000 ms, which is 86400000 ms or 24 hours.
    const int64_t end = std::min(total, from + kMaxWindows * kWindowMs);
    // Replaces the whole state, so no counter of an earlier run survives. The count is rounded up
    // to cover a short last window: 25000 ms need 3.
    App.preview = {.preview_from = from,
                   .preview_total = end,
                   .window_count = static_cast<int>(divide_up(end - from, kWindowMs)),
                   .preview_started_ms = Clock_Ms()};
    // Checked before the sweep, so a run refused here leaves the earlier windows and playlist as
    // they were.
    if (!finds_every_window())
        return -1;
    // An old file under the same name could be played in place of a window that is not rendered
    // yet.
    delete_windows(0, kWindowsSwept);
    write_playlist(App.preview.window_count);
    if (preview_render(0) != 0)
        return -1;
    // Set last, so that polling does nothing for a run whose first window was refused.
    App.preview.previewing = true;
    App_SetStatus(Msg::PreviewStarted, Locale_TimeText(from));
    return 0;
}

// Finished windows and the playlist stay, so a player can go on with what is there.
void App_PreviewStop()
{
    PreviewState &run = App.preview;
    if (!run.previewing)
        return;
    run.previewing = false;
    if (run.window_busy) {
        App.backend->cancel();
        run.window_busy = false;
        App.render_kind = RenderKind::None;
        App.render.progress = {.state = ZT_JobState::Cancelled};
    }
    App_SetStatus(Msg::PreviewStopped);
}

bool App_Previewing()
{
    return App.preview.previewing;
}

// True between two windows of a run, when the next one is not being rendered.
bool App_PreviewWaiting()
{
    return App.preview.previewing && !App.preview.window_busy;
}

void App_PollPreview()
{
    // Beyond this point window 0 has finished, so first_ready_ms is set.
    if (!App_PreviewWaiting() || App_Rendering())
        return;
    PreviewState &run = App.preview;
    // The player can't be asked; it is taken to have played steadily since it was started.
    const auto played = static_cast<int>((Clock_Ms() - run.first_ready_ms) / kWindowMs);
    // For example, 65 seconds after the first window was ready, `played` is 6 and `first_kept` is
    // 3: windows 0 to 2 go, and the next sweep begins at 3.
    if (const int first_kept = played - kWindowsKeptBehind; first_kept > run.first_undeleted) {
        delete_windows(run.first_undeleted, first_kept);
        run.first_undeleted = first_kept;
    }
    // With `played` at 0, windows 1 and 2 are rendered at once, and window 3 waits until `played`
    // is 1. A window that can't start ends the run.
    if (run.next_window - played <= kWindowsAhead && preview_render(run.next_window) != 0)
        run.previewing = false;
}

std::string App_PreviewPlaylist()
{
    return shown_path(kPlaylist);
}

void preview_window_finished(const ZT_JobResult &result)
{
    PreviewState &run = App.preview;
    run.window_busy = false;
    if (result.state != ZT_JobState::Done) {
        run.previewing = false;
        if (result.state == ZT_JobState::Cancelled)
            App_SetStatus(Msg::PreviewStopped);
        else
            report_failure(Msg::RenderFailed, result.message);
        return;
    }

    // preview_render left next_window one past the window that has just finished, which is also
    // the number ready.
    run.windows_ready = run.next_window;
    // False after the last window. App_PollPreview then deletes nothing more, so the final windows
    // stay for the player.
    run.previewing = run.windows_ready < run.window_count;
    if (run.windows_ready == 1) {
        // The player starts when its first file is complete, and this time is the base for
        // guessing its position.
        run.first_ready_ms = Clock_Ms();
        start_player();
    }
    report_window_ready();
}
