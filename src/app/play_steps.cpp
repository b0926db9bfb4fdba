/*
 * Plans playback from a given time as a list of steps and runs them one by one on App.backend,
 * whose output goes through a feed into App.play.player. play_plan has to fill App.play.steps
 * before play_step can index it, and play_next_step carries on from current_step when a job has
 * ended. A step with a piece file becomes one job that plays the file, and other steps are built
 * as a live series. App.edit_gen, stored with the plan, shows whether the edit has changed since.
 */
#include "app/play_steps.h"

#include "app/app.h"
#include "app/cache_work.h"
#include "app/export.h"
#include "app/jobs.h"
#include "app/pieces.h"
#include "engine/render.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace {

// Each tracked piece may be a step, and all that follows them is one more.
constexpr int kMaxPlaySteps = kMaxTrackedPieces + 1;

ZT_JobError build_piece_step(ZT_Job *job, const ZT_PlayStep &step, const ZT_Path &file)
{
    // The job that rendered the piece tells whether its file has sound.
    const ZT_JobError error = ZT_RenderPieceJob(job, &App.timeline, step.piece, "");
    if (error != ZT_JobError::Ok)
        return error;
    // Read before the next call, which fills the same job again for playing the file.
    const bool sound = App.play.sound_on && !job->aout.empty();
    ZT_RenderPlayJob(job, file.c_str(), step.offset, step.length, sound);
    return ZT_JobError::Ok;
}

// A stretch rendered live, which may be a series of jobs.
ZT_JobError build_live_step(ZT_JobSeries *series, const ZT_PlayStep &step)
{
    ZT_Log(ZT_LogLevel::Info, "play", "%" PRId64 " ms from %" PRId64 " ms: live", step.length,
           step.start);
    ZT_SeriesOptions options = render_options();
    // A player with sound waits for it, and counts it as late.
    options.sound = App.play.sound_on;
    // Names no file, as the result goes to the sink that play_step gives the backend.
    const ZT_JobOutput out;
    return ZT_JobBuildStretchSeries(series, with_proxies(), step.start, step.length, &out, options);
}

// A step planned as rendered is still shown when piece_file has no path for it by now: it is built
// live instead.
ZT_JobError build_step(ZT_JobSeries *series, const ZT_PlayStep &step)
{
    const std::optional<ZT_Path> file =
        step.piece == kLivePiece ? std::nullopt : piece_file(step.piece);
    ZT_JobError error = ZT_JobError::Ok;
    if (!file) {
        error = build_live_step(series, step);
    } else {
        // One job plays the whole file, so nothing may be left to run after it.
        series->rest.reset();
        error = build_piece_step(&series->first, step, *file);
        if (error == ZT_JobError::Ok && App.play.sound_on)
            error = ZT_JobAddSilence(&series->first);
        if (error == ZT_JobError::Ok)
            ZT_Log(ZT_LogLevel::Info, "play",
                   "%" PRId64 " ms from %" PRId64 " ms: rendered piece %d", step.length, step.start,
                   step.piece);
    }
    if (error != ZT_JobError::Ok)
        log_build_error("play", error);
    return error;
}

} // namespace

bool play_plan(int64_t from)
{
    PlayState &play = App.play;
    int done = 0, total = 0;
    App_RenderedPieces(&done, &total);
    bool rendered[kMaxTrackedPieces];
    // Converts all the states, though the planner below sees just the first `total`. There must
    // not be more than kMaxTrackedPieces of them, as nothing checks the bounds of the array.
    std::ranges::transform(App.background.states, rendered,
                           [](PieceState state) { return state == PieceState::Rendered; });

    // The planner writes into the space it is given, so the list gets its largest size first and
    // is cut to the real count afterwards.
    play.steps.resize(kMaxPlaySteps);
    const int count = ZT_RenderPlan(&App.timeline, from, std::span(rendered, total), play.steps);
    play.steps.resize(count);
    play.plan_gen = App.edit_gen;
    // An edit shortened during playback can end before `from`. With 8000 ms left and `from` at
    // 9000, the total is 9000.
    play.play_total = std::max(ZT_TimelineDuration(&App.timeline), from);
    ZT_Log(ZT_LogLevel::Info, "play", "%d of %d pieces rendered; %d steps", done, total, count);
    return count > 0;
}

ZT_JobResult play_step(int i)
{
    PlayState &play = App.play;
    const ZT_PlayStep &step = play.steps[i];
    ZT_Log(ZT_LogLevel::Trace, "play", "> play_step");
    ZT_Log(ZT_LogLevel::Trace, "play",
           "  step %d of %zu: piece %d, %" PRId64 " ms from %" PRId64 " ms (offset %" PRId64 ")", i,
           play.steps.size(), step.piece, step.length, step.start, step.offset);

    const auto series = std::make_unique<ZT_JobSeries>();
    if (const ZT_JobError error = build_step(series.get(), step); error != ZT_JobError::Ok) {
        ZT_LogLeave("play", "play_step", "-1 (no job)");
        return {ZT_JobState::Failed, App_JobErrorString(error)};
    }

    // Set after the build has succeeded, so a step that can't be built leaves the earlier one
    // current.
    play.current_step = i;
    // The feed counts from where playback began: a step at 12000 ms, played from 5000, gets 7000.
    // It is kept in App.play because the job uses it after this function has returned.
    play.feed = {&play.player, step.start - play.play_from};
    const ZT_Sink sink = ZT_PlayerFeedSink(&play.feed);
    ZT_Log(ZT_LogLevel::Trace, "play", "  backend Play");
    if (App.backend->play(&series->first, &sink, std::move(series->rest)) != 0) {
        const ZT_JobResult refusal = App.backend->result();
        ZT_LogLeave("play", "play_step", "-1, %s", refusal.message.c_str());
        return {ZT_JobState::Failed, refusal.message};
    }
    ZT_LogLeave("play", "play_step", "0");
    return {ZT_JobState::Running, ""};
}

ZT_JobResult play_next_step()
{
    const PlayState &play = App.play;
    const ZT_PlayStep &ended = play.steps[play.current_step];
    // Taken before any new plan, which overwrites the step that `ended` refers to.
    const int64_t next = ended.start + ended.length;
    const bool plan_holds = play.plan_gen == App.edit_gen;
    if (plan_holds && play.current_step + 1 < std::ssize(play.steps))
        return play_step(play.current_step + 1);
    // After a change to the edit even the old end is planned again, since there may be more behind
    // it now.
    if ((plan_holds && next >= play.play_total) || !play_plan(next))
        return {ZT_JobState::Done, ""};
    return play_step(0);
}
