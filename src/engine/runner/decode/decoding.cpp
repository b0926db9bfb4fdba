// Opening a stream's decoder, decoding its packets and pushing its frames into the graph.
#include "engine/runner/decode/stream_decoder.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

namespace runner {
namespace {

// More than a recording that starts between two keyframes can cause.
constexpr int kMaxFailuresInARow = 1000;
// A stream that ends in this many is as good as cut off, like a download that was never finished.
constexpr int kMaxFailuresAtEnd = 12;
// How far beyond the file's length a time stamp is still believed.
constexpr int64_t kOverrunMs = 10'000;

} // namespace

// ---- Opening

void StreamDecoder::log_opened() const
{
    const AVCodecContext *decoder = decoder_.get();
    if (kind_ == kAudio) {
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Input %d audio: stream %d, %s, %d Hz, %s",
               file_->number(), index_, decoder->codec->name, decoder->sample_rate,
               or_unknown(av_get_sample_fmt_name(decoder->sample_fmt)));
        return;
    }
    ZT_Log(ZT_LogLevel::Info, kLogArea,
           "Input %d video: stream %d, %s, %dx%d, %s, range %s, colour space %s, %d/%d fps",
           file_->number(), index_, decoder->codec->name, decoder->width, decoder->height,
           or_unknown(av_get_pix_fmt_name(decoder->pix_fmt)),
           or_unknown(av_color_range_name(decoder->color_range)),
           or_unknown(av_color_space_name(decoder->colorspace)), decoder->framerate.num,
           decoder->framerate.den);
}

int StreamDecoder::make_decoder(const AVCodec *codec, int threads, CodecPtr *decoder) const
{
    const AVStream *in_file = file_->format()->streams[index_];
    decoder->reset(avcodec_alloc_context3(codec));
    if (!*decoder)
        return AVERROR(ENOMEM);
    if (const int error = avcodec_parameters_to_context(decoder->get(), in_file->codecpar);
        error < 0)
        return error;
    (*decoder)->pkt_timebase = in_file->time_base;
    (*decoder)->thread_count = threads;
    if (kind_ == kVideo)
        (*decoder)->framerate = rate_;
    return avcodec_open2(decoder->get(), codec, nullptr);
}

int64_t StreamDecoder::from_ms(int64_t ms) const
{
    return av_rescale_q(ms, kMilliseconds, time_base_);
}

int64_t StreamDecoder::to_ms(int64_t time) const
{
    return av_rescale_q(time, time_base_, kMilliseconds);
}

void StreamDecoder::set_up_times(const AVStream *in_file)
{
    start_offset_ = av_rescale_q(start_us(file_->format()), kMicroseconds, in_file->time_base);
    if (kind_ == kAudio) {
        time_base_ = {1, format_.sample_rate};
    } else {
        const AVRational rate = is_positive(rate_) ? rate_ : kUsualRate;
        time_base_ = in_file->time_base;
        period_ = std::max<int64_t>(av_rescale_q(1, av_inv_q(rate), time_base_), 1);
    }
    next_ = fill_until_ = from_ms(std::max<int64_t>(file_->seek_ms(), 0));
}

int StreamDecoder::open(const StageContext &context, int index, AVColorSpace matrix)
{
    const char *kind = kind_name(kind_);
    AVFormatContext *format = file_->format();
    AVStream *in_file = format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(in_file->codecpar->codec_id);
    if (!codec) {
        return context.fail(0, "No decoder for the %s in %s (%s)", kind, file_->path(),
                            avcodec_get_name(in_file->codecpar->codec_id));
    }
    index_ = index;
    if (kind_ == kVideo) {
        rate_ = av_guess_frame_rate(format, in_file, nullptr);
        // As for the probe, the container's word on it goes before the decoder's.
        pixel_shape_ = av_guess_sample_aspect_ratio(format, in_file, nullptr);
    }
    frame_.reset(av_frame_alloc());
    previous_.reset(av_frame_alloc());
    if (!frame_ || !previous_)
        return context.fail_out_of_memory();
    if (const int error = make_decoder(codec, 1, &decoder_); error < 0)
        return context.fail(error, "Can't open the %s decoder for %s", kind, file_->path());
    file_->read_stream(kind_, index_);

    log_opened();
    format_ = graph_format(decoder_.get(), matrix);
    if (format_.format < 0 || (format_.width <= 0 && !format_.is_sound()))
        return context.fail(0, "Unknown %s format in %s", kind, file_->path());
    set_up_times(in_file);
    return 0;
}

std::string StreamDecoder::source_arguments() const
{
    std::string text = runner::source_arguments(format_, time_base_);
    if (kind_ != kVideo)
        return text;
    text += formatted(":pixel_aspect=%d/%d", pixel_shape_.num, pixel_shape_.den);
    if (is_positive(rate_))
        text += formatted(":frame_rate=%d/%d", rate_.num, rate_.den);
    return text + colour_arguments(decoder_.get(), format_);
}

void StreamDecoder::feed_into(AVFilterContext *source, std::optional<int64_t> trim_end)
{
    if (sources_.empty() || !trim_end)
        needed_until_ = trim_end;
    else if (needed_until_)
        needed_until_ = std::max(*needed_until_, *trim_end);
    sources_.add(source);
}

// ---- Into the graph

// Once the graph has all it needs of a stream, the decoder's pictures are so much dead weight.
int StreamDecoder::close(const StageContext &context)
{
    if (file_->check_unchanged(context) < 0)
        return -1;
    if (const int error = sources_.close(end_); error < 0)
        return context.fail(error, "Filtergraph error");
    decoder_.reset();
    converter_ = {};
    frame_.reset();
    previous_.reset();
    file_->stop_reading(kind_);
    return 0;
}

// The sources share the picture, and only the one whose clip it falls in goes on with it.
void StreamDecoder::note_picture_cost(const StageContext &context, const AVFrame *frame) const
{
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format),
                                               frame->width, frame->height, 1);
    const int64_t period_us = av_rescale_q(period_, time_base_, kMicroseconds);
    if (bytes > 0 && period_us > 0) {
        context.picture_bytes_per_s =
            std::max(context.picture_bytes_per_s, av_rescale(bytes, kUsPerSecond, period_us));
    }
}

int StreamDecoder::push(const StageContext &context, AVFrame *frame, int64_t duration)
{
    if (kind_ == kVideo)
        note_picture_cost(context, frame);
    if (const int error = sources_.push(frame); error < 0)
        return context.fail(error, "Filtergraph error");
    end_ = av_sat_add64(frame->pts, duration);
    next_ = kind_ == kVideo ? av_sat_add64(frame->pts, period_) : end_;

    // A picture trim ends on the first picture that it does not want.
    const int64_t covered = kind_ == kVideo ? frame->pts : end_;
    if (needed_until_ && covered >= *needed_until_)
        return close(context);
    return 0;
}

int StreamDecoder::push_decoded(const StageContext &context)
{
    AVFrame *frame = frame_.get();
    frame_due_ = false;
    fill_until_ = INT64_MIN;
    if (kind_ == kAudio)
        return push(context, frame, frame->nb_samples);
    std::swap(frame_, previous_);
    av_frame_unref(frame_.get());
    return push(context, frame, frame_duration(frame) > 0 ? frame_duration(frame) : period_);
}

// ---- Decoding

// AVI stamps its packets in the order of decoding, so a decoder that reorders pictures gives each
// the stamp of a later one.
int64_t StreamDecoder::reorder_delay() const
{
    return format_is(file_->format(), "avi") ? decoder_->has_b_frames * period_ : 0;
}

// A frame whose time stamp is missing or absurd follows on from the one before.
int64_t StreamDecoder::time_of(const AVFrame *frame)
{
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return next_;
    const AVRational file_base = decoder_->pkt_timebase;
    const int64_t time = av_sat_sub64(frame->best_effort_timestamp, start_offset_);
    const int64_t ms = av_rescale_q(time, file_base, kMilliseconds);
    const AVFormatContext *format = file_->format();
    const int64_t length = length_is_a_guess(format) ? 0 : length_ms(format);
    if (ms < -kOverrunMs || ms > (length > 0 ? length + kOverrunMs : kMaxTimeMs))
        return next_;
    if (kind_ == kVideo)
        return av_sat_sub64(time, reorder_delay());
    // Many containers round their time stamps to more than a sample.
    return av_rescale_delta(file_base, time, time_base_, frame->nb_samples, &exact_sound_,
                            time_base_);
}

// Sound is joined block to block, so any that goes back in time, as in files that were glued
// together, would lengthen its clip. Such pictures are dropped by the graph itself.
bool StreamDecoder::is_overtaken(int64_t time) const
{
    return kind_ == kAudio && needed_until_ && decoded_ > 0 &&
           sound_missing_before(time) < -from_ms(kSlackMs);
}

bool StreamDecoder::is_used_up() const
{
    return file_->at_end(kind_) && file_->waiting(kind_).empty();
}

int StreamDecoder::accept_frame(const StageContext &context)
{
    AVFrame *frame = frame_.get();
    const bool after_damage = failures_ > 0;
    // The frames that a decoder has held back until the end are from before any damage there.
    if (!is_used_up())
        failures_ = 0;
    if (is_spare_picture(frame))
        return 0;
    const int error = converter_.convert(frame, format_, context.threads);
    if (error == AVERROR(EAGAIN))
        return 0;
    if (error < 0)
        return context.fail(error, "Error decoding");

    frame->pts = time_of(frame);
    if (is_overtaken(frame->pts))
        return 0;
    frame->sample_aspect_ratio = pixel_shape_;
    // The graph turns pictures upright itself. A matrix left on them could reach the file, and
    // whatever plays it would turn them once more.
    av_frame_remove_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    const bool first = decoded_++ == 0;
    if (first) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  input %d: first %s decoded, pts %" PRId64,
               file_->number(), kind_name(kind_), frame->pts);
    }
    if (passed_over_from_ && to_ms(frame->pts) > *passed_over_from_) {
        passed_over_from_.reset();
        next_ = frame->pts;
    }
    fill_hole_before(frame->pts, first || after_damage);
    frame_due_ = true;
    // A picture decoded ahead waits until the graph asks, as if it had been decoded then.
    if (reading_ahead_)
        return 0;
    return is_filling() ? 0 : push_decoded(context);
}

int StreamDecoder::accept_end(const StageContext &context)
{
    const std::optional<int64_t> needed_ms =
        needed_until_ ? std::optional(to_ms(*needed_until_)) : std::nullopt;
    if (file_->check_complete(context, kind_, needed_ms, to_ms(end_), to_ms(period_)) < 0)
        return -1;
    // Sound may have ended before the seek point, but a seek always stops at a picture.
    const bool nothing = decoded_ == 0 && (kind_ == kVideo || failures_ > 0);
    if (nothing || failures_ > kMaxFailuresAtEnd)
        return context.fail(AVERROR_INVALIDDATA, "Error decoding");
    drained_ = true;
    if (needed_until_)
        fill_hole_before(*needed_until_, true);
    return 0;
}

// Decoders answer damaged data with all manner of errors, and most recover from it.
int StreamDecoder::skip_damage(const StageContext &context, int error)
{
    if (error == AVERROR(ENOMEM) || ++failures_ > kMaxFailuresInARow)
        return context.fail(error, "Error decoding");
    return 0;
}

int StreamDecoder::send_packet(const StageContext &context)
{
    if (!threaded_ && add_threads(context) < 0)
        return -1;
    const auto waits = [&] { return file_->waiting(kind_).empty() && !file_->at_end(kind_); };
    if (waits() && file_->read(context, kind_) < 0)
        return -1;
    if (waits())
        return 0;
    if (pass_over_untaken(context) < 0)
        return -1;
    if (waits())
        return 0;
    const PacketPtr packet = file_->waiting(kind_).empty() ? nullptr : file_->take(kind_);
    const int error = avcodec_send_packet(decoder_.get(), packet.get());
    return error < 0 ? skip_damage(context, error) : 0;
}

int StreamDecoder::decode(const StageContext &context)
{
    const int error = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (error == AVERROR(EAGAIN))
        return send_packet(context);
    if (error == AVERROR_EOF)
        return accept_end(context);
    return error < 0 ? skip_damage(context, error) : accept_frame(context);
}

int StreamDecoder::feed(const StageContext &context)
{
    if (is_filling())
        return kind_ == kVideo ? push_repeat(context) : push_silence(context);
    if (frame_due_)
        return push_decoded(context);
    return drained_ ? close(context) : decode(context);
}

bool StreamDecoder::is_spent_still() const
{
    return decoded_ == 1 && !needed_until_ && is_picture_file(file_->format());
}

void StreamDecoder::log_passing_over() const
{
    if (passed_over_ > 0 || spare_ > 0)
        ZT_Log(ZT_LogLevel::Debug, kLogArea,
               "Input %d: %" PRId64 " packets of pictures passed over, %" PRId64
               " pictures decoded and dropped before the graph",
               file_->number(), passed_over_, spare_);
}

} // namespace runner
