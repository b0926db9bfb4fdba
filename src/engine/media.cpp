/*
 * Probes a media file into a ZT_Source, and looks up encoders by name. The probe opens the path,
 * has FFmpeg read the stream information, then fills the one ZT_Source in three steps, the last of
 * which judges stills by what the first stored. A file that fails the checks after that still
 * leaves the facts found so far in the output.
 */
#include "engine/media.h"

#include "engine/runner/demuxer.h"
#include "engine/runner/text.h"
#include "model/log.h"

#include <cinttypes>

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
        // The container's length comes first. Streams are asked only while it is 0, so the first
        // one with a length settles it.
        if (out->length == 0)
            out->length = length_ms(stream);
    }
}

void read_picture_facts(AVFormatContext *demuxer, ZT_Source *out)
{
    const int index = find_stream(demuxer, AVMEDIA_TYPE_VIDEO, 0);
    // Without a video stream the picture fields keep the zeros set by the caller.
    if (index < 0)
        return;
    AVStream *stream = demuxer->streams[index];
    const AVRational shape = av_guess_sample_aspect_ratio(demuxer, stream, nullptr);
    const AVRational rate = av_guess_frame_rate(demuxer, stream, nullptr);
    ZT_SourceSetVideo(out, stream->codecpar->width, stream->codecpar->height, shape.num, shape.den,
                      rate.num, rate.den);
    const AVCodecDescriptor *codec = avcodec_descriptor_get(stream->codecpar->codec_id);
    out->intra_only = codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY);
}

void tell_stills_and_animations(const AVFormatContext *demuxer, ZT_Source *out)
{
    if (!out->has_video || out->has_audio)
        return;
    const std::string_view name = demuxer->iformat->name;
    // A length of 0 passes too, so a silent picture of unknown length is a still. A silent GIF of
    // 100 ms is a still and not an animation; one of 500 ms is an animation unless
    // is_picture_file() claims it.
    out->is_still = is_picture_file(demuxer) || out->length <= kLongestStillMs;
    out->is_anim = !out->is_still && (name == "gif" || name == "apng");
    if (out->is_still)
        out->length = 0;
}

void log_facts(const char *path, const ZT_Source &src)
{
    const char *kind = src.is_still ? "still picture" : src.has_video ? "picture" : "no picture";
    ZT_Log(ZT_LogLevel::Info, "probe",
           "%s: %" PRId64 " ms, %s %dx%d (pixel shape %d:%d) at %d/%d fps%s, %s", path, src.length,
           kind, src.width, src.height, src.sar_num, src.sar_den, src.rate_num, src.rate_den,
           src.intra_only ? ", keyframes only" : "", src.has_audio ? "sound" : "no sound");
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
    read_picture_facts(demuxer.get(), out);
    tell_stills_and_animations(demuxer.get(), out);
    if (!out->has_video && !out->has_audio) {
        ZT_Log(ZT_LogLevel::Warning, "probe", "%s: no picture or sound", path);
        return ZT_ProbeResult::NoMedia;
    }
    // Stills have had their length set to 0, so they are let through. A silent picture of length 0
    // is a still by now, which leaves only files with sound to fail here.
    if (out->length == 0 && !out->is_still) {
        ZT_Log(ZT_LogLevel::Warning, "probe", "%s: no length", path);
        return ZT_ProbeResult::NoLength;
    }
    log_facts(path, *out);
    return ZT_ProbeResult::Ok;
}

bool ZT_HaveEncoder(const char *name)
{
    return avcodec_find_encoder_by_name(name) != nullptr;
}
