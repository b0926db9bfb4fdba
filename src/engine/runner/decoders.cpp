#include "engine/runner/decoders.h"

#include "engine/runner/demuxer.h"
#include "engine/runner/inputs.h"
#include "engine/runner/text.h"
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
constexpr int kSilenceSamples = 4096;
// How far beyond the file's length a time stamp is still believed.
constexpr int64_t kOverrunMs = 10'000;

void log_decoder(const ZT_LocalInput &input, const ZT_LocalStream &stream)
{
    const AVCodecContext *decoder = stream.decoder.get();
    if (stream.kind == kAudio) {
        ZT_Log(ZT_LogLevel::Info, kLogArea, "Input %d audio: stream %d, %s, %d Hz, %s",
               input.number, stream.index, decoder->codec->name, decoder->sample_rate,
               or_unknown(av_get_sample_fmt_name(decoder->sample_fmt)));
        return;
    }
    ZT_Log(ZT_LogLevel::Info, kLogArea,
           "Input %d video: stream %d, %s, %dx%d, %s, range %s, colour space %s, %d/%d fps",
           input.number, stream.index, decoder->codec->name, decoder->width, decoder->height,
           or_unknown(av_get_pix_fmt_name(decoder->pix_fmt)),
           or_unknown(av_color_range_name(decoder->color_range)),
           or_unknown(av_color_space_name(decoder->colorspace)), decoder->framerate.num,
           decoder->framerate.den);
}

int make_decoder(const ZT_LocalInput &input, const ZT_LocalStream &stream, const AVCodec *codec,
                 int threads, CodecPtr *decoder)
{
    const AVStream *in_file = input.format->streams[stream.index];
    decoder->reset(avcodec_alloc_context3(codec));
    if (!*decoder)
        return AVERROR(ENOMEM);
    if (const int error = avcodec_parameters_to_context(decoder->get(), in_file->codecpar);
        error < 0)
        return error;
    (*decoder)->pkt_timebase = in_file->time_base;
    (*decoder)->thread_count = threads;
    if (stream.kind == kVideo)
        (*decoder)->framerate = stream.rate;
    return avcodec_open2(decoder->get(), codec, nullptr);
}

int64_t from_ms(const ZT_LocalStream &stream, int64_t ms)
{
    return av_rescale_q(ms, kMilliseconds, stream.time_base);
}

void set_up_times(const ZT_LocalInput &input, ZT_LocalStream &stream, const AVStream *in_file)
{
    stream.start_offset =
        av_rescale_q(start_us(input.format.get()), kMicroseconds, in_file->time_base);
    if (stream.kind == kAudio) {
        stream.time_base = {1, stream.format.sample_rate};
    } else {
        const AVRational rate = is_positive(stream.rate) ? stream.rate : kUsualRate;
        stream.time_base = in_file->time_base;
        stream.period = std::max<int64_t>(av_rescale_q(1, av_inv_q(rate), stream.time_base), 1);
    }
    stream.next = stream.fill_until = from_ms(stream, std::max<int64_t>(input.seek_ms, 0));
}

// ---- Into the graph

// Once the graph has all it needs of a stream, the decoder's pictures are so much dead weight.
int close_stream(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    if (check_unchanged(run, input) < 0)
        return -1;
    // Without the time at which the last picture ends, the fps filter would drop it.
    for (AVFilterContext *source : stream.sources) {
        const int error = av_buffersrc_close(source, stream.end, 0);
        if (error < 0 && error != AVERROR_EOF)
            return fail(run, error, "Filtergraph error");
    }
    stream.decoder.reset();
    stream.packets = {};
    stream.converter = {};
    stream.frame.reset();
    stream.previous.reset();
    drop_unused_streams(input);
    return 0;
}

// The sources share the picture, and only the one whose clip it falls in goes on with it.
void note_picture_cost(ZT_LocalRun &run, const ZT_LocalStream &stream, const AVFrame *frame)
{
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format),
                                               frame->width, frame->height, 1);
    const int64_t period_us = av_rescale_q(stream.period, stream.time_base, kMicroseconds);
    if (bytes > 0 && period_us > 0) {
        run.picture_bytes_per_s =
            std::max(run.picture_bytes_per_s, av_rescale(bytes, kUsPerSecond, period_us));
    }
}

int push(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream, AVFrame *frame,
         int64_t duration)
{
    if (stream.kind == kVideo)
        note_picture_cost(run, stream, frame);
    for (AVFilterContext *source : stream.sources) {
        const int error = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (error < 0 && error != AVERROR_EOF)
            return fail(run, error, "Filtergraph error");
    }
    stream.end = av_sat_add64(frame->pts, duration);
    stream.next = stream.kind == kVideo ? av_sat_add64(frame->pts, stream.period) : stream.end;

    // A picture trim ends on the first picture that it does not want.
    const int64_t covered = stream.kind == kVideo ? frame->pts : stream.end;
    if (stream.needed_until && covered >= *stream.needed_until)
        return close_stream(run, input, stream);
    return 0;
}

int push_decoded(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    AVFrame *frame = stream.frame.get();
    stream.frame_due = false;
    stream.fill_until = INT64_MIN;
    if (stream.kind == kAudio)
        return push(run, input, stream, frame, frame->nb_samples);
    std::swap(stream.frame, stream.previous);
    av_frame_unref(stream.frame.get());
    return push(run, input, stream, frame,
                frame_duration(frame) > 0 ? frame_duration(frame) : stream.period);
}

// ---- Holes
//
// A clip starts with the first frame that its trim lets through and lasts as long as its frames do.
// So where a stream starts late, ends early or lacks a part, the clip and all after it would move.
// Such a hole is filled, with silence or with the nearest picture.

// Imprecise time stamps cancel each other out, while lost blocks add up.
int64_t sound_missing_before(const ZT_LocalStream &stream, int64_t time)
{
    return av_sat_add64(av_sat_sub64(time, stream.next), stream.sound_missing);
}

void fill_sound_before(ZT_LocalStream &stream, int64_t time)
{
    stream.sound_missing = sound_missing_before(stream, time);
    if (stream.sound_missing > from_ms(stream, kSlackMs)) {
        stream.next = av_sat_sub64(time, std::exchange(stream.sound_missing, 0));
        stream.fill_until = time;
    }
}

void fill_pictures_before(ZT_LocalStream &stream, int64_t time)
{
    const int64_t hole = av_sat_sub64(time, stream.next);
    // A graph without trims, such as a proxy's, keeps the pictures' times as they are.
    if (stream.needed_until && hole > std::max(from_ms(stream, kSlackMs), stream.period))
        stream.fill_until = av_sat_sub64(time, stream.period / 2);
}

// At an edge, of the stream or of damage, even the smallest hole in the sound is a real one.
void fill_hole_before(ZT_LocalStream &stream, int64_t time, bool at_edge)
{
    if (stream.kind == kVideo)
        fill_pictures_before(stream, time);
    else if (at_edge)
        stream.fill_until = time;
    else
        fill_sound_before(stream, time);
}

int push_silence(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    const FramePtr silence(av_frame_alloc());
    if (!silence)
        return fail_out_of_memory(run);
    const int samples = static_cast<int>(
        std::min<int64_t>(av_sat_sub64(stream.fill_until, stream.next), kSilenceSamples));
    if (const int error = make_silence(silence.get(), stream.format, samples); error < 0)
        return fail(run, error, "Error decoding");
    silence->pts = stream.next;
    return push(run, input, stream, silence.get(), silence->nb_samples);
}

int push_repeat(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    const FramePtr &nearest = stream.previous->buf[0] ? stream.previous : stream.frame;
    const FramePtr repeat(av_frame_clone(nearest.get()));
    if (!repeat)
        return fail_out_of_memory(run);
    repeat->pts = stream.next;
    return push(run, input, stream, repeat.get(), stream.period);
}

// ---- Decoding

// AVI stamps its packets in the order of decoding, so a decoder that reorders pictures gives each
// the stamp of a later one.
int64_t reorder_delay(const ZT_LocalInput &input, const ZT_LocalStream &stream)
{
    return format_is(input.format.get(), "avi") ? stream.decoder->has_b_frames * stream.period : 0;
}

// A frame whose time stamp is missing or absurd follows on from the one before.
int64_t time_of(const ZT_LocalInput &input, ZT_LocalStream &stream, const AVFrame *frame)
{
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return stream.next;
    const AVRational file_base = stream.decoder->pkt_timebase;
    const int64_t time = av_sat_sub64(frame->best_effort_timestamp, stream.start_offset);
    const int64_t ms = av_rescale_q(time, file_base, kMilliseconds);
    const int64_t length =
        length_is_a_guess(input.format.get()) ? 0 : length_ms(input.format.get());
    if (ms < -kOverrunMs || ms > (length > 0 ? length + kOverrunMs : kMaxTimeMs))
        return stream.next;
    if (stream.kind == kVideo)
        return av_sat_sub64(time, reorder_delay(input, stream));
    // Many containers round their time stamps to more than a sample.
    return av_rescale_delta(file_base, time, stream.time_base, frame->nb_samples,
                            &stream.exact_sound, stream.time_base);
}

// Sound is joined block to block, so any that goes back in time, as in files that were glued
// together, would lengthen its clip. Such pictures are dropped by the graph itself.
bool is_overtaken(const ZT_LocalStream &stream, int64_t time)
{
    return stream.kind == kAudio && stream.needed_until && stream.decoded > 0 &&
           sound_missing_before(stream, time) < -from_ms(stream, kSlackMs);
}

bool is_used_up(const PacketSupply &packets)
{
    return packets.at_end && packets.waiting.empty();
}

// A picture before the next stretch that the graph takes and in none is dropped, and with it the
// hole that it leaves.
bool is_spare_picture(const ZT_LocalInput &input, ZT_LocalStream &stream, const AVFrame *frame)
{
    if (stream.kind != kVideo || stream.takes.empty())
        return false;
    const int64_t ms = av_rescale_q(time_of(input, stream, frame), stream.time_base, kMilliseconds);
    stream.latest_ms = ms;
    if (!is_spare(stream, ms))
        return false;
    ++stream.decoded;
    ++stream.spare;
    if (!stream.passed_over_from)
        stream.passed_over_from = ms;
    return true;
}

int accept_frame(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    AVFrame *frame = stream.frame.get();
    const bool after_damage = stream.failures > 0;
    // The frames that a decoder has held back until the end are from before any damage there.
    if (!is_used_up(stream.packets))
        stream.failures = 0;
    if (is_spare_picture(input, stream, frame))
        return 0;
    const int error = stream.converter.convert(frame, stream.format, run.threads);
    if (error == AVERROR(EAGAIN))
        return 0;
    if (error < 0)
        return fail(run, error, "Error decoding");

    frame->pts = time_of(input, stream, frame);
    if (is_overtaken(stream, frame->pts))
        return 0;
    frame->sample_aspect_ratio = stream.pixel_shape;
    // The graph turns pictures upright itself. A matrix left on them could reach the file, and
    // whatever plays it would turn them once more.
    av_frame_remove_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    const bool first = stream.decoded++ == 0;
    if (first) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  input %d: first %s decoded, pts %" PRId64,
               input.number, kind_name(stream.kind), frame->pts);
    }
    if (stream.passed_over_from &&
        av_rescale_q(frame->pts, stream.time_base, kMilliseconds) > *stream.passed_over_from) {
        stream.passed_over_from.reset();
        stream.next = frame->pts;
    }
    fill_hole_before(stream, frame->pts, first || after_damage);
    stream.frame_due = true;
    // A picture decoded ahead waits until the graph asks, as if it had been decoded then.
    if (stream.reading_ahead)
        return 0;
    return stream.fill_until > stream.next ? 0 : push_decoded(run, input, stream);
}

int accept_end(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    if (check_complete(run, input, stream) < 0)
        return -1;
    // Sound may have ended before the seek point, but a seek always stops at a picture.
    const bool nothing = stream.decoded == 0 && (stream.kind == kVideo || stream.failures > 0);
    if (nothing || stream.failures > kMaxFailuresAtEnd)
        return fail(run, AVERROR_INVALIDDATA, "Error decoding");
    stream.drained = true;
    if (stream.needed_until)
        fill_hole_before(stream, *stream.needed_until, true);
    return 0;
}

// Decoders answer damaged data with all manner of errors, and most recover from it.
int skip_damage(ZT_LocalRun &run, ZT_LocalStream &stream, int error)
{
    if (error == AVERROR(ENOMEM) || ++stream.failures > kMaxFailuresInARow)
        return fail(run, error, "Error decoding");
    return 0;
}

// ---- The decoders' share of the render's threads
//
// Each thread of a decoder of pictures holds pictures of its own, so a decoder costs memory for
// each of its threads, whether it works or waits for its clip. The decoders of pictures that run at
// once share the render's threads: no more than a crossfade's two and the one that reads ahead for
// the clip after them, each with at least two threads, so that decoding never falls on the main
// loop's thread.
constexpr int kDecodersAtOnce = 3;
constexpr int kLeastDecoderThreads = 2;

bool has_started(const ZT_LocalStream &stream)
{
    return stream.kind == kVideo && stream.threaded && stream.decoder;
}

int started_decoders(const ZT_LocalJob &job)
{
    return static_cast<int>(std::ranges::count_if(
        job.inputs, [](const ZT_LocalInput &input) { return has_started(input.streams[kVideo]); }));
}

int decoder_share(const ZT_LocalRun &run)
{
    const auto with_pictures =
        std::ranges::count_if(run.now.inputs, [](const ZT_LocalInput &input) {
            return input.streams[kVideo].index >= 0;
        });
    const int sharing = static_cast<int>(std::clamp<int64_t>(with_pictures, 1, kDecodersAtOnce));
    return std::max(run.threads / sharing, kLeastDecoderThreads);
}

// A decoder of pictures gets its threads only once it is read, so that the many inputs of a long
// edit that wait for their turn cost little. Before its first packet it can still be replaced.
int add_threads(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    stream.threaded = true;
    const AVCodec *codec = stream.decoder->codec;
    const AVCodecParameters *picture = input.format->streams[stream.index]->codecpar;
    const int threads =
        std::min(threads_for(run, int64_t{picture->width} * picture->height), decoder_share(run));
    if (stream.kind != kVideo || threads <= 1 ||
        !(codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS)))
        return 0;
    CodecPtr threaded;
    if (const int error = make_decoder(input, stream, codec, threads, &threaded); error < 0)
        return fail(run, error, "Can't open the video decoder for %s", input.path);
    stream.decoder = std::move(threaded);
    return 0;
}

int send_packet(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    if (!stream.threaded && add_threads(run, input, stream) < 0)
        return -1;
    PacketSupply &packets = stream.packets;
    if (packets.waiting.empty() && !packets.at_end && read_packet(run, input, stream) < 0)
        return -1;
    if (packets.waiting.empty() && !packets.at_end)
        return 0;
    if (pass_over_untaken(run, input, stream) < 0)
        return -1;
    if (packets.waiting.empty() && !packets.at_end)
        return 0;
    const PacketPtr packet = packets.waiting.empty() ? nullptr : take_packet(packets);
    const int error = avcodec_send_packet(stream.decoder.get(), packet.get());
    return error < 0 ? skip_damage(run, stream, error) : 0;
}

int decode(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    const int error = avcodec_receive_frame(stream.decoder.get(), stream.frame.get());
    if (error == AVERROR(EAGAIN))
        return send_packet(run, input, stream);
    if (error == AVERROR_EOF)
        return accept_end(run, input, stream);
    return error < 0 ? skip_damage(run, stream, error) : accept_frame(run, input, stream);
}

int feed(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream)
{
    if (stream.fill_until > stream.next) {
        return stream.kind == kVideo ? push_repeat(run, input, stream)
                                     : push_silence(run, input, stream);
    }
    if (stream.frame_due)
        return push_decoded(run, input, stream);
    return stream.drained ? close_stream(run, input, stream) : decode(run, input, stream);
}

// The graph never asks a still for more than its one picture, so its end must be read unasked, or
// a slide show would keep every photograph at full size.
bool is_spent_still(const ZT_LocalInput &input, const ZT_LocalStream &stream)
{
    return stream.decoded == 1 && !stream.needed_until && is_picture_file(input.format.get());
}

} // namespace

int open_decoder(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream, int index)
{
    const char *kind = kind_name(stream.kind);
    AVStream *in_file = input.format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(in_file->codecpar->codec_id);
    if (!codec) {
        return fail(run, 0, "No decoder for the %s in %s (%s)", kind, input.path,
                    avcodec_get_name(in_file->codecpar->codec_id));
    }
    stream.index = index;
    if (stream.kind == kVideo) {
        stream.rate = av_guess_frame_rate(input.format.get(), in_file, nullptr);
        // As for the probe, the container's word on it goes before the decoder's.
        stream.pixel_shape = av_guess_sample_aspect_ratio(input.format.get(), in_file, nullptr);
    }
    stream.frame.reset(av_frame_alloc());
    stream.previous.reset(av_frame_alloc());
    if (!stream.frame || !stream.previous)
        return fail_out_of_memory(run);
    if (const int error = make_decoder(input, stream, codec, 1, &stream.decoder); error < 0)
        return fail(run, error, "Can't open the %s decoder for %s", kind, input.path);
    const AVCodecContext *decoder = stream.decoder.get();

    log_decoder(input, stream);
    stream.format = graph_format(decoder, run.output.matrix);
    if (stream.format.format < 0 || (stream.format.width <= 0 && !stream.format.is_sound()))
        return fail(run, 0, "Unknown %s format in %s", kind, input.path);
    set_up_times(input, stream, in_file);
    return 0;
}

unsigned hunger(const ZT_LocalStream &stream)
{
    unsigned requests = 0;
    for (AVFilterContext *source : stream.sources)
        requests += av_buffersrc_get_nb_failed_requests(source);
    return requests;
}

// ---- Reading ahead
//
// A decoder that would meet only spare pictures on its way to the next clip that it serves works
// through them while the graph takes its pictures elsewhere; at the clip's turn, it would hold up
// the whole render for as long. It stops at the first picture that the graph takes, which then
// waits for the graph to ask for it, so the graph gets its pictures as it would have.

// Each time the graph is fed, each decoder that may read ahead is given up to this many packets or
// frames: more than it meets for each picture of the render.
constexpr int kReadAheadSteps = 4;

bool may_read_ahead(const ZT_LocalJob &job, const ZT_LocalStream &stream)
{
    if (stream.kind != kVideo || stream.takes.empty() || !stream.decoder || stream.frame_due ||
        stream.drained || stream.fill_until > stream.next)
        return false;
    // One that hasn't started waits for its turn among those that run at once: the inputs come in
    // the order of their first clips, so those that start are the nearest.
    if (!stream.threaded && started_decoders(job) >= kDecodersAtOnce)
        return false;
    // A decoder that has given nothing yet starts at a keyframe, which may well be spare.
    if (!stream.latest_ms)
        return true;
    const int64_t period_ms = av_rescale_q(stream.period, stream.time_base, kMilliseconds);
    return is_between_takes(stream, *stream.latest_ms + period_ms);
}

int read_ahead(ZT_LocalRun &run, const ZT_LocalStream *fed)
{
    for (ZT_LocalInput &input : run.now.inputs) {
        ZT_LocalStream &stream = input.streams[kVideo];
        for (int step = 0;
             step < kReadAheadSteps && &stream != fed && may_read_ahead(run.now, stream); step++) {
            stream.reading_ahead = true;
            const int error = decode(run, input, stream);
            stream.reading_ahead = false;
            if (error < 0)
                return -1;
        }
    }
    return 0;
}

int feed_graph(ZT_LocalRun &run)
{
    ZT_LocalInput *chosen_input = nullptr;
    ZT_LocalStream *chosen = nullptr;
    for (ZT_LocalInput &input : run.now.inputs) {
        for (ZT_LocalStream &stream : input.streams) {
            if (!stream.decoder)
                continue;
            if (is_spent_still(input, stream))
                return feed(run, input, stream);
            if (!chosen || hunger(stream) > hunger(*chosen)) {
                chosen_input = &input;
                chosen = &stream;
            }
        }
    }
    if (!chosen) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  no input left to read, outputs not ended");
        return fail(run, 0, "The filtergraph stalled before the end");
    }
    if (feed(run, *chosen_input, *chosen) < 0)
        return -1;
    return read_ahead(run, chosen);
}

} // namespace runner
