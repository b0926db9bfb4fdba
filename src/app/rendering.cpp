/*
 * Takes a render on the main runner from claim to report, with App.render_kind telling whether one
 * is under way. A caller claims the runner, which ends playback, and then hands its job series to
 * start_render, which sets the kind only once the backend has taken the job. App_PollRender has to
 * be called until the job is over, because it sets the kind back to None and passes the result on.
 * Until then further claims are refused.
 */
#include "app/rendering.h"

#include "app/app.h"
#include "app/export.h"
#include "app/jobs.h"
#include "app/playback.h"
#include "app/sources.h"
#include "app/status.h"
#include "app/targets.h"
#include "platform/files.h"

namespace {

void report_end(const ZT_JobResult &result)
{
    if (result.state == ZT_JobState::Done)
        App_SetStatus(Msg::RenderDone, result.message);
    else if (result.state == ZT_JobState::Cancelled)
        App_SetStatus(Msg::RenderCancelled);
    else
        report_failure(Msg::RenderFailed, result.message);
}

ZT_JobProgress playback_progress()
{
    // Both figures count from where playback began: from 4000 ms in an edit of 10000 ms, position
    // 6000 shows as 2000 of 6000.
    return {.state = ZT_JobState::Running,
            .done = App_PlayPosition() - App.play.play_from,
            .total = App.play.play_total - App.play.play_from};
}

} // namespace

bool claim_main_runner()
{
    // Playback is not a render to App_Rendering(), so it has to be ended here, before the check.
    App_PlayStop();
    if (App_Rendering()) {
        report_failure(Msg::AlreadyRendering);
        return false;
    }
    refresh_sources();
    return true;
}

int64_t claim_for_viewing(int64_t *from)
{
    App_PreviewStop();
    const int64_t total = ZT_TimelineDuration(&App.timeline);
    // The claim stands first, so playback ends and sources are refreshed even when the edit is
    // empty.
    if (!claim_main_runner() || total <= 0)
        return -1;
    // The end itself counts as outside: with a total of 5000, 4999 stays and 5000 starts again at
    // 0.
    if (*from < 0 || *from >= total)
        *from = 0;
    return total;
}

std::optional<ZT_Path> render_target(std::string_view path)
{
    return write_target(path, WriteOf::Render, Msg::CantSave);
}

ZT_JobOutput quick_output(const ZT_Path &path)
{
    return {.output = path, .vcodec = "mpeg4", .acodec = "aac"};
}

int refuse_job(const char *area, ZT_JobError error)
{
    log_build_error(area, error);
    report_failure(App_JobErrorString(error));
    return -1;
}

int start_render(ZT_JobSeries *series, const ZT_Sink *anim_sink)
{
    const ZT_Job *job = &series->first;
    // Measured before the rest of the series is moved into the backend below.
    const int64_t total = series->rest ? series->rest->length() : ZT_JobEstimateLength(job);
    const int started = anim_sink ? App.backend->play(job, anim_sink, std::move(series->rest))
                                  : App.backend->submit(job, std::move(series->rest));
    if (started != 0) {
        // The kind is left alone, so the runner stays free for the next claim.
        App.render.progress = {.state = ZT_JobState::Failed};
        const ZT_JobResult result = App.backend->result();
        if (result.refusal != ZT_JobError::Ok)
            report_failure(App_JobErrorString(result.refusal));
        else
            report_failure(result.message);
        return -1;
    }
    App.render_kind = anim_sink ? RenderKind::Anim : RenderKind::File;
    App.render.output = job->out.output;
    App.render.progress = {.state = ZT_JobState::Running, .total = total};
    return 0;
}

bool is_being_rendered(const ZT_Path &path)
{
    // An ANIM's file does not exist before its first picture.
    const ZT_Path &output = App.render.output;
    // The output path outlives its render, so it counts only while one runs. The plain comparison
    // catches a file that File_Same can't find yet.
    return App_Rendering() && (path == output || File_Same(path.c_str(), output.c_str()));
}

bool App_Rendering()
{
    return App.render_kind != RenderKind::None;
}

bool App_Exporting()
{
    // Preview windows are renders of kind File too; only window_busy tells them from exports.
    return App_Rendering() && !App.preview.window_busy;
}

ZT_JobProgress App_RenderStatus()
{
    return App_Playing() ? playback_progress() : App.render.progress;
}

ZT_JobProgress App_PollRender()
{
    if (!App_Rendering())
        return App_RenderStatus();

    ZT_JobProgress progress = App.render.progress = App.backend->progress();
    if (progress.state == ZT_JobState::Running)
        return progress;

    // For an ANIM the job's end is not the whole story: finishing the file can still change the
    // result.
    ZT_JobResult result = App.backend->result();
    if (App.render_kind == RenderKind::Anim)
        result = range_finished(result);
    progress.state = result.state;
    App.render.progress = progress;
    // Cleared before the end is passed on, so that whoever handles it finds the runner free.
    App.render_kind = RenderKind::None;

    if (App.preview.window_busy)
        preview_window_finished(result);
    else
        report_end(result);
    return progress;
}

void App_CancelRender()
{
    // The kind stays set until App_PollRender sees the job end.
    if (App_Rendering())
        App.backend->cancel();
}
