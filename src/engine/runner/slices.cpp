/*
 * Runs a job in bounded bursts, repeating steps of the play or file job until one gives something
 * other than Worked, 64 packets have been read or the time is up. The limits are tested only
 * between steps, so a slow step can overrun the deadline. The stages count their packets through
 * the reference to `run.reads` that they are lent, so each slice has to set it back to 0 first.
 */
#include "engine/runner/slices.h"

#include "engine/runner/output/file_job.h"
#include "engine/runner/output/play_job.h"
#include "model/log.h"

#include <cinttypes>

namespace runner {
namespace {

constexpr int64_t kPlaySliceUs = 8000;
constexpr int64_t kFileSliceUs = 30000;
constexpr int kMaxReadsPerSlice = 64;
constexpr int64_t kSummaryIntervalUs = 1'000'000;

} // namespace

void run_slice(ZT_LocalRun &run)
{
    const int64_t deadline = ZT_BackendClockUs() + (run.playing() ? kPlaySliceUs : kFileSliceUs);
    ++run.slices;
    run.reads = 0;
    trace_slices(run, false);
    if (run.playing())
        offer_held_frames(run);

    Step step = Step::Worked;
    bool worked = false;
    do {
        // Opening a file takes about a slice's time by itself, so it begins a slice.
        if (run.now.starting && worked)
            break;
        // The limits are tested after the step, so every slice does at least one.
        step = run.playing() ? step_play_job(run) : step_file_job(run);
        worked = true;
    } while (step == Step::Worked && run.reads < kMaxReadsPerSlice &&
             ZT_BackendClockUs() < deadline);
    // A slice cut off by its limits ends on Worked and leaves this false, which tells that more
    // can be done at once.
    run.progress.waiting = step == Step::Waiting;
}

void trace_slices(ZT_LocalRun &run, bool force)
{
    const int64_t now = ZT_BackendClockUs();
    if (!ZT_LogWants(ZT_LogLevel::Trace) ||
        (!force && now - run.last_summary_us < kSummaryIntervalUs))
        return;
    // Set only when a summary is logged, so the interval runs from the last one written.
    run.last_summary_us = now;

    ZT_Log(ZT_LogLevel::Trace, kLogArea, "  %" PRId64 " slices; at %" PRId64 " ms", run.slices,
           run.progress.done);
    for (const JobInput &input : run.now.inputs) {
        const auto &[video, audio] = input.streams;
        const InputFile &file = input.file;
        ZT_Log(ZT_LogLevel::Trace, kLogArea,
               "  input %d%s: %" PRId64 " packets, %" PRId64 " pictures, %" PRId64
               " sound frames decoded; graph asked %u times",
               file.number(), file.format() ? "" : " (ended)", file.packets(), video.decoded(),
               audio.decoded(), video.hunger() + audio.hunger());
    }
    for (const Kind kind : kKinds) {
        const ZT_LocalOutput &output = run.output[kind];
        ZT_Log(ZT_LogLevel::Trace, kLogArea,
               "  %s out%s: %" PRId64 " given, refused %" PRId64 " times (full)%s", kind_name(kind),
               output.ended ? " (ended)" : "", output.given, output.refused,
               output.held ? ", one held" : "");
    }
}

} // namespace runner
