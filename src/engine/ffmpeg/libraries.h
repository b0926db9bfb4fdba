// The FFmpeg libraries, and all that differs between their versions 5.1 and 7.1.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <cstdint>
#include <span>
#include <string>

// ---- What an encoder takes. An empty list means that it does not say.

#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)

template <typename T>
std::span<const T> supported(const AVCodec *codec, AVCodecConfig config)
{
    // T must be the element type that belongs to config, since the cast from the untyped list
    // checks nothing. A call can succeed and still leave the list null, when the codec states no
    // limits; that and an error both become an empty span.
    const void *list = nullptr;
    int count = 0;
    if (avcodec_get_supported_config(nullptr, codec, config, 0, &list, &count) < 0 || !list)
        return {};
    return {static_cast<const T *>(list), static_cast<size_t>(count)};
}

inline std::span<const AVPixelFormat> pixel_formats(const AVCodec *codec)
{
    return supported<AVPixelFormat>(codec, AV_CODEC_CONFIG_PIX_FORMAT);
}

inline std::span<const AVSampleFormat> sample_formats(const AVCodec *codec)
{
    return supported<AVSampleFormat>(codec, AV_CODEC_CONFIG_SAMPLE_FORMAT);
}

inline std::span<const int> sample_rates(const AVCodec *codec)
{
    return supported<int>(codec, AV_CODEC_CONFIG_SAMPLE_RATE);
}

inline std::span<const AVChannelLayout> channel_layouts(const AVCodec *codec)
{
    return supported<AVChannelLayout>(codec, AV_CODEC_CONFIG_CHANNEL_LAYOUT);
}

#else

// Here the codec's lists carry no count and end with a marker that differs by type, so is_end has
// to recognise the right one. The span leaves the marker out: rates of 48000, 44100, 0 give two
// entries. It points into the codec's own array, so there is nothing to free.
template <typename T, typename IsEnd>
std::span<const T> supported(const T *list, IsEnd is_end)
{
    size_t count = 0;
    // A null list stops the loop at once and gives an empty span.
    while (list && !is_end(list[count]))
        ++count;
    return {list, count};
}

inline std::span<const AVPixelFormat> pixel_formats(const AVCodec *codec)
{
    return supported(codec->pix_fmts, [](auto format) { return format == AV_PIX_FMT_NONE; });
}

inline std::span<const AVSampleFormat> sample_formats(const AVCodec *codec)
{
    return supported(codec->sample_fmts, [](auto format) { return format == AV_SAMPLE_FMT_NONE; });
}

inline std::span<const int> sample_rates(const AVCodec *codec)
{
    return supported(codec->supported_samplerates, [](int rate) { return rate == 0; });
}

inline std::span<const AVChannelLayout> channel_layouts(const AVCodec *codec)
{
    // The list ends with a zeroed layout, which is known by its having no channels.
    return supported(codec->ch_layouts, [](auto &layout) { return layout.nb_channels == 0; });
}

#endif

// How long a decoded frame lasts, in its stream's time base; 0 = unknown.
inline int64_t frame_duration(const AVFrame *frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    // Both branches read the same quantity under the name that the library's version has for it.
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

// The stream's display matrix, nine values; none when it has none.
inline const int32_t *display_matrix(const AVStream *stream)
{
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(61, 0, 0)
    // In this version the side data hangs on the stream's codec parameters, in the other branch on
    // the stream itself.
    const AVPacketSideData *data =
        av_packet_side_data_get(stream->codecpar->coded_side_data,
                                stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    // Readers take nine 32-bit values from the pointer, so a block shorter than 36 bytes counts as
    // no matrix. The pointer leads into the stream's own data and must not be freed or outlive the
    // stream.
    return data && data->size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t *>(data->data)
                                                     : nullptr;
#else
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t *>(data) : nullptr;
#endif
}

inline bool frame_is_interlaced(const AVFrame *frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    // The flag is one bit of several; the conversion to bool turns whatever value that bit has
    // into true.
    return frame->flags & AV_FRAME_FLAG_INTERLACED;
#else
    return frame->interlaced_frame;
#endif
}

inline bool frame_top_field_first(const AVFrame *frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    // This says something only about an interlaced frame, so ask frame_is_interlaced first.
    return frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
    return frame->top_field_first;
#endif
}

// The further arguments of a "buffer" filter, where graphs negotiate colour.
inline std::string colour_arguments([[maybe_unused]] AVColorSpace space,
                                    [[maybe_unused]] AVColorRange range)
{
#if LIBAVFILTER_VERSION_INT >= AV_VERSION_INT(9, 16, 100)
    // The text starts with a colon because it is appended to arguments that are already there. The
    // enums are written as numbers: BT.709 in limited range gives ":colorspace=1:range=1".
    return ":colorspace=" + std::to_string(space) + ":range=" + std::to_string(range);
#else
    return "";
#endif
}

// The same for a "buffer" filter that takes over what a sink delivers.
inline std::string sink_colour_arguments([[maybe_unused]] const AVFilterContext *sink)
{
#if LIBAVFILTER_VERSION_INT >= AV_VERSION_INT(10, 4, 100)
    // Reading these from a sink needs a newer libavfilter than passing them to a "buffer" filter
    // does, hence the separate check. The sink has the negotiated values only once its graph is
    // configured.
    return colour_arguments(av_buffersink_get_colorspace(sink),
                            av_buffersink_get_color_range(sink));
#else
    return "";
#endif
}
