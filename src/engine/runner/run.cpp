#include "engine/runner/run.h"

#include "engine/runner/text.h"
#include "model/log.h"
#include "platform/memory.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace runner {

void set_state(ZT_LocalRun &run, ZT_JobState state, std::string_view message)
{
    run.progress.state = state;
    run.progress.waiting = false;
    run.result = {state, message};
}

int fail(ZT_LocalRun &run, int error, const char *format, ...)
{
    decltype(ZT_JobResult::message) what;
    va_list args;
    va_start(args, format);
    vsnprintf(what.buffer().data(), what.buffer().size(), format, args);
    va_end(args);

    const std::string why = error < 0 ? ": " + error_text(error) : "";
    set_state(run, ZT_JobState::Failed, what.c_str() + why);
    ZT_Log(ZT_LogLevel::Error, kLogArea, "Failed: %s", run.result.message.c_str());
    return -1;
}

int fail_out_of_memory(ZT_LocalRun &run)
{
    return fail(run, AVERROR(ENOMEM), "Out of memory");
}

int threads_for(const ZT_LocalRun &run, int64_t pixels)
{
    return ZT_BackendThreadsFor(pixels, run.threads);
}

void end_job(ZT_LocalRun &run)
{
    for (const ZT_LocalInput &input : run.now.inputs) {
        const ZT_LocalStream &pictures = input.streams[kVideo];
        if (pictures.passed_over > 0 || pictures.spare > 0)
            ZT_Log(ZT_LogLevel::Debug, kLogArea,
                   "Input %d: %" PRId64 " packets of pictures passed over, %" PRId64
                   " pictures decoded and dropped before the graph",
                   input.number, pictures.passed_over, pictures.spare);
    }
    // The graph first, since the inputs' streams point at its sources.
    run.now.graph.reset();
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
