#include "engine/probe.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "engine/probe/presentation.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>

using namespace runner;

namespace {

// Silent pictures that last no longer than this are a still.
constexpr int64_t kLongestStillMs = 120;

void read_streams(const AVFormatContext *demuxer, ZT_Source *out)
{
    out->length = length_ms(demuxer);
    for (const AVStream *stream : std::span(demuxer->streams, demuxer->nb_streams)) {
        out->has_video |= stream_is(stream, AVMEDIA_TYPE_VIDEO);
        out->has_audio |= stream_is(stream, AVMEDIA_TYPE_AUDIO);
        if (out->length == 0)
            out->length = length_ms(stream);
    }
}

// A measured length this near the claimed one is the same: the container may know better how long
// its last picture lasts.
constexpr int64_t kLengthSlackMs = 1000;

// What a file claims may be an end counted from time stamp 0 rather than from its first, and an
// AVI's header may count pictures that it doesn't hold, or none at all. Where the file starts
// later than 0, or its index makes a look at its end cheap, its last packets settle it.
int64_t held_length(AVFormatContext *demuxer, int64_t claimed)
{
    const int64_t start = start_us(demuxer) / kUsPerMs;
    if (length_is_a_guess(demuxer) || is_picture_file(demuxer) ||
        (start <= 0 && !indexes_every_packet(demuxer)))
        return claimed;
    const std::optional<int64_t> end = measured_end_ms(demuxer);
    if (!end)
        return claimed;
    const int64_t from_zero = claimed - start;
    const int64_t nearer =
        std::abs(from_zero - *end) < std::abs(claimed - *end) ? from_zero : claimed;
    return std::abs(nearer - *end) <= kLengthSlackMs ? nearer : *end;
}

// A mean rate that is further than this from the nominal one shows dropped or drifting pictures.
constexpr double kRateTolerance = 0.002;

// Where a file doesn't say when its pictures end, they are not counted on for its last moments.
constexpr int64_t kDoubtfulEndMs = 250;

// Matroska has no lengths for its streams, but most writers note in a tag where each one ends.
double tagged_end_ms(const AVFormatContext *demuxer, const AVStream *stream)
{
    const AVDictionaryEntry *tag =
        av_dict_get(stream->metadata, "DURATION", nullptr, AV_DICT_IGNORE_SUFFIX);
    int64_t us = 0;
    if (!tag || av_parse_time(&us, tag->value, true) < 0)
        return 0;
    return (static_cast<double>(us) - start_us(demuxer)) / kUsPerMs;
}

ZT_SourceTiming read_timing(const AVFormatContext *demuxer, const AVStream *stream, AVRational rate,
                            int64_t length)
{
    ZT_SourceTiming timing{.stamp_unit = av_q2d(stream->time_base) * kMsPerSecond};
    if (stream->start_time != AV_NOPTS_VALUE) {
        const int64_t origin = av_rescale_q(start_us(demuxer), kMicroseconds, stream->time_base);
        timing.start = std::clamp<double>(
            av_sat_sub64(stream->start_time, origin) * timing.stamp_unit, 0, length);
    }
    timing.end = stream->duration > 0 ? timing.start + stream->duration * timing.stamp_unit
                                      : tagged_end_ms(demuxer, stream);
    // The stream's own count may be as wrong as the file's.
    if (length > 0)
        timing.end = std::min<double>(timing.end, length);
    if (timing.end <= 0)
        timing.end = std::max<int64_t>(length - kDoubtfulEndMs, 1);
    timing.variable_rate =
        av_q2d(rate) > 0 && av_q2d(stream->avg_frame_rate) > 0 &&
        std::abs(av_q2d(stream->avg_frame_rate) / av_q2d(rate) - 1) > kRateTolerance;
    return timing;
}

void read_picture_facts(AVFormatContext *demuxer, ZT_Source *out)
{
    const int index = find_stream(demuxer, AVMEDIA_TYPE_VIDEO, 0);
    if (index < 0)
        return;
    AVStream *stream = demuxer->streams[index];
    const AVRational shape = av_guess_sample_aspect_ratio(demuxer, stream, nullptr);
    const AVRational rate = av_guess_frame_rate(demuxer, stream, nullptr);
    ZT_SourceSetVideo(out, stream->codecpar->width, stream->codecpar->height, shape.num, shape.den,
                      rate.num, rate.den);
    out->timing = read_timing(demuxer, stream, rate, out->length);
    // A render in windows chooses its colour matrix before it opens the files of later windows.
    out->bt709 = stream->codecpar->color_space == AVCOL_SPC_BT709;
    const AVCodecDescriptor *codec = avcodec_descriptor_get(stream->codecpar->codec_id);
    out->intra_only = codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY);
}

struct Extent {
    int packets = 0;
    int64_t end_ms = 0;
};

Extent read_through(AVFormatContext *demuxer)
{
    const PacketPtr packet(av_packet_alloc());
    Extent extent;
    while (packet && extent.packets < INT_MAX && av_read_frame(demuxer, packet.get()) >= 0) {
        extent.packets++;
        extent.end_ms = std::clamp(end_ms(demuxer, packet.get()), extent.end_ms, kMaxTimeMs);
        av_packet_unref(packet.get());
    }
    return extent;
}

void tell_stills_and_animations(AVFormatContext *demuxer, ZT_Source *out)
{
    if (format_is(demuxer, "gif") || format_is(demuxer, "apng")) {
        // Neither the length nor the rate gives the count when the pictures are shown for different
        // times, and an APNG does not even give its length.
        const Extent extent = read_through(demuxer);
        if (out->length == 0)
            out->length = extent.end_ms;
        out->is_anim = out->length > kLongestStillMs;
        out->timing.loop_pictures = out->is_anim ? extent.packets : 0;
    }
    out->is_still = is_picture_file(demuxer) || out->length <= kLongestStillMs;
    if (out->is_still)
        out->length = 0;
}

// A single picture can mislead about its fields, as the first of a film whose later ones are
// interlaced; more would make adding a long movie slower.
constexpr int kPicturesForFields = 4;

// Some files open, and tell of pictures that can't be shown: damaged ones, sizes beyond the
// library's limits, kinds that its decoder can't read, such as animated WebP. The first pictures
// tell, or the library's error says why there is none. A still is refused for any damage, since
// it is all there is to show.
int decode_pictures(const char *path, const ZT_Source &source, FirstPictures *pictures)
{
    DemuxerPtr demuxer;
    int status = open_demuxer(path, &demuxer);
    if (status >= 0)
        status = avformat_find_stream_info(demuxer.get(), nullptr);
    if (status < 0)
        return status;
    const int index = find_stream(demuxer.get(), AVMEDIA_TYPE_VIDEO, 0);
    if (index < 0)
        return AVERROR_STREAM_NOT_FOUND;
    const int wanted = source.is_still ? 1 : kPicturesForFields;
    return decode_first_pictures(demuxer.get(), index, wanted, source.is_still, pictures);
}

void read_turn_and_fields(AVFormatContext *demuxer, const FirstPictures &pictures, ZT_Source *out)
{
    const int index = find_stream(demuxer, AVMEDIA_TYPE_VIDEO, 0);
    // An animation is neither turned nor interlaced.
    if (index >= 0 && !format_is(demuxer, "gif") && !format_is(demuxer, "apng"))
        read_presentation(demuxer->streams[index], pictures, out);
}

const char *turn_note(ZT_Turn turn)
{
    constexpr const char *kNotes[] = {
        "",
        ", mirrored",
        ", turned upside down",
        ", flipped",
        ", mirrored about its diagonal",
        ", turned right",
        ", mirrored about its other diagonal",
        ", turned left",
    };
    return kNotes[static_cast<int>(turn)];
}

void log_facts(const char *path, const ZT_Source &src)
{
    const char *kind = src.is_still ? "still picture" : src.has_video ? "picture" : "no picture";
    ZT_Log(ZT_LogLevel::Info, "probe",
           "%s: %" PRId64 " ms, %s %dx%d (pixel shape %d:%d) at %d/%d fps%s%s%s, %s", path,
           src.length, kind, src.width, src.height, src.sar_num, src.sar_den, src.rate_num,
           src.rate_den, src.intra_only ? ", keyframes only" : "", turn_note(src.turn),
           src.fields == ZT_Fields::Progressive ? "" : ", interlaced",
           src.has_audio ? "sound" : "no sound");
}

} // namespace

ZT_ProbeResult ZT_ProbeMedia(const char *path, ZT_Source *out, ZT_ProbeError *error)
{
    *out = {};
    if (error)
        *error = {};

    DemuxerPtr demuxer;
    int status = open_demuxer(path, &demuxer);
    if (status >= 0)
        status = avformat_find_stream_info(demuxer.get(), nullptr);
    if (status < 0) {
        if (error)
            *error = error_text(status);
        ZT_Log(ZT_LogLevel::Warning, "probe", "%s: can't open%s%s", path, error ? ": " : "",
               error ? error->c_str() : "");
        return ZT_ProbeResult::CantOpen;
    }

    read_streams(demuxer.get(), out);
    out->length = held_length(demuxer.get(), out->length);
    read_picture_facts(demuxer.get(), out);
    if (const int index = find_stream(demuxer.get(), AVMEDIA_TYPE_AUDIO, 0); index >= 0)
        out->timing.sample_rate = demuxer->streams[index]->codecpar->sample_rate;
    if (out->has_video && !out->has_audio)
        tell_stills_and_animations(demuxer.get(), out);
    // Sound alone is quick to read through; a movie might take minutes.
    if (out->has_audio && !out->has_video && length_is_a_guess(demuxer.get()))
        out->length = read_through(demuxer.get()).end_ms;
    if (!out->has_video && !out->has_audio) {
        ZT_Log(ZT_LogLevel::Warning, "probe", "%s: no picture or sound", path);
        return ZT_ProbeResult::NoMedia;
    }
    if (out->length == 0 && !out->is_still) {
        ZT_Log(ZT_LogLevel::Warning, "probe", "%s: no length", path);
        return ZT_ProbeResult::NoLength;
    }
    if (out->has_video) {
        FirstPictures pictures;
        if (status = decode_pictures(path, *out, &pictures); status < 0) {
            const std::string reason =
                status == AVERROR_EOF ? "no picture in it" : error_text(status);
            if (error)
                *error = reason;
            ZT_Log(ZT_LogLevel::Warning, "probe", "%s: can't decode its pictures: %s", path,
                   reason.c_str());
            return ZT_ProbeResult::BadPictures;
        }
        read_turn_and_fields(demuxer.get(), pictures, out);
    }
    log_facts(path, *out);
    return ZT_ProbeResult::Ok;
}
