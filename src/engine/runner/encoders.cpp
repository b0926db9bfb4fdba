/*
 * Picks an encoder for a job's pictures and sound, writes the filters that bring the graph's
 * frames to what that encoder takes, then sets the encoder up from what the graph really delivers
 * and opens it. The order matters: the muxer must exist before an encoder is chosen, the encoder
 * before its filter text, and the built graph before the rate check and the opening, since both
 * read its sinks. Muxer, encoders and colour matrix are shared through the run's output. The last
 * function gives a job's choices with the same helpers, but opens neither an encoder nor a file.
 */
#include "engine/runner/encoders.h"

#include "engine/runner/demuxer.h"
#include "engine/runner/graph.h"
#include "engine/runner/text.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace runner {
namespace {

// Tried from left to right, once the named encoder and the container's usual codec have both
// failed to give an encoder.
constexpr AVCodecID vfall[] = {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG};
constexpr AVCodecID afall[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_MP2, AV_CODEC_ID_PCM_S16LE};
// Encoders that set_picture_quality steers with a fixed quantiser instead of a CRF or a bit rate.
constexpr AVCodecID kQuantiserCodecs[] = {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
                                          AV_CODEC_ID_MJPEG, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263P};
constexpr AVCodecID kProgramStreamCodecs[] = {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
                                              AV_CODEC_ID_H264,       AV_CODEC_ID_MP2,
                                              AV_CODEC_ID_MP3,        AV_CODEC_ID_AC3};

// The order is the preference: 48000 wins over 44100 even where the encoder lists 44100 first.
constexpr int kPreferredSampleRates[] = {48000, 44100};
// The rates of MPEG-1 and MPEG-2 pictures. The encoders list more than they accept.
constexpr AVRational kMpegRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                     {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
// A GIF counts its times in hundredths of a second.
constexpr AVRational kMaxGifRate = {100, 1};
// MPEG-4 stores its time base in 16 bits.
constexpr int kMaxMpeg4RateTerm = 65535;
// Ascending, so that a wanted rate halfway between two entries gets the lower one.
constexpr int kMp2BitRates[] = {32000,  48000,  56000,  64000,  80000,  96000,  112000,
                                128000, 160000, 192000, 224000, 256000, 320000, 384000};
// Below that sample rate MP2 has no bit rates above this one.
constexpr int kMp2LowSampleRate = 32000;
constexpr int kMp2LowMaxBitRate = 160000;
// A frame that every encoder takes, even one that takes only a few sizes.
constexpr int kTrialWidth = 128, kTrialHeight = 96;

// An empty list contains nothing. Where an empty list means that the encoder takes anything, the
// caller has to test for that first.
template <typename List, typename Value>
bool contains(const List &list, const Value &value)
{
    return std::ranges::find(list, value) != std::end(list);
}

// ---- The choice

// For a picture file, the one that its suffix stands for.
AVCodecID usual_codec(const AVFormatContext *muxer, Kind kind)
{
    // The muxer's URL has to go in as well: for a picture file the format alone doesn't tell PNG
    // from JPEG.
    return av_guess_codec(muxer->oformat, nullptr, muxer->url, nullptr, media_type(kind));
}

// The library's query can't tell for some containers, and is too hopeful for others.
bool can_hold(const AVFormatContext *muxer, AVCodecID codec)
{
    const std::string_view name = muxer->oformat->name;
    // With a name ending in .png only PNG passes, so a JPEG encoder asked for by name is turned
    // down here.
    if (name == "image2")
        return codec == usual_codec(muxer, kVideo);
    if (name == "gif")
        return codec == AV_CODEC_ID_GIF;
    if (name == "mpeg")
        return contains(kProgramStreamCodecs, codec);
    if (codec == AV_CODEC_ID_FLAC && (name == "mp4" || name == "mov"))
        return false;
    // The query gives 1 for yes, 0 for no and a negative error when the muxer can't tell. Only a
    // clear no counts as one.
    return avformat_query_codec(muxer->oformat, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// Looks in three steps: the encoder asked for, if it is of the right kind and the container holds
// its codec; the container's usual codec; then the fallback list. Returns null when none of them
// gives an encoder. The second step doesn't ask can_hold, since the codec comes from the container
// itself.
const AVCodec *find_encoder(const AVFormatContext *muxer, Kind kind, const ZT_Name &wanted)
{
    const AVCodec *named = avcodec_find_encoder_by_name(wanted.c_str());
    if (named && named->type == media_type(kind) && can_hold(muxer, named->id))
        return named;
    if (const AVCodec *codec = avcodec_find_encoder(usual_codec(muxer, kind)))
        return codec;
    using Codecs = std::span<const AVCodecID>;
    for (const AVCodecID id : kind == kVideo ? Codecs(vfall) : Codecs(afall)) {
        const AVCodec *codec = avcodec_find_encoder(id);
        if (codec && can_hold(muxer, id))
            return codec;
    }
    return nullptr;
}

// A container for pictures only, such as GIF, gets the pictures only.
bool takes_sound(const AVFormatContext *muxer, const ZT_Job &job)
{
    return !job.aout.empty() && muxer->oformat->audio_codec != AV_CODEC_ID_NONE;
}

// Allocates the encoder's context but leaves it unopened, because its size, format and rate are
// known only once the graph is built.
int choose_encoder(ZT_LocalRun &run, Kind kind)
{
    const ZT_JobOutput &out = run.now.job.out;
    const ZT_Name &wanted = kind == kVideo ? out.vcodec : out.acodec;
    const AVCodec *codec = find_encoder(run.output.muxer.get(), kind, wanted);
    if (!codec)
        return fail(run, 0, "No %s encoder for %s", kind_name(kind), out.output.c_str());
    // The name is compared, not the codec: another encoder for the same codec is a replacement
    // too, and is logged as one.
    if (!wanted.empty() && wanted.view() != codec->name) {
        ZT_Log(ZT_LogLevel::Warning, kLogArea,
               "The %s encoder %s can't write %s: %s takes its place", kind_name(kind),
               wanted.c_str(), out.output.c_str(), codec->name);
    }
    run.output[kind].encoder.reset(avcodec_alloc_context3(codec));
    return run.output[kind].encoder ? 0 : fail_out_of_memory(run);
}

// ---- The conversions

AVPixelFormat pixel_format_for(const AVCodec *codec)
{
    // An empty list means that the encoder names no limits, so it gets 4:2:0 as well. An encoder
    // that lists formats without YUV420P gets the first of its list.
    const auto formats = pixel_formats(codec);
    return formats.empty() || contains(formats, AV_PIX_FMT_YUV420P) ? AV_PIX_FMT_YUV420P
                                                                    : formats[0];
}

// A file has one colour matrix. HD footage keeps its own, since converting it is slow and some
// players would take it for BT.709 all the same; the other pictures are converted to that.
void choose_matrix(ZT_LocalRun &run)
{
    // Needs the video encoder to be chosen. Raw video is left out because picture_tail converts
    // nothing for it. For MJPEG the value tells which matrix the pictures have before picture_tail
    // turns them into BT.601.
    const AVCodec *codec = run.output[kVideo].encoder->codec;
    const bool bt709 = codec->id != AV_CODEC_ID_RAWVIDEO && is_yuv(pixel_format_for(codec)) &&
                       has_bt709_pictures(run);
    run.output.matrix = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_UNSPECIFIED;
}

// 0 leaves the graph's rate as it is.
int sample_rate_for(const ZT_JobOutput &out, const AVCodec *codec)
{
    // An encoder without a list gets the job's rate unchanged, even 0. With a list of 22050 and
    // 44100, a job rate of 96000 becomes 44100; with a list of 8000 alone it becomes 8000.
    const auto rates = sample_rates(codec);
    if (rates.empty() || contains(rates, out.arate))
        return out.arate;
    const auto preferred = std::ranges::find_first_of(kPreferredSampleRates, rates);
    return preferred != std::end(kPreferredSampleRates) ? *preferred : rates[0];
}

// ---- The settings

void set_picture_quality(AVCodecContext *encoder, ZT_EncoderLevel level)
{
    if (contains(kQuantiserCodecs, encoder->codec_id)) {
        // The context wants lambda units, of which FF_QP2LAMBDA (118) make one quantiser step: a
        // qscale of 3 is stored as 354. The flag is needed too, or the encoder would aim at a bit
        // rate instead.
        encoder->global_quality = level.qscale * FF_QP2LAMBDA;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        return;
    }
    const std::string crf = std::to_string(level.crf);
    // Without a private class the private data can't be searched for options, so that test has to
    // come first. If there is no "crf" to set, the frame's area decides: 1920x1080 at 4 bits per
    // pixel gives 8294400 bit/s. The 64-bit start keeps the product of a large frame from
    // overflowing.
    if (!encoder->codec->priv_class || av_opt_set(encoder->priv_data, "crf", crf.c_str(), 0) < 0)
        encoder->bit_rate = int64_t{encoder->width} * encoder->height * level.bits_per_pixel;
}

void describe_colours(AVCodecContext *encoder, AVColorSpace matrix)
{
    // Matches the full range that picture_tail converts JPEG pictures to. Any other codec without
    // the BT.709 matrix keeps the context's colour fields untouched.
    if (encoder->codec_id == AV_CODEC_ID_MJPEG) {
        encoder->color_range = AVCOL_RANGE_JPEG;
    } else if (matrix == AVCOL_SPC_BT709) {
        // MP4 and QuickTime note the matrix only together with the other two.
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
        encoder->color_range = AVCOL_RANGE_MPEG;
    }
}

// `encoder` is the output's, or one like it.
void set_up_pictures(const ZT_LocalRun &run, const ZT_LocalOutput &output, AVCodecContext *encoder)
{
    // The time base is normally the inverse of this rate, so limiting both terms here limits the
    // time base too. 30000/1001 passes unchanged; a rate with a larger term becomes the nearest
    // fraction that fits.
    AVRational rate = picture_rate(output.sink);
    if (encoder->codec_id == AV_CODEC_ID_MPEG4)
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, kMaxMpeg4RateTerm);
    encoder->width = av_buffersink_get_w(output.sink);
    encoder->height = av_buffersink_get_h(output.sink);
    encoder->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(output.sink));
    encoder->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(output.sink);
    encoder->framerate = rate;
    // Normally one tick is one picture, 1/25 s at 25 fps. When source times are kept, the finer
    // time base of the sink stays, so that uneven gaps between pictures survive.
    encoder->time_base =
        run.output.keeps_source_times ? av_buffersink_get_time_base(output.sink) : av_inv_q(rate);
    describe_colours(encoder, run.output.matrix);
    // Comes after the width and height, from which the fallback bit rate is worked out.
    set_picture_quality(encoder, ZT_VideoLevel(&run.now.job.out));
}

// For an encoder steered by quantiser or CRF, the bit rate shown is just the context's default and
// no target.
void log_pictures(const AVCodecContext *encoder)
{
    ZT_Log(ZT_LogLevel::Info, kLogArea,
           "Video encoder: %s, %dx%d, %s, %d/%d fps, %" PRId64 " bit/s", encoder->codec->name,
           encoder->width, encoder->height, or_unknown(av_get_pix_fmt_name(encoder->pix_fmt)),
           encoder->framerate.num, encoder->framerate.den, encoder->bit_rate);
}

// The MP2 encoder refuses a bit rate outside its table, so the nearest entry is taken: 200000 is
// 8000 away from 192000 and 24000 away from 224000, and becomes 192000. At 22050 Hz a wish for
// 320000 is first cut to 160000.
int sound_bit_rate(const ZT_JobOutput &out, const AVCodecContext *encoder)
{
    int wanted = ZT_AudioBitRate(&out);
    if (encoder->codec_id != AV_CODEC_ID_MP2)
        return wanted;
    if (encoder->sample_rate < kMp2LowSampleRate)
        wanted = std::min(wanted, kMp2LowMaxBitRate);
    return std::ranges::min(kMp2BitRates, {}, [&](int rate) { return std::abs(rate - wanted); });
}

// Copies the sink's format into the encoder, so it needs a built graph. The sample rate has to be
// in place before the bit rate, since MP2's limit depends on it. With a time base of one sample,
// timestamps simply count samples. Lossless encoders get no bit rate, as their size follows from
// the sound.
int set_up_sound(ZT_LocalRun &run, const ZT_LocalOutput &output)
{
    AVCodecContext *encoder = output.encoder.get();
    encoder->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(output.sink));
    encoder->sample_rate = av_buffersink_get_sample_rate(output.sink);
    encoder->time_base = {1, encoder->sample_rate};
    if (const int error = av_buffersink_get_ch_layout(output.sink, &encoder->ch_layout); error < 0)
        return fail(run, error, "Can't read the audio layout");
    if (!ZT_EncoderLossless(encoder->codec->name))
        encoder->bit_rate = sound_bit_rate(run.now.job.out, encoder);
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Audio encoder: %s, %d Hz, %s, %" PRId64 " bit/s",
           encoder->codec->name, encoder->sample_rate,
           or_unknown(av_get_sample_fmt_name(encoder->sample_fmt)), encoder->bit_rate);
    return 0;
}

// Has to run before the encoder is opened, which is when flags and thread count take effect, and
// after the picture size is set, from which the thread count is worked out.
void set_up_for_file(const ZT_LocalRun &run, AVCodecContext *encoder)
{
    // AVI can't say when a reordered picture is due, so the pictures would lag behind the sound.
    if (run.output.container_is("avi"))
        encoder->max_b_frames = 0;
    if (run.output.muxer->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Sound encoders gain nothing from threads. Those from other libraries, such as x264, would
    // otherwise start as many as they like.
    encoder->thread_count = encoder->codec_type == AVMEDIA_TYPE_VIDEO
                                ? threads_for(run, int64_t{encoder->width} * encoder->height)
                                : 1;
}

// Encoders refuse a frame beyond their limits with no more than "invalid argument", and their
// limits differ: MPEG-4 takes less than 8192 pixels a side, MPEG-2 more. So the encoder is asked
// whether it would take the same settings for a small frame. A refusal forgets the codec.
bool refuses_only_the_size(const ZT_LocalRun &run, const ZT_LocalOutput &output,
                           const AVCodec *codec)
{
    // A frame already within the trial size on both sides can't have been refused for being too
    // large. 100x90 stops here, while 100x5000 goes on to the trial.
    const AVCodecContext *refused = output.encoder.get();
    if (refused->width <= kTrialWidth && refused->height <= kTrialHeight)
        return false;
    const CodecPtr trial(avcodec_alloc_context3(codec));
    if (!trial)
        return false;
    // Sets everything up for the real frame first, bit rate and threads included, and shrinks only
    // the size afterwards. The trial then differs from the refused encoder in nothing but its
    // size, so its success puts the blame there.
    set_up_pictures(run, output, trial.get());
    set_up_for_file(run, trial.get());
    trial->width = kTrialWidth;
    trial->height = kTrialHeight;
    return avcodec_open2(trial.get(), codec, nullptr) >= 0;
}

// Records a refusal code beside the message, so that a caller can tell this case from other
// failures without reading the text.
int refuse_the_size(ZT_LocalRun &run, const AVCodecContext *encoder, const AVCodec *codec)
{
    fail(run, 0, "The frame of %dx%d is too large for the video encoder %s", encoder->width,
         encoder->height, codec->name);
    run.result.refusal = ZT_JobError::FrameTooLarge;
    return -1;
}

} // namespace

// ---- The conversions, which the runner and the command line share

std::string picture_tail(const ZT_JobOutput &out, const AVCodec *codec, bool bt709)
{
    // The pass-through filter, so a width set in the job has no effect on raw video.
    if (codec->id == AV_CODEC_ID_RAWVIDEO)
        return "null";
    // Every optional piece ends in a comma and the format filter always closes the chain, so any
    // combination joins up.
    std::string text;
    // A height of -2 lets the scaler keep the proportions and round to an even number, which 4:2:0
    // pictures need: 1920x1080 at a width of 854 would be 480.375 high and becomes 480.
    if (out.width > 0)
        text += formatted("scale=%d:%d,", out.width, out.height > 0 ? out.height : -2);
    // JPEG is always BT.601 in full range.
    if (codec->id == AV_CODEC_ID_MJPEG) {
        text += formatted("scale=out_range=full%s,",
                          bt709 ? ":in_color_matrix=bt709:out_color_matrix=bt601" : "");
    }
    return text + "format=pix_fmts=" + av_get_pix_fmt_name(pixel_format_for(codec));
}

// Collects options that each begin with a colon, then drops the first colon. For float planar,
// 48000 Hz and stereo this gives
// "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo". What the encoder leaves
// open is not mentioned, and with nothing to ask for the pass-through filter stands in.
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
    return options.empty() ? "anull" : "aformat=" + options.substr(1);
}

// Returns nothing when the rate can stay. For MPEG-1 and MPEG-2, 25 stays, 29 becomes 30000/1001,
// and 120, above the whole table, becomes 60 and does lose pictures.
std::optional<AVRational> substitute_rate(AVCodecID codec, AVRational rate)
{
    if (codec == AV_CODEC_ID_GIF && av_cmp_q(rate, kMaxGifRate) > 0)
        return kMaxGifRate;
    if (codec != AV_CODEC_ID_MPEG1VIDEO && codec != AV_CODEC_ID_MPEG2VIDEO)
        return std::nullopt;
    // The next higher one loses no picture.
    for (const AVRational allowed : kMpegRates) {
        // The first entry that isn't lower is the nearest higher one only because the table
        // ascends; keep it sorted.
        if (av_cmp_q(allowed, rate) >= 0)
            return av_cmp_q(allowed, rate) == 0 ? std::nullopt : std::optional(allowed);
    }
    return std::span(kMpegRates).back();
}

// Ends in a comma so that it can stand directly before picture_tail's text, and is empty when no
// change is needed.
std::string rate_tail(AVCodecID codec, AVRational rate)
{
    const std::optional<AVRational> substitute = substitute_rate(codec, rate);
    return substitute ? formatted("fps=%d/%d,", substitute->num, substitute->den) : "";
}

int new_muxer(const char *path, MuxerPtr *muxer)
{
    const std::string name = file_url(path);
    const AVOutputFormat *format = av_guess_format(nullptr, name.c_str(), nullptr);
    AVFormatContext *made = nullptr;
    const int error =
        avformat_alloc_output_context2(&made, format, format ? nullptr : "mp4", name.c_str());
    // Done on failure too: the library then leaves the pointer null, so the caller's muxer ends up
    // empty and not stale.
    muxer->reset(made);
    return error;
}

// The video encoder comes first because choose_matrix reads it. When the container or the job has
// no sound, no audio encoder is made, which encoder_tail and match_frame_size allow for.
int choose_encoders(ZT_LocalRun &run)
{
    const bool sound = takes_sound(run.output.muxer.get(), run.now.job);
    if (choose_encoder(run, kVideo) < 0 || (sound && choose_encoder(run, kAudio) < 0))
        return -1;
    choose_matrix(run);
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Encoders: %s, %s", run.output[kVideo].encoder->codec->name,
           sound ? run.output[kAudio].encoder->codec->name : "no audio");
    return 0;
}

// Expects a video encoder to be there, whereas a missing audio encoder gives an empty text.
std::string encoder_tail(const ZT_LocalRun &run, Kind kind)
{
    const CodecPtr &encoder = run.output[kind].encoder;
    if (kind == kVideo)
        return picture_tail(run.now.job.out, encoder->codec, run.output.matrix == AVCOL_SPC_BT709);
    return encoder ? sound_tail(run.now.job.out, encoder->codec) : "";
}

// True only for MJPEG in QuickTime when the graph hands on the time base of the first input's
// pictures, so that source times fit without rounding. The graph has to be built, and the test for
// empty inputs must stay ahead of the access to the first one.
bool keeps_source_times(const ZT_LocalRun &run)
{
    const ZT_LocalJob &first = run.now;
    return !first.inputs.empty() && run.output[kVideo].encoder->codec_id == AV_CODEC_ID_MJPEG &&
           run.output.container_is("mov") &&
           av_cmp_q(av_buffersink_get_time_base(first.sinks[kVideo]),
                    first.inputs[0].streams[kVideo].time_base) == 0;
}

// Reads the rate from the sink, so a graph must already be built, at first without this filter.
std::string rate_tail(const ZT_LocalRun &run)
{
    return rate_tail(run.output[kVideo].encoder->codec_id, picture_rate(run.now.sinks[kVideo]));
}

int open_encoder(ZT_LocalRun &run, Kind kind)
{
    const ZT_LocalOutput &output = run.output[kind];
    AVCodecContext *encoder = output.encoder.get();
    if (kind == kVideo) {
        set_up_pictures(run, output, encoder);
        log_pictures(encoder);
    } else if (set_up_sound(run, output) < 0) {
        return -1;
    }
    set_up_for_file(run, encoder);

    // Kept aside because a failed opening clears the context's codec, which the trial and both
    // messages still need.
    const AVCodec *codec = encoder->codec;
    if (const int error = avcodec_open2(encoder, codec, nullptr); error < 0) {
        if (kind == kVideo && refuses_only_the_size(run, output, codec))
            return refuse_the_size(run, encoder, codec);
        return fail(run, error, "Can't open the %s encoder %s", kind_name(kind), codec->name);
    }
    // The encoder's frame size is known only after it is opened, so the sink can't be told any
    // earlier.
    if (kind == kAudio)
        match_frame_size(run);
    return 0;
}

// The size is stored in the sink, so each newly built graph needs this call again. An encoder
// wanting 1024 samples then gets 1024 even if the filters produce 1000 at a time. A frame size of
// 0 or the variable-size capability means that frames may come as they are.
void match_frame_size(ZT_LocalRun &run)
{
    const ZT_LocalOutput &output = run.output[kAudio];
    const AVCodecContext *encoder = output.encoder.get();
    if (encoder && encoder->frame_size > 0 &&
        !(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        av_buffersink_set_frame_size(output.sink, encoder->frame_size);
}

} // namespace runner

ZT_JobEncoders ZT_JobChooseEncoders(const ZT_Job *job, int rate_num, int rate_den)
{
    using namespace runner;
    ZT_JobEncoders chosen;
    MuxerPtr muxer;
    // Allocating the muxer creates no file. Without one, the answer goes back with its defaults.
    if (new_muxer(job->out.output.c_str(), &muxer) < 0 || !muxer)
        return chosen;
    // Filled in only when the file's suffix names no format, which is when new_muxer fell back to
    // MP4.
    if (!av_guess_format(nullptr, file_url(job->out.output.c_str()).c_str(), nullptr))
        chosen.container = muxer->oformat->name;
    chosen.one_picture = std::string_view(muxer->oformat->name) == "image2";
    // A missing video encoder leaves its fields at their defaults, and the sound is still looked
    // up.
    if (const AVCodec *codec = find_encoder(muxer.get(), kVideo, job->out.vcodec)) {
        chosen.video = codec->name;
        // No pictures have been looked at here, so BT.709 is taken as absent and a JPEG's text
        // lacks the matrix conversion.
        chosen.pictures = picture_tail(job->out, codec, false);
        // A rate with a zero or negative term counts as unknown and leaves the rate filter unset.
        if (rate_num > 0 && rate_den > 0)
            chosen.rate = rate_tail(codec->id, {rate_num, rate_den});
    }
    if (!takes_sound(muxer.get(), *job))
        return chosen;
    if (const AVCodec *codec = find_encoder(muxer.get(), kAudio, job->out.acodec)) {
        chosen.audio = codec->name;
        chosen.sound = sound_tail(job->out, codec);
    }
    return chosen;
}
