#include "engine/runner/run.h"

#include "model/log.h"
#include "platform/memory.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace runner {

void set_state(ZT_LocalRun &run, ZT_JobState state, std::string_view message)
{
    set_state(run.progress, run.result, state, message);
}

int fail(ZT_LocalRun &run, int error, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fail_with(run.progress, run.result, error, format, args);
    va_end(args);
    return -1;
}

int fail_out_of_memory(ZT_LocalRun &run)
{
    return fail(run, AVERROR(ENOMEM), "Out of memory");
}

int open_next_input(ZT_LocalRun &run)
{
    const int i = static_cast<int>(run.now.inputs.size());
    JobInput &input = run.now.inputs.emplace_back();
    return input.file.open(run.stage(), i, run.now.job.input[i].c_str(), run.now.job.seek[i]);
}

int open_inputs(ZT_LocalRun &run)
{
    while (static_cast<int>(run.now.inputs.size()) < run.now.job.ninputs) {
        if (open_next_input(run) < 0)
            return -1;
    }
    return 0;
}

int build_graph(ZT_LocalRun &run)
{
    JobGraph::Needs needs;
    for (const Kind kind : kKinds)
        needs.wanted[kind] = run.output[kind].wanted;
    needs.matrix = run.output.matrix;
    needs.log_text = run.playing();
    return run.now.graph.build(run.stage(), run.now.job, run.now.inputs, needs);
}

void end_job(ZT_LocalRun &run)
{
    for (const JobInput &input : run.now.inputs)
        input.streams[kVideo].log_passing_over();
    // The graph first, since the decoders point at its sources.
    run.now.graph.free();
    run.now.inputs.clear();
    run.now = {};
}

void release(ZT_LocalRun &run)
{
    // The GIF muxer holds a picture back, and only its trailer frees that, along with priv_data.
    AVFormatContext *muxer = run.output.muxer.get();
    if (run.output.file_made && muxer->oformat->video_codec == AV_CODEC_ID_GIF && muxer->priv_data)
        av_write_trailer(muxer);
    end_job(run);
    run.output = {};
    run.rest.reset();
    run.files.clear();
    run.packet.reset();
    run.frame.reset();
    // What the render's threads freed would otherwise stay with the process while it idles.
    Memory_GiveBackFreed();
}

} // namespace runner

int ZT_BackendThreadsFor(int64_t pixels, int threads)
{
    // Handing a slice of a small picture to another thread costs more than working on it. From
    // about 960x540 on, every core is worth its thread, as it is to ffmpeg.
    constexpr int64_t kPixelsPerThread = 1 << 15;
    return static_cast<int>(
        std::clamp<int64_t>(pixels / kPixelsPerThread, 1, std::max(threads, 1)));
}
