// The jobs of a render after its first: each takes over the outputs where the one before left them.
#include "engine/cache.h"
#include "engine/runner/inputs.h"
#include "engine/runner/run.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace runner {
namespace {

// What an earlier job found under that name.
auto first_seen(ZT_LocalRun &run, const char *path)
{
    return std::ranges::find_if(run.files_seen,
                                [&](const auto &file) { return file.first.view() == path; });
}

// Keeps what the ended job found of its files, when no earlier job found it.
void remember_files(ZT_LocalRun &run)
{
    for (ZT_LocalInput &input : run.inputs) {
        if (first_seen(run, input.path) == run.files_seen.end() && input.found.file)
            run.files_seen.emplace_back(input.path, std::move(input.found));
    }
}

// Fails when a job finds a file other than the one that an earlier job read under that name. It may
// have grown since.
int check_same_files(ZT_LocalRun &run)
{
    for (const ZT_LocalInput &input : run.inputs) {
        const auto seen = first_seen(run, input.path);
        if (seen == run.files_seen.end())
            continue;
        const FoundFile &first = seen->second, &now = input.found;
        if (!now.file || now.length < first.length ||
            ZT_SampledKey(now.file.get(), first.length) != first.key)
            return fail(run, 0, "Can't read %s: it was changed meanwhile", input.path);
    }
    return 0;
}

void forget_job(ZT_LocalRun &run)
{
    for (ZT_LocalOutput &output : run.outputs) {
        output.sink = nullptr;
        output.ended = false;
    }
    // The graph first, as its frames are what a render in windows saves by starting anew.
    run.graph.reset();
    run.inputs.clear();
}

} // namespace

int start_next_job(ZT_LocalRun &run, int (*set_up_graph)(ZT_LocalRun &))
{
    if (!run.starting) {
        remember_files(run);
        const int64_t from = run.job_from_ms + run.job.length;
        forget_job(run);
        ZT_JobStart start;
        if (const ZT_JobError error = run.rest->next(&run.job, &start); error != ZT_JobError::Ok)
            return fail(run, 0, "Can't build the render from %" PRId64 " ms on: %s", from,
                        ZT_JobErrorString(error));
        run.job_from_ms = from;
        run.starting = true;
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Rendering on from %" PRId64 " ms: %" PRId64 " ms more",
               from, run.job.length);
        return 0;
    }
    if (static_cast<int>(run.inputs.size()) < run.job.ninputs)
        return open_next_input(run);

    run.starting = false;
    if (check_same_files(run) < 0 || set_up_graph(run) < 0)
        return -1;
    run.outputs[kAudio].ended = !run.has_sound();
    std::ranges::for_each(run.inputs, drop_unused_streams);
    return 0;
}

} // namespace runner
