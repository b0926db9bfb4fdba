// The join between two jobs of a render in windows.
//
// What carries on across a join is the render's output (output/render_output.h): the muxer and its
// unfinished file or the receiver, the encoders, the output graph with its conversions, and the
// count of pictures and samples so far. So the output goes on as if one job had made it. What
// starts anew is the job: its inputs, their decoders, its graph, and where it begins in the render.
// The files that it reads were found when the render was set up (render_files.h).
#include "engine/runner/window_switch.h"

#include "model/log.h"

#include <cinttypes>

namespace runner {
namespace {

int take_next_job(ZT_LocalRun &run)
{
    const int64_t from = run.now.start.ms + run.now.job.length;
    end_job(run);
    ZT_LocalJob &next = run.now;
    if (const ZT_JobError error = run.rest->next(&next.job, &next.start); error != ZT_JobError::Ok)
        return fail(run, 0, "Can't build the render from %" PRId64 " ms on: %s", from,
                    ZT_JobErrorString(error));
    next.starting = true;
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Rendering on from %" PRId64 " ms: %" PRId64 " ms more",
           next.start.ms, next.job.length);
    return 0;
}

int open_input(ZT_LocalRun &run)
{
    if (open_next_input(run) < 0)
        return -1;
    return check_recorded(run, run.now.inputs.back().file);
}

int set_up_job(ZT_LocalRun &run)
{
    run.now.starting = false;
    if (build_graph(run) < 0)
        return -1;
    // The last job may lack a kind that the render has, whose output then ends at once.
    for (const Kind kind : kKinds) {
        if (run.now.graph.has_ended(kind) && is_last_job(run) && close_output(run, kind) < 0)
            return -1;
    }
    return 0;
}

} // namespace

int start_next_job(ZT_LocalRun &run)
{
    if (!run.now.starting)
        return take_next_job(run);
    if (static_cast<int>(run.now.inputs.size()) < run.now.job.ninputs)
        return open_input(run);
    return set_up_job(run);
}

} // namespace runner
