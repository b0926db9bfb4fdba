/*
 * Decides the pixel or sample format in which decoded frames enter a filter graph, words the
 * arguments for the graph's sources, and converts frames that don't fit. graph_format derives the
 * wanted FrameFormat from a decoder, and format_of reads the actual one from a frame.
 * FrameConverter::convert compares the two and passes a differing frame through a small graph of
 * its own, which it keeps until the source format changes.
 */
#include "engine/runner/frame_format.h"

#include "engine/backend.h"
#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"

#include <algorithm>

namespace runner {
namespace {

constexpr int kColourComponents = 3;

const char *sample_format_name(const FrameFormat &format)
{
    return or_unknown(av_get_sample_fmt_name(static_cast<AVSampleFormat>(format.format)));
}

// The filters that join clips bring them all to the first one's format, so a grey or paletted
// source would take the colour out of the whole track, and 8-bit sound the quality.
AVPixelFormat at_least_full_colour(AVPixelFormat format)
{
    constexpr int kFullDepth = 8;
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(format);
    // A format without a descriptor, such as AV_PIX_FMT_NONE, passes unchanged. GRAY8 with its one
    // component and RGB565 with 5 bits of red become BGRA; YUV420P with three components of 8 bits
    // stays.
    const bool poor =
        layout && (layout->nb_components < kColourComponents || layout->comp[0].depth < kFullDepth);
    return poor ? AV_PIX_FMT_BGRA : format;
}

AVSampleFormat at_least_16_bits(AVSampleFormat format)
{
    return av_get_bytes_per_sample(format) == 1 ? AV_SAMPLE_FMT_S16 : format;
}

// Filters and encoders go by the pixel format alone, which tells of full range only for JPEG's.
bool has_hidden_full_range(int format, AVColorRange range)
{
    // YUV420P marked as JPEG range is hidden, YUVJ420P is not. The is_yuv test must come before
    // the name is read: it proves that the format has a descriptor, and so a name to compare.
    return range == AVCOL_RANGE_JPEG && is_yuv(format) &&
           !std::string_view(av_get_pix_fmt_name(static_cast<AVPixelFormat>(format)))
                .starts_with("yuvj");
}

// A picture that names no matrix is judged by its size, as players do.
AVColorSpace matrix_of(const AVFrame *frame)
{
    if (!is_yuv(frame->format))
        return AVCOL_SPC_RGB;
    if (frame->colorspace != AVCOL_SPC_UNSPECIFIED)
        return frame->colorspace;
    return frame->height > kTallestStandardPicture ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
}

FrameFormat format_of(const AVFrame *frame, bool with_matrix)
{
    if (frame->nb_samples > 0) {
        return {.format = frame->format,
                .sample_rate = frame->sample_rate,
                .layout = layout_text(frame->ch_layout)};
    }
    // graph_format leaves full_range false, so a frame that has it set here never equals such a
    // wanted format and is converted to limited range.
    return {.format = frame->format,
            .width = frame->width,
            .height = frame->height,
            .matrix = with_matrix ? matrix_of(frame) : AVCOL_SPC_UNSPECIFIED,
            .full_range = has_hidden_full_range(frame->format, frame->color_range)};
}

std::string colour_options(const FrameFormat &from, const FrameFormat &to)
{
    // Each option starts with a colon, as the text follows scale's width and height. A full-range
    // BT.709 picture bound for BT.470BG gets the range options, in_color_matrix=bt709 and the
    // careful flags; out_color_matrix is named only for BT.709.
    std::string options = from.full_range ? ":in_range=full:out_range=limited" : "";
    if (from.matrix == AVCOL_SPC_BT709)
        options += ":in_color_matrix=bt709";
    if (to.matrix == AVCOL_SPC_BT709)
        options += ":out_color_matrix=bt709";
    // The quick way from one matrix to another darkens the picture and tints its greys.
    if (from.matrix != to.matrix)
        options += ":flags=bicubic+accurate_rnd+full_chroma_int";
    return options;
}

std::string conversion_text(const FrameFormat &from, const FrameFormat &to)
{
    // The names with @ in these texts are how set_up finds both ends again. The time base doesn't
    // matter to the caller, because convert puts the frame's own time stamp back.
    const std::string source = source_arguments(from, kMicroseconds);
    if (to.is_sound()) {
        return formatted("abuffer@in=%s,aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s,"
                         "abuffersink@out",
                         source.c_str(), sample_format_name(to), to.sample_rate, to.layout.c_str());
    }
    return formatted("buffer@in=%s,scale=%d:%d%s,format=pix_fmts=%s,buffersink@out", source.c_str(),
                     to.width, to.height, colour_options(from, to).c_str(),
                     or_unknown(av_get_pix_fmt_name(static_cast<AVPixelFormat>(to.format))));
}

} // namespace

bool is_yuv(int format)
{
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return layout && layout->nb_components >= kColourComponents &&
           !(layout->flags & AV_PIX_FMT_FLAG_RGB);
}

FrameFormat graph_format(const AVCodecContext *decoder, AVColorSpace matrix)
{
    if (decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
        return {.format = at_least_16_bits(decoder->sample_fmt),
                .sample_rate = decoder->sample_rate,
                .layout = layout_text(decoder->ch_layout)};
    }
    // Grey with a BT.709 matrix goes first to BGRA and then to YUVA444P, which keeps full colour
    // resolution and transparency. AV_PIX_FMT_NONE is no YUV either, so the second step has to
    // exclude it by name.
    AVPixelFormat format = at_least_full_colour(decoder->pix_fmt);
    // The graph itself would turn RGB into YUV by BT.601.
    if (matrix != AVCOL_SPC_UNSPECIFIED && format != AV_PIX_FMT_NONE && !is_yuv(format))
        format = AV_PIX_FMT_YUVA444P;
    return {.format = format, .width = decoder->width, .height = decoder->height, .matrix = matrix};
}

std::string colour_arguments(const AVCodecContext *decoder, const FrameFormat &format)
{
    // The converter hands such pictures over in limited range, so the filter must be told of that
    // and not of the decoder's range.
    const bool narrowed = has_hidden_full_range(format.format, decoder->color_range);
    return colour_arguments(format.matrix != AVCOL_SPC_UNSPECIFIED ? format.matrix
                                                                   : decoder->colorspace,
                            narrowed ? AVCOL_RANGE_MPEG : decoder->color_range);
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

int make_silence(AVFrame *frame, const FrameFormat &format, int samples)
{
    frame->format = format.format;
    frame->sample_rate = format.sample_rate;
    frame->nb_samples = samples;
    // Format, layout and sample count have to be set before av_frame_get_buffer, which sizes the
    // planes from them.
    int error = av_channel_layout_from_string(&frame->ch_layout, format.layout.c_str());
    if (error >= 0)
        error = av_frame_get_buffer(frame, 0);
    if (error >= 0)
        av_samples_set_silence(frame->extended_data, 0, samples, frame->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(format.format));
    return error;
}

GraphPtr make_graph(int threads)
{
    GraphPtr graph(avfilter_graph_alloc());
    // The thread count must be set before any filter joins the graph.
    if (graph)
        graph->nb_threads = threads;
    return graph;
}

int FrameConverter::convert(AVFrame *frame, const FrameFormat &wanted, int threads)
{
    const FrameFormat format = format_of(frame, wanted.matrix != AVCOL_SPC_UNSPECIFIED);
    if (format == wanted)
        return 0;
    // Only the source format is compared, so one converter must serve one wanted format.
    if (format != from_) {
        const int64_t pixels =
            std::max(int64_t{format.width} * format.height, int64_t{wanted.width} * wanted.height);
        if (const int error = set_up(format, wanted, ZT_BackendThreadsFor(pixels, threads));
            error < 0)
            return error;
    }
    const int64_t pts = frame->pts;
    if (const int error = av_buffersrc_add_frame(source_, frame); error < 0)
        return error;
    // av_buffersrc_add_frame has taken over the frame's references and left it blank, so the
    // result can go into the same frame.
    const int error = av_buffersink_get_frame(sink_, frame);
    frame->pts = pts;
    if (wanted.matrix != AVCOL_SPC_UNSPECIFIED)
        frame->colorspace = wanted.matrix;
    return error;
}

int FrameConverter::set_up(const FrameFormat &from, const FrameFormat &to, int threads)
{
    // Cleared first and set again only on success, so that after a failure the next frame builds
    // the graph anew and doesn't use filters that are gone.
    from_ = {};
    graph_ = make_graph(threads);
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
