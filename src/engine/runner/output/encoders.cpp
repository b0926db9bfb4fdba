/*
 * Picks the encoders of a render and sets them up from what the output graph's sinks deliver.
 * choose_encoders goes first and needs the muxer from new_muxer; it leaves unopened contexts and
 * the colour matrix in run.output. The tails read those, and the output graph is built from the
 * tails, so open_encoder can only follow once that graph has its sinks. When opening fails for
 * pictures, a second context with a small frame tells whether the size was to blame.
 */
#include "engine/runner/output/encoders.h"

#include "engine/encoding/choice.h"
#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "engine/runner/graph/job_graph.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace runner {
namespace {

// These get a fixed quantiser through global_quality; a video codec missing here is tried with a
// "crf" option instead.
constexpr AVCodecID kQuantiserCodecs[] = {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
                                          AV_CODEC_ID_MJPEG, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263P};
// MPEG-4 stores its time base in 16 bits.
constexpr int kMaxMpeg4RateTerm = 65535;
// In rising order, so that a wish halfway between two rates gets the lower one: 144000 becomes
// 128000.
constexpr int kMp2BitRates[] = {32000,  48000,  56000,  64000,  80000,  96000,  112000,
                                128000, 160000, 192000, 224000, 256000, 320000, 384000};
// Below that sample rate MP2 has no bit rates above this one.
constexpr int kMp2LowSampleRate = 32000;
constexpr int kMp2LowMaxBitRate = 160000;
// A frame that every encoder takes, even one that takes only a few sizes.
constexpr int kTrialWidth = 128, kTrialHeight = 96;

int choose_encoder(ZT_LocalRun &run, Kind kind)
{
    const ZT_JobOutput &out = run.now.job.out;
    const ZT_Name &wanted = kind == kVideo ? out.vcodec : out.acodec;
    const AVFormatContext *muxer = run.output.muxer.get();
    const AVCodec *codec =
        encoding::find_encoder(muxer->oformat, muxer->url, media_type(kind), wanted);
    if (!codec)
        return fail(run, 0, "No %s encoder for %s", kind_name(kind), out.output.c_str());
    // An empty name is no wish, so a warning is due only when a named encoder had to give way. The
    // job goes on with the other one.
    if (!wanted.empty() && wanted.view() != codec->name) {
        ZT_Log(ZT_LogLevel::Warning, kLogArea,
               "The %s encoder %s can't write %s: %s takes its place", kind_name(kind),
               wanted.c_str(), out.output.c_str(), codec->name);
    }
    // Allocating for the codec also fills in codec, codec_id and the private options, which are
    // read and set below long before the encoder is opened.
    run.output[kind].encoder.reset(avcodec_alloc_context3(codec));
    return run.output[kind].encoder ? 0 : fail_out_of_memory(run);
}

// ---- The conversions

// A file has one colour matrix. HD footage keeps its own, since converting it is slow and some
// players would take it for BT.709 all the same; the other pictures are converted to that.
void choose_matrix(ZT_LocalRun &run)
{
    const AVCodec *codec = run.output[kVideo].encoder->codec;
    // Raw video and encoders that take no YUV keep the matrix unspecified, whatever the files
    // hold.
    const bool bt709 = codec->id != AV_CODEC_ID_RAWVIDEO &&
                       is_yuv(encoding::pixel_format_for(codec)) && has_bt709_pictures(run);
    run.output.matrix = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_UNSPECIFIED;
}

// ---- The settings

void set_picture_quality(AVCodecContext *encoder, ZT_EncoderLevel level)
{
    if (std::ranges::count(kQuantiserCodecs, encoder->codec_id) > 0) {
        // global_quality counts in lambda units, 118 to one quantiser step: a qscale of 3 is
        // stored as 354.
        encoder->global_quality = level.qscale * FF_QP2LAMBDA;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        return;
    }
    // Without private options, or without one called "crf", the frame's size sets the bit rate:
    // 1920x1080 at 4 bits per pixel gives 8294400 bit/s. The class is checked first because
    // av_opt_set needs an object that begins with one.
    const std::string crf = std::to_string(level.crf);
    if (!encoder->codec->priv_class || av_opt_set(encoder->priv_data, "crf", crf.c_str(), 0) < 0)
        encoder->bit_rate = int64_t{encoder->width} * encoder->height * level.bits_per_pixel;
}

void describe_colours(AVCodecContext *encoder, AVColorSpace matrix)
{
    // Motion JPEG is marked full range before the matrix is looked at. With neither case met, the
    // context keeps its defaults.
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
    // For MPEG-4, 30000/1001 stays as it is, while 120000/1001 gives way to the nearest ratio
    // whose terms both fit. This must happen before the time base is derived from the rate.
    AVRational rate = picture_rate(output.sink);
    if (encoder->codec_id == AV_CODEC_ID_MPEG4)
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, kMaxMpeg4RateTerm);
    encoder->width = av_buffersink_get_w(output.sink);
    encoder->height = av_buffersink_get_h(output.sink);
    encoder->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(output.sink));
    encoder->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(output.sink);
    encoder->framerate = rate;
    // Normally one tick is one picture, 1/25 s at 25 fps. With source times kept, the sink's finer
    // ticks are used, and framerate then only tells how long a picture lasts.
    encoder->time_base =
        run.output.keeps_source_times ? av_buffersink_get_time_base(output.sink) : av_inv_q(rate);
    describe_colours(encoder, run.output.matrix);
    // Comes after the size is set, since the fallback bit rate is computed from width and height.
    set_picture_quality(encoder, ZT_VideoLevel(&run.now.job.out));
}

void log_pictures(const AVCodecContext *encoder)
{
    ZT_Log(ZT_LogLevel::Info, kLogArea,
           "Video encoder: %s, %dx%d, %s, %d/%d fps, %" PRId64 " bit/s", encoder->codec->name,
           encoder->width, encoder->height, or_unknown(av_get_pix_fmt_name(encoder->pix_fmt)),
           encoder->framerate.num, encoder->framerate.den, encoder->bit_rate);
}

int sound_bit_rate(const ZT_JobOutput &out, const AVCodecContext *encoder)
{
    int wanted = ZT_AudioBitRate(&out);
    if (encoder->codec_id != AV_CODEC_ID_MP2)
        return wanted;
    if (encoder->sample_rate < kMp2LowSampleRate)
        wanted = std::min(wanted, kMp2LowMaxBitRate);
    // Takes the listed rate nearest to the wish: 200000 at 48000 Hz becomes 192000. At 24000 Hz
    // the cap has already made it 160000.
    return std::ranges::min(kMp2BitRates, {}, [&](int rate) { return std::abs(rate - wanted); });
}

int set_up_sound(ZT_LocalRun &run, const ZT_LocalOutput &output)
{
    AVCodecContext *encoder = output.encoder.get();
    encoder->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(output.sink));
    encoder->sample_rate = av_buffersink_get_sample_rate(output.sink);
    // One tick is one sample, so a frame's end is its time plus its number of samples.
    encoder->time_base = {1, encoder->sample_rate};
    if (const int error = av_buffersink_get_ch_layout(output.sink, &encoder->ch_layout); error < 0)
        return fail(run, error, "Can't read the audio layout");
    // Lossless encoders have no rate to aim for. For the others the sample rate must be set by
    // now, as the MP2 limit depends on it.
    if (!ZT_EncoderLossless(encoder->codec->name))
        encoder->bit_rate = sound_bit_rate(run.now.job.out, encoder);
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Audio encoder: %s, %d Hz, %s, %" PRId64 " bit/s",
           encoder->codec->name, encoder->sample_rate,
           or_unknown(av_get_sample_fmt_name(encoder->sample_fmt)), encoder->bit_rate);
    return 0;
}

// Must run after the size is set, which the thread count depends on, and before the encoder is
// opened, when these fields take effect.
void set_up_for_file(const ZT_LocalRun &run, AVCodecContext *encoder)
{
    // AVI can't say when a reordered picture is due, so the pictures would lag behind the sound.
    if (run.output.container_is("avi"))
        encoder->max_b_frames = 0;
    // Such containers keep the codec's headers in their own header, so the encoder must put them
    // in its extradata instead of in the packets.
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
    const AVCodecContext *refused = output.encoder.get();
    // A frame that already fits within the trial's size can't have been refused for being too
    // large.
    if (refused->width <= kTrialWidth && refused->height <= kTrialHeight)
        return false;
    const CodecPtr trial(avcodec_alloc_context3(codec));
    if (!trial)
        return false;
    set_up_pictures(run, output, trial.get());
    set_up_for_file(run, trial.get());
    // The size shrinks only after all else is set, so the bit rate and thread count remain those
    // of the real frame and the size alone differs.
    trial->width = kTrialWidth;
    trial->height = kTrialHeight;
    return avcodec_open2(trial.get(), codec, nullptr) >= 0;
}

int refuse_the_size(ZT_LocalRun &run, const AVCodecContext *encoder, const AVCodec *codec)
{
    fail(run, 0, "The frame of %dx%d is too large for the video encoder %s", encoder->width,
         encoder->height, codec->name);
    // Lets this case be told from other failures, which carry only a message.
    run.result.refusal = ZT_JobError::FrameTooLarge;
    return -1;
}

} // namespace

int new_muxer(const char *path, MuxerPtr *muxer)
{
    const std::string name = file_url(path);
    AVFormatContext *made = nullptr;
    const int error =
        avformat_alloc_output_context2(&made, encoding::container_for(path), nullptr, name.c_str());
    // On failure `made` is null, so the caller's pointer ends up empty; a muxer it held before is
    // freed either way.
    muxer->reset(made);
    return error;
}

int choose_encoders(ZT_LocalRun &run)
{
    // Without sound the audio encoder stays null, and set_up_file_job reads that as an output that
    // isn't wanted.
    const bool sound = encoding::takes_sound(run.output.muxer->oformat, run.now.job);
    if (choose_encoder(run, kVideo) < 0 || (sound && choose_encoder(run, kAudio) < 0))
        return -1;
    // Depends on the video encoder's pixel format, so it can't come earlier.
    choose_matrix(run);
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Encoders: %s, %s", run.output[kVideo].encoder->codec->name,
           sound ? run.output[kAudio].encoder->codec->name : "no audio");
    return 0;
}

std::string encoder_tail(const ZT_LocalRun &run, Kind kind)
{
    const CodecPtr &encoder = run.output[kind].encoder;
    if (kind == kVideo)
        return encoding::picture_tail(run.now.job.out, encoder->codec,
                                      run.output.matrix == AVCOL_SPC_BT709);
    return encoder ? encoding::sound_tail(run.now.job.out, encoder->codec) : "";
}

bool keeps_source_times(const ZT_LocalRun &run)
{
    const ZT_LocalJob &first = run.now;
    // The time bases are compared as ratios, so 1/600 equals 2/1200. If the graph changed the time
    // base, its ticks are no longer the source's.
    return !first.inputs.empty() && run.output[kVideo].encoder->codec_id == AV_CODEC_ID_MJPEG &&
           run.output.container_is("mov") &&
           av_cmp_q(av_buffersink_get_time_base(first.graph.sink(kVideo)),
                    first.inputs[0].streams[kVideo].time_base()) == 0;
}

std::string rate_tail(const ZT_LocalRun &run)
{
    // Reads the job graph's sink, as the output graph is still waiting for this very text.
    return encoding::rate_tail(run.output[kVideo].encoder->codec_id,
                               picture_rate(run.now.graph.sink(kVideo)));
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

    // Kept aside because a failed open clears it from the context, while the trial and the
    // messages still need it.
    const AVCodec *codec = encoder->codec;
    if (const int error = avcodec_open2(encoder, codec, nullptr); error < 0) {
        if (kind == kVideo && refuses_only_the_size(run, output, codec))
            return refuse_the_size(run, encoder, codec);
        return fail(run, error, "Can't open the %s encoder %s", kind_name(kind), codec->name);
    }
    // The encoder settles its frame size only on opening, so the sink can't be told before.
    if (kind == kAudio)
        match_frame_size(run);
    return 0;
}

void match_frame_size(ZT_LocalRun &run)
{
    const ZT_LocalOutput &output = run.output[kAudio];
    const AVCodecContext *encoder = output.encoder.get();
    // A size of 0 means no fixed size, as with PCM; AAC wants 1024 samples a frame. A render
    // without sound has no encoder here, and nothing is done.
    if (encoder && encoder->frame_size > 0 &&
        !(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        av_buffersink_set_frame_size(output.sink, encoder->frame_size);
}

} // namespace runner
