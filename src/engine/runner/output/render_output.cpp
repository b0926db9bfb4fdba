#include "engine/runner/output/render_output.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "engine/runner/graph/job_graph.h"
#include "engine/runner/run.h"
#include "model/log.h"

#include <algorithm>

namespace runner {
namespace {

constexpr const char *kSourceNames[] = {"buffer@zt_video", "abuffer@zt_audio"};
constexpr const char *kSinkNames[] = {"buffersink@zt_video", "abuffersink@zt_audio"};
// A hole in the sound is filled with silence in frames of at most this many samples.
constexpr int kSilenceSamples = 4096;

// What a job's sink delivers, which every later job's frames are brought to.
FrameFormat delivered_format(AVFilterContext *sink, Kind kind)
{
    if (kind == kVideo) {
        return {.format = av_buffersink_get_format(sink),
                .width = av_buffersink_get_w(sink),
                .height = av_buffersink_get_h(sink)};
    }
    AVChannelLayout layout = {};
    av_buffersink_get_ch_layout(sink, &layout);
    FrameFormat format = {.format = av_buffersink_get_format(sink),
                          .sample_rate = av_buffersink_get_sample_rate(sink),
                          .layout = layout_text(layout)};
    av_channel_layout_uninit(&layout);
    return format;
}

std::string source_text(const ZT_LocalOutput &output, Kind kind, AVFilterContext *job_sink)
{
    std::string text = source_arguments(output.format, output.unit);
    if (kind == kVideo) {
        const AVRational shape = av_buffersink_get_sample_aspect_ratio(job_sink);
        const AVRational rate = av_buffersink_get_frame_rate(job_sink);
        text += formatted(":pixel_aspect=%d/%d", shape.num, shape.den);
        if (is_positive(rate))
            text += formatted(":frame_rate=%d/%d", rate.num, rate.den);
        text += sink_colour_arguments(job_sink);
    }
    return formatted("%s=%s", kSourceNames[kind], text.c_str());
}

// The place in the render of a frame at `pts` in the job's sink's time base, in the output's
// units: counted in whole pictures or samples from where the job begins, never through ms.
int64_t place_of(const ZT_LocalRun &run, Kind kind, int64_t pts)
{
    const ZT_LocalOutput &output = run.output[kind];
    const ZT_JobStart &start = run.now.start;
    const AVRational own = av_buffersink_get_time_base(run.now.graph.sink(kind));
    if (kind == kAudio)
        return av_rescale_q(start.ms, kMilliseconds, output.unit) +
               av_rescale_q(pts, own, output.unit);
    const AVRational picture = {start.rate_den, start.rate_num};
    if (run.output.keeps_source_times)
        return av_rescale_q(start.picture, picture, output.unit) +
               av_rescale_q(pts, own, output.unit);
    return av_rescale_q(start.picture + av_rescale_q(pts, own, picture), picture, output.unit);
}

int push(ZT_LocalRun &run, Kind kind, AVFrame *frame)
{
    // The output graph takes over the frame's references.
    const int error = av_buffersrc_add_frame_flags(run.output[kind].source, frame, 0);
    return error < 0 ? fail(run, error, "Filtergraph error") : 0;
}

// Where the job's sound leaves a real hole, as after a window without sound, the output's frames
// would close it up once they are cut to one size.
int push_silence(ZT_LocalRun &run, int64_t from, int64_t samples)
{
    const ZT_LocalOutput &output = run.output[kAudio];
    const FramePtr silence(av_frame_alloc());
    if (!silence)
        return fail_out_of_memory(run);
    while (samples > 0) {
        av_frame_unref(silence.get());
        const int count = static_cast<int>(std::min<int64_t>(samples, kSilenceSamples));
        if (const int error = make_silence(silence.get(), output.format, count); error < 0)
            return fail(run, error, "Filtergraph error");
        silence->pts = from;
        from += silence->nb_samples;
        samples -= silence->nb_samples;
        if (push(run, kAudio, silence.get()) < 0)
            return -1;
    }
    return 0;
}

} // namespace

int set_up_output_graph(ZT_LocalRun &run, const std::array<std::string, kKinds.size()> &chains)
{
    RenderOutput &render = run.output;
    ZT_LocalJob &first = run.now;
    const AVRational rate = picture_rate(first.graph.sink(kVideo));
    first.start = {.rate_num = rate.num, .rate_den = rate.den};

    const bool quick = first.job.out.quality == ZT_JobQuality::Quick;
    std::string text = quick ? "sws_flags=fast_bilinear;" : "";
    int64_t pixels = int64_t{first.job.out.width} * first.job.out.height;
    for (const Kind kind : kKinds) {
        ZT_LocalOutput &output = render[kind];
        AVFilterContext *sink = first.graph.sink(kind);
        output.wanted = sink;
        output.closed = output.ended = !sink;
        if (!sink)
            continue;
        output.format = delivered_format(sink, kind);
        if (kind == kAudio)
            output.unit = {1, output.format.sample_rate};
        else
            output.unit =
                render.keeps_source_times ? av_buffersink_get_time_base(sink) : av_inv_q(rate);
        pixels = std::max(pixels, int64_t{output.format.width} * output.format.height);
        // The jobs of a render in windows leave it to the output to limit their mix, so that the
        // limiter runs on across the joins as in one job.
        std::string chain = chains[kind];
        if (kind == kAudio && run.rest && run.rest->limits_sound())
            chain = chain.empty() ? kMixLimiter : std::string(kMixLimiter) + "," + chain;
        text += formatted("%s%s,%s%s%s", kind == kVideo ? "" : ";",
                          source_text(output, kind, sink).c_str(), chain.c_str(),
                          chain.empty() ? "" : ",", kSinkNames[kind]);
    }
    ZT_Log(ZT_LogLevel::Debug, kLogArea, "Output graph:");
    ZT_LogText(ZT_LogLevel::Debug, kLogArea, text);

    render.graph = make_graph(threads_for(run, pixels));
    if (!render.graph)
        return fail_out_of_memory(run);
    int error =
        avfilter_graph_parse_ptr(render.graph.get(), text.c_str(), nullptr, nullptr, nullptr);
    if (error < 0)
        return fail(run, error, "Bad filtergraph");
    error = avfilter_graph_config(render.graph.get(), nullptr);
    if (error < 0)
        return fail(run, error, "Can't set up the filtergraph");
    limit_threads(run.threads, render.graph.get());
    for (const Kind kind : kKinds) {
        if (render[kind].wanted) {
            render[kind].source = avfilter_graph_get_filter(render.graph.get(), kSourceNames[kind]);
            render[kind].sink = avfilter_graph_get_filter(render.graph.get(), kSinkNames[kind]);
        }
    }
    return 0;
}

int pass_on(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.output[kind];
    AVFrame *frame = run.frame.get();
    const int error = output.converter.convert(frame, output.format, run.threads);
    if (error == AVERROR(EAGAIN))
        return 0;
    if (error < 0)
        return fail(run, error, "Filtergraph error");

    // Pictures get rising times, and sound follows on without a seam unless there is a real hole.
    const bool first = output.next == AV_NOPTS_VALUE;
    int64_t at = first ? 0 : output.next;
    if (frame->pts != AV_NOPTS_VALUE) {
        const int64_t own = place_of(run, kind, frame->pts);
        const int64_t slack =
            kind == kAudio ? av_rescale_q(kSlackMs, kMilliseconds, output.unit) : 0;
        const int64_t hole = av_sat_sub64(own, at);
        if (!first && kind == kAudio && hole > slack && push_silence(run, at, hole) < 0)
            return -1;
        if (first || hole > slack)
            at = own;
    }
    frame->pts = at;
    output.next = av_sat_add64(at, kind == kAudio ? frame->nb_samples : 1);
    output.reached_ms = av_rescale_q(output.next, output.unit, kMilliseconds);
    return push(run, kind, frame);
}

int close_output(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.output[kind];
    if (output.closed)
        return 0;
    output.closed = true;
    // Without the time at which the last picture ends, a change of rate would drop it.
    const int64_t end = output.next == AV_NOPTS_VALUE ? 0 : output.next;
    const int error = av_buffersrc_close(output.source, end, 0);
    return error < 0 && error != AVERROR_EOF ? fail(run, error, "Filtergraph error") : 0;
}

} // namespace runner
