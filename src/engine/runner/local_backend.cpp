// The job runner that works in this process: the life of a render from its start to its end.
#include "engine/backend.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/runner/output/file_job.h"
#include "engine/runner/output/play_job.h"
#include "engine/runner/slices.h"
#include "model/log.h"
#include "platform/processor.h"

#include <algorithm>
#include <cinttypes>

namespace runner {
namespace {

// The job's own estimate wins. Only a file render whose estimate is 0 falls back to its longest
// input, so inputs of 4000 and 9000 ms give 9000; when playing, a total of 0 stays.
int64_t total_of(const ZT_LocalRun &run)
{
    int64_t total = ZT_JobEstimateLength(&run.now.job);
    if (total == 0 && !run.playing()) {
        for (const JobInput &input : run.now.inputs)
            total = std::max(total, length_ms(input.file.format()));
    }
    return total;
}

// Running is set as the very last step, so a return of -1 from any step before it leaves a run
// that start() releases at once.
int set_up(ZT_LocalRun &run)
{
    // A stretch of the edit that lies in a gap needs no input.
    const ZT_Job &job = run.now.job;
    // No inputs at all is allowed, but the count must be within bounds before open_inputs()
    // indexes the job's paths and seek times by it.
    if (job.ninputs < 0 || job.ninputs > kMaxJobInputs || job.filtergraph.empty() ||
        job.vout.empty())
        return fail(run, 0, "The job is empty");
    if (!run.playing() && check_output_path(run) < 0)
        return -1;
    run.packet.reset(av_packet_alloc());
    run.frame.reset(av_frame_alloc());
    if (!run.packet || !run.frame)
        return fail_out_of_memory(run);

    if (run.playing())
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Playing to the preview");
    else
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Rendering %s", job.out.output.c_str());
    // Every file of the render is found before anything is written.
    if (open_inputs(run) < 0 || record_files(run) < 0 ||
        (run.playing() ? set_up_play_job(run) : set_up_file_job(run)) < 0)
        return -1;
    // Comes after open_inputs(), since total_of() may read the lengths of the opened files. With a
    // feed, its length counts instead of the first job's.
    run.progress.total = run.rest ? run.rest->length() : total_of(run);

    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  set up: running");
    set_state(run, ZT_JobState::Running, "");
    return 0;
}

class LocalBackend final : public ZT_Backend {
public:
    explicit LocalBackend(int threads) : threads_(threads) {}
    ~LocalBackend() override { cancel(); }

    const char *name() const override { return "local"; }

    int submit(const ZT_Job *job, std::unique_ptr<ZT_JobFeed> rest) override
    {
        return start(job, nullptr, std::move(rest));
    }

    int play(const ZT_Job *job, const ZT_Sink *sink, std::unique_ptr<ZT_JobFeed> rest) override
    {
        // start() takes a null sink to mean a render to a file, so a missing one has to be refused
        // here.
        return sink ? start(job, sink, std::move(rest)) : -1;
    }

    // The render advances only in here, by one slice a call, so the caller must keep asking until
    // the state is no longer Running. The call that ends the run also releases it.
    ZT_JobProgress progress() override
    {
        if (running()) {
            run_slice(run_);
            release_when_ended();
        }
        return run_.progress;
    }

    void cancel() override
    {
        // A run that has already ended keeps its final state and result.
        if (!running())
            return;
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  cancel at %" PRId64 " ms", run_.progress.done);
        trace_slices(run_, true);
        release(run_);
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Cancelled");
        set_state(run_, ZT_JobState::Cancelled, "Cancelled");
    }

    ZT_JobResult result() const override { return run_.result; }

private:
    bool running() const { return run_.progress.state == ZT_JobState::Running; }

    int start(const ZT_Job *job, const ZT_Sink *sink, std::unique_ptr<ZT_JobFeed> rest)
    {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  start: %s, %d inputs",
               sink ? "playing" : "to a file", job->ninputs);
        if (running()) {
            ZT_Log(ZT_LogLevel::Warning, kLogArea, "Busy: a job is already running");
            return -1;
        }
        // Wipes the previous run's progress and result, which stay readable until then. The busy
        // check must come first, or it would wipe a running job.
        run_ = {};
        run_.threads = threads_;
        run_.now.job = *job;
        run_.rest = std::move(rest);
        if (sink)
            run_.output.sink = *sink;
        const int status = set_up(run_);
        release_when_ended();
        return status;
    }

    void release_when_ended()
    {
        if (!running())
            release(run_);
    }

    int threads_;
    ZT_LocalRun run_;
};

} // namespace
} // namespace runner

int ZT_BackendThreads()
{
    // Beyond this, the decoders gain nothing.
    constexpr int kMostThreads = 16;
    // 32 cores give 16 threads, and a count of 0 still gives 1.
    return std::clamp(Processor_Info().cores, 1, kMostThreads);
}

std::unique_ptr<ZT_Backend> ZT_CreateLocalBackend(int threads)
{
    return std::make_unique<runner::LocalBackend>(std::max(threads, 1));
}

int64_t ZT_BackendClockUs()
{
    // Counts from an arbitrary point, so only the difference between two readings means anything.
    return av_gettime_relative();
}
