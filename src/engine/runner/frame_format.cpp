#include "engine/runner/frame_format.h"

#include "engine/runner/demuxer.h"
#include "engine/runner/text.h"

namespace runner {
namespace {

const char *sample_format_name(const FrameFormat &format)
{
    return or_unknown(av_get_sample_fmt_name(static_cast<AVSampleFormat>(format.format)));
}

// The filters that join clips bring them all to the first one's format, so a grey or paletted
// source would take the colour out of the whole track, and 8-bit sound the quality.
AVPixelFormat at_least_full_colour(AVPixelFormat format)
{
    constexpr int kColourComponents = 3, kFullDepth = 8;
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(format);
    const bool poor =
        layout && (layout->nb_components < kColourComponents || layout->comp[0].depth < kFullDepth);
    return poor ? AV_PIX_FMT_BGRA : format;
}

AVSampleFormat at_least_16_bits(AVSampleFormat format)
{
    return av_get_bytes_per_sample(format) == 1 ? AV_SAMPLE_FMT_S16 : format;
}

std::string conversion_text(const FrameFormat &from, const FrameFormat &to)
{
    const std::string source = source_arguments(from, kMicroseconds);
    if (to.is_sound()) {
        return formatted("abuffer@in=%s,aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s,"
                         "abuffersink@out",
                         source.c_str(), sample_format_name(to), to.sample_rate, to.layout.c_str());
    }
    return formatted("buffer@in=%s,scale=%d:%d,format=pix_fmts=%s,buffersink@out", source.c_str(),
                     to.width, to.height,
                     or_unknown(av_get_pix_fmt_name(static_cast<AVPixelFormat>(to.format))));
}

} // namespace

FrameFormat format_of(const AVCodecContext *decoder)
{
    if (decoder->codec_type == AVMEDIA_TYPE_AUDIO)
        return {at_least_16_bits(decoder->sample_fmt), 0, 0, decoder->sample_rate,
                layout_text(decoder->ch_layout)};
    return {at_least_full_colour(decoder->pix_fmt), decoder->width, decoder->height, 0, ""};
}

FrameFormat format_of(const AVFrame *frame)
{
    if (frame->nb_samples > 0)
        return {frame->format, 0, 0, frame->sample_rate, layout_text(frame->ch_layout)};
    return {frame->format, frame->width, frame->height, 0, ""};
}

std::string layout_text(const AVChannelLayout &layout)
{
    AVChannelLayout usual = {};
    const bool unordered = layout.order == AV_CHANNEL_ORDER_UNSPEC;
    if (unordered)
        av_channel_layout_default(&usual, layout.nb_channels);
    char text[128] = "";
    av_channel_layout_describe(unordered ? &usual : &layout, text, sizeof text);
    return text;
}

std::string source_arguments(const FrameFormat &format, AVRational time_base)
{
    if (format.is_sound()) {
        return formatted("time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                         time_base.num, time_base.den, format.sample_rate,
                         sample_format_name(format), format.layout.c_str());
    }
    return formatted("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d", format.width, format.height,
                     format.format, time_base.num, time_base.den);
}

GraphPtr make_graph()
{
    GraphPtr graph(avfilter_graph_alloc());
    if (graph)
        graph->nb_threads = 1;
    return graph;
}

int FrameConverter::convert(AVFrame *frame, const FrameFormat &wanted)
{
    const FrameFormat format = format_of(frame);
    if (format == wanted)
        return 0;
    if (format != from_) {
        if (const int error = set_up(format, wanted); error < 0)
            return error;
    }
    const int64_t pts = frame->pts;
    if (const int error = av_buffersrc_add_frame(source_, frame); error < 0)
        return error;
    const int error = av_buffersink_get_frame(sink_, frame);
    frame->pts = pts;
    return error;
}

int FrameConverter::set_up(const FrameFormat &from, const FrameFormat &to)
{
    from_ = {};
    graph_ = make_graph();
    if (!graph_)
        return AVERROR(ENOMEM);
    const std::string text = conversion_text(from, to);
    int error = avfilter_graph_parse_ptr(graph_.get(), text.c_str(), nullptr, nullptr, nullptr);
    if (error >= 0)
        error = avfilter_graph_config(graph_.get(), nullptr);
    if (error < 0)
        return error;
    source_ = avfilter_graph_get_filter(graph_.get(), to.is_sound() ? "abuffer@in" : "buffer@in");
    sink_ = avfilter_graph_get_filter(graph_.get(),
                                      to.is_sound() ? "abuffersink@out" : "buffersink@out");
    from_ = from;
    return 0;
}

} // namespace runner
