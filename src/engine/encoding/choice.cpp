/*
 * Turns an output's path and settings into a container, encoders and the filter text that goes
 * before each encoder. ZT_JobChooseEncoders takes these in order, since each step needs the one
 * before: the container decides which codecs pass, and the encoder found decides which formats and
 * rates its filters ask for. The answers come from FFmpeg's own tables, corrected by a few rules
 * for particular containers. Nothing is kept between calls.
 */
#include "engine/encoding/choice.h"

#include "engine/ffmpeg/text.h"

#include <algorithm>

namespace encoding {
namespace {

// Tried from left to right, so the order is one of preference.
constexpr AVCodecID vfall[] = {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG};
constexpr AVCodecID afall[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_MP2, AV_CODEC_ID_PCM_S16LE};
constexpr AVCodecID kProgramStreamCodecs[] = {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
                                              AV_CODEC_ID_H264,       AV_CODEC_ID_MP2,
                                              AV_CODEC_ID_MP3,        AV_CODEC_ID_AC3};

constexpr int kPreferredSampleRates[] = {48000, 44100};
// The rates of MPEG-1 and MPEG-2 pictures. The encoders list more than they accept.
constexpr AVRational kMpegRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                     {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
// A GIF counts its times in hundredths of a second.
constexpr AVRational kMaxGifRate = {100, 1};

template <typename List, typename Value>
bool contains(const List &list, const Value &value)
{
    return std::ranges::find(list, value) != std::end(list);
}

// For a picture file, the one that its suffix stands for.
AVCodecID usual_codec(const AVOutputFormat *container, const char *path, AVMediaType type)
{
    return av_guess_codec(container, nullptr, path, nullptr, type);
}

// The library's query can't tell for some containers, and is too hopeful for others.
bool can_hold(const AVOutputFormat *container, const char *path, AVCodecID codec)
{
    const std::string_view name = container->name;
    // With out.png only PNG passes, so an MJPEG encoder asked for by name gives way to the PNG
    // one.
    if (name == "image2")
        return codec == usual_codec(container, path, AVMEDIA_TYPE_VIDEO);
    if (name == "gif")
        return codec == AV_CODEC_ID_GIF;
    if (name == "mpeg")
        return contains(kProgramStreamCodecs, codec);
    if (codec == AV_CODEC_ID_FLAC && (name == "mp4" || name == "mov"))
        return false;
    // The query answers 1 for yes, 0 for no and a negative number when it has no information, so
    // an unknown pairing counts as possible.
    return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// 0 leaves the graph's rate as it is.
int sample_rate_for(const ZT_JobOutput &out, const AVCodec *codec)
{
    const auto rates = sample_rates(codec);
    // An empty list means that the encoder states no limit. A rate of 0 is in no list, so an
    // encoder that has one gets a definite rate even then.
    if (rates.empty() || contains(rates, out.arate))
        return out.arate;
    // Goes by the order of the preferred rates, not the encoder's: 22050 asked of an encoder that
    // lists 44100 and 48000 becomes 48000.
    const auto preferred = std::ranges::find_first_of(kPreferredSampleRates, rates);
    return preferred != std::end(kPreferredSampleRates) ? *preferred : rates[0];
}

} // namespace

const AVOutputFormat *container_for(const char *path)
{
    const AVOutputFormat *format = av_guess_format(nullptr, path, nullptr);
    // Still null in a library built without MP4, so callers have to check.
    return format ? format : av_guess_format("mp4", nullptr, nullptr);
}

bool names_its_container(const char *path)
{
    return av_guess_format(nullptr, path, nullptr) != nullptr;
}

const AVCodec *find_encoder(const AVOutputFormat *container, const char *path, AVMediaType type,
                            const ZT_Name &wanted)
{
    const AVCodec *named = avcodec_find_encoder_by_name(wanted.c_str());
    // The type is checked too, as a sound encoder's name may have been given for the pictures.
    if (named && named->type == type && can_hold(container, path, named->id))
        return named;
    if (const AVCodec *codec = avcodec_find_encoder(usual_codec(container, path, type)))
        return codec;
    using Codecs = std::span<const AVCodecID>;
    // The spans give two arrays of different lengths one type. For sound in an "mpeg" container,
    // AAC is refused here and MP2 comes next.
    for (const AVCodecID id : type == AVMEDIA_TYPE_VIDEO ? Codecs(vfall) : Codecs(afall)) {
        const AVCodec *codec = avcodec_find_encoder(id);
        if (codec && can_hold(container, path, id))
            return codec;
    }
    return nullptr;
}

bool takes_sound(const AVOutputFormat *container, const ZT_Job &job)
{
    return !job.aout.empty() && container->audio_codec != AV_CODEC_ID_NONE;
}

AVPixelFormat pixel_format_for(const AVCodec *codec)
{
    const auto formats = pixel_formats(codec);
    return formats.empty() || contains(formats, AV_PIX_FMT_YUV420P) ? AV_PIX_FMT_YUV420P
                                                                    : formats[0];
}

std::string picture_tail(const ZT_JobOutput &out, const AVCodec *codec, bool bt709)
{
    if (codec->id == AV_CODEC_ID_RAWVIDEO)
        return "null";
    std::string text;
    // A height of -2 keeps the proportions and rounds to an even number, which 4:2:0 needs:
    // 1920x1080 at width 500 becomes 500x282. Without a width, the height is ignored.
    if (out.width > 0)
        text += formatted("scale=%d:%d,", out.width, out.height > 0 ? out.height : -2);
    // JPEG is always BT.601 in full range.
    if (codec->id == AV_CODEC_ID_MJPEG) {
        text += formatted("scale=out_range=full%s,",
                          bt709 ? ":in_color_matrix=bt709:out_color_matrix=bt601" : "");
    }
    // The format comes last, so that it holds for what the scaling puts out. It also follows the
    // comma that each earlier piece ends in.
    return text + "format=pix_fmts=" + av_get_pix_fmt_name(pixel_format_for(codec));
}

std::string sound_tail(const ZT_JobOutput &out, const AVCodec *codec)
{
    std::string options;
    if (const auto formats = sample_formats(codec); !formats.empty()) {
        const auto format = contains(formats, AV_SAMPLE_FMT_FLTP) ? AV_SAMPLE_FMT_FLTP : formats[0];
        options += formatted(":sample_fmts=%s", av_get_sample_fmt_name(format));
    }
    if (const int rate = sample_rate_for(out, codec); rate > 0)
        options += formatted(":sample_rates=%d", rate);
    if (const auto layouts = channel_layouts(codec); !layouts.empty()) {
        const auto is_stereo = [](auto &layout) { return layout_text(layout) == "stereo"; };
        options += ":channel_layouts=";
        options += std::ranges::any_of(layouts, is_stereo) ? "stereo" : layout_text(layouts[0]);
    }
    // Each option brings its own leading colon, and the first one's is cut off:
    // ":sample_rates=48000:channel_layouts=stereo" loses one character.
    return options.empty() ? "anull" : "aformat=" + options.substr(1);
}

std::optional<AVRational> substitute_rate(AVCodecID codec, AVRational rate)
{
    if (codec == AV_CODEC_ID_GIF && av_cmp_q(rate, kMaxGifRate) > 0)
        return kMaxGifRate;
    if (codec != AV_CODEC_ID_MPEG1VIDEO && codec != AV_CODEC_ID_MPEG2VIDEO)
        return std::nullopt;
    // The next higher one loses no picture.
    for (const AVRational allowed : kMpegRates) {
        // Relies on the list being in ascending order. At 15 the first entry not below it is
        // 24000/1001; at 50/2 the match is 25/1, equal in value, so nothing is converted.
        if (av_cmp_q(allowed, rate) >= 0)
            return av_cmp_q(allowed, rate) == 0 ? std::nullopt : std::optional(allowed);
    }
    // Above the highest rate pictures have to go: 120 becomes 60.
    return std::span(kMpegRates).back();
}

std::string rate_tail(AVCodecID codec, AVRational rate)
{
    const std::optional<AVRational> substitute = substitute_rate(codec, rate);
    return substitute ? formatted("fps=%d/%d,", substitute->num, substitute->den) : "";
}

} // namespace encoding

ZT_JobEncoders ZT_JobChooseEncoders(const ZT_Job *job, int rate_num, int rate_den)
{
    using namespace encoding;
    const char *path = job->out.output.c_str();
    const AVOutputFormat *container = container_for(path);
    ZT_JobEncoders chosen;
    if (!container)
        return chosen;
    // Named only when the path doesn't tell, so that a command line needs "-f" just for the MP4
    // fallback.
    if (!names_its_container(path))
        chosen.container = container->name;
    chosen.one_picture = std::string_view(container->name) == "image2";
    if (const AVCodec *codec = find_encoder(container, path, AVMEDIA_TYPE_VIDEO, job->out.vcodec)) {
        chosen.video = codec->name;
        chosen.pictures = picture_tail(job->out, codec, false);
        // A caller that doesn't know the rate passes 0 for both, and no rate filter is written.
        if (rate_num > 0 && rate_den > 0)
            chosen.rate = rate_tail(codec->id, {rate_num, rate_den});
    }
    if (!takes_sound(container, *job))
        return chosen;
    if (const AVCodec *codec = find_encoder(container, path, AVMEDIA_TYPE_AUDIO, job->out.acodec)) {
        chosen.audio = codec->name;
        chosen.sound = sound_tail(job->out, codec);
    }
    return chosen;
}

bool ZT_HaveEncoder(const char *name)
{
    return avcodec_find_encoder_by_name(name) != nullptr;
}
