#include "engine/runner/file_job.h"

#include "engine/runner/decoders.h"
#include "engine/runner/demuxer.h"
#include "engine/runner/encoders.h"
#include "engine/runner/graph.h"
#include "engine/runner/text.h"
#include "model/log.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>

namespace runner {
namespace {

// A proxy is opened anew for every frame at the playhead, which takes as long as reading its index.
// That is a quarter of the size when pictures and sound alternate this seldom.
constexpr int kQuickChunkUs = 500'000;

const char *path_of(const ZT_LocalRun &run)
{
    return run.job.out.output.c_str();
}

// ---- Set-up

// Where the muxer writes: beside the target, so that a failure, a cancel or a kill leaves whatever
// has its name as it was. A device has nothing to lose, and is written to as it is.
int make_output_file(ZT_LocalRun &run, std::string *url)
{
    std::error_code unknown;
    if (std::filesystem::is_character_file(path_of(run), unknown)) {
        *url = file_url(path_of(run));
        return 0;
    }
    run.unfinished = Unfinished_Create(path_of(run));
    if (!run.unfinished)
        return fail(run, AVERROR(errno), "Can't write %s", path_of(run));
    *url = file_url(run.unfinished->path.c_str());
    return 0;
}

int make_muxer(ZT_LocalRun &run)
{
    std::string url;
    if (make_output_file(run, &url) < 0)
        return -1;
    if (const int error = new_muxer(path_of(run), &run.output_context, url.c_str()); error < 0)
        return fail(run, error, "Can't create %s", path_of(run));
    AVFormatContext *muxer = run.output_context.get();
    // Or the picture muxer would take the name for a pattern, and write other files.
    if (run.container_is("image2"))
        av_opt_set_int(muxer->priv_data, "update", 1, 0);
    // A playlist's segments get names of the muxer's choosing, which may be those of sources.
    else if (muxer->oformat->flags & AVFMT_NOFILE)
        return fail(run, 0, "Can't write %s: that format takes several files", path_of(run));
    // Or, to make room for the sound encoder's run-up, it would show the first picture twice.
    if (run.container_is("avi"))
        muxer->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    if (run.container_is("mov") && run.job.out.quality == ZT_JobQuality::Quick)
        muxer->max_chunk_duration = kQuickChunkUs;
    return 0;
}

int build_graph_for_encoders(ZT_LocalRun &run, const std::string &rate_filter)
{
    std::string tail = output_chain(run.job, kVideo, rate_filter + encoder_tail(run, kVideo));
    if (run.has_sound())
        tail += output_chain(run.job, kAudio, encoder_tail(run, kAudio));
    ZT_Log(ZT_LogLevel::Debug, kLogArea, "Conversion added to the filtergraph:");
    ZT_LogText(ZT_LogLevel::Debug, kLogArea, tail);
    return build_graph(run, tail);
}

int add_stream(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.outputs[kind];
    const AVCodecContext *encoder = output.encoder.get();
    output.stream = avformat_new_stream(run.output_context.get(), nullptr);
    if (!output.stream)
        return fail_out_of_memory(run);
    if (const int error = avcodec_parameters_from_context(output.stream->codecpar, encoder);
        error < 0)
        return fail(run, error, "Can't set up the %s stream", kind_name(kind));
    output.stream->time_base = encoder->time_base;
    if (kind == kVideo) {
        output.stream->avg_frame_rate = encoder->framerate;
        output.stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
    }
    return 0;
}

int open_file(ZT_LocalRun &run)
{
    AVFormatContext *muxer = run.output_context.get();
    if (!(muxer->oformat->flags & AVFMT_NOFILE)) {
        if (const int error = avio_open(&muxer->pb, muxer->url, AVIO_FLAG_WRITE); error < 0)
            return fail(run, error, "Can't write %s", path_of(run));
    }
    run.file_made = true;
    if (const int error = avformat_write_header(muxer, nullptr); error < 0)
        return fail(run, error, "Can't write %s", path_of(run));
    return 0;
}

// ---- Encoding

int fail_encoding(ZT_LocalRun &run, Kind kind, int error)
{
    return fail(run, error, "Error encoding %s", kind_name(kind));
}

// Writes the encoder's next packet. Returns 1 when there was one.
int write_packet(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.outputs[kind];
    AVPacket *packet = run.packet.get();
    int error = avcodec_receive_packet(output.encoder.get(), packet);
    if (error == AVERROR_EOF)
        output.encoder.reset();
    if (error == AVERROR_EOF || error == AVERROR(EAGAIN))
        return 0;
    if (error < 0)
        return fail_encoding(run, kind, error);

    // FLAC ends on an empty packet that only updates the header, and AVI would take it for sound.
    if (packet->size == 0 && kind == kAudio && run.container_is("avi")) {
        av_packet_unref(packet);
        return 1;
    }
    // A last picture without a duration would lie outside the movie.
    if (kind == kVideo && packet->duration == 0)
        packet->duration =
            av_rescale_q(1, av_inv_q(output.encoder->framerate), output.encoder->time_base);
    packet->stream_index = output.stream->index;
    av_packet_rescale_ts(packet, output.encoder->time_base, output.stream->time_base);
    error = av_interleaved_write_frame(run.output_context.get(), packet);
    return error < 0 ? fail(run, error, "Can't write %s", path_of(run)) : 1;
}

// Hands the frame to the encoder and writes what that gives back.
int send_frame(ZT_LocalRun &run, Kind kind, AVFrame *frame)
{
    AVCodecContext *encoder = run.outputs[kind].encoder.get();
    if (kind == kVideo && (frame->width != encoder->width || frame->height != encoder->height ||
                           frame->format != encoder->pix_fmt))
        return fail_encoding(run, kind, AVERROR_INPUT_CHANGED);
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    // The MPEG encoders take their quantiser from each frame, not from the context.
    frame->quality = encoder->global_quality;
    if (const int error = avcodec_send_frame(encoder, frame); error < 0)
        return fail_encoding(run, kind, error);
    int written = 0;
    do
        written = write_packet(run, kind);
    while (written > 0);
    return written;
}

// Gives the empty frame room for that many samples of what the encoder takes.
bool make_room(AVFrame *frame, const AVCodecContext *encoder, int samples)
{
    frame->nb_samples = samples;
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    return av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) >= 0 &&
           av_frame_get_buffer(frame, 0) >= 0;
}

// Sends the oldest `samples` of the queue as one frame.
int send_queued(ZT_LocalRun &run, int samples)
{
    ZT_LocalOutput &output = run.outputs[kAudio];
    AVFrame *frame = run.frame.get();
    av_frame_unref(frame);
    if (!make_room(frame, output.encoder.get(), samples))
        return fail_out_of_memory(run);
    if (av_audio_fifo_read(output.queue.get(), reinterpret_cast<void **>(frame->extended_data),
                           samples) != samples)
        return fail_encoding(run, kAudio, AVERROR_BUG);
    frame->pts = output.queue_pts;
    output.queue_pts += samples;
    return send_frame(run, kAudio, frame);
}

int queue_samples(ZT_LocalRun &run, uint8_t *const *data, int samples)
{
    ZT_LocalOutput &output = run.outputs[kAudio];
    if (av_audio_fifo_write(output.queue.get(),
                            reinterpret_cast<void **>(const_cast<uint8_t **>(data)),
                            samples) != samples)
        return fail_out_of_memory(run);
    const int frame_size = output.encoder->frame_size;
    while (av_audio_fifo_size(output.queue.get()) >= frame_size) {
        if (send_queued(run, frame_size) < 0)
            return -1;
    }
    return 0;
}

// Fills a hole before the frame that is about to be queued, so that the frames cut from the queue
// keep their times.
int queue_silence(ZT_LocalRun &run, int64_t samples)
{
    const AVCodecContext *encoder = run.outputs[kAudio].encoder.get();
    FramePtr silence(av_frame_alloc());
    if (!silence || !make_room(silence.get(), encoder, encoder->frame_size))
        return fail_out_of_memory(run);
    av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                           encoder->ch_layout.nb_channels, encoder->sample_fmt);
    for (int64_t left = samples; left > 0; left -= silence->nb_samples) {
        const int now = static_cast<int>(std::min<int64_t>(left, silence->nb_samples));
        if (queue_samples(run, silence->extended_data, now) < 0)
            return -1;
    }
    return 0;
}

// The sound of a render in windows, whose frames are cut anew to the encoder's size.
int encode_queued(ZT_LocalRun &run)
{
    ZT_LocalOutput &output = run.outputs[kAudio];
    const AVCodecContext *encoder = output.encoder.get();
    if (!output.queue) {
        output.queue.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels,
                                               encoder->frame_size));
        if (!output.queue)
            return fail_out_of_memory(run);
        output.queue_pts = run.frame->pts;
    }
    // Sending from the queue takes over the run's frame.
    const FramePtr frame(av_frame_clone(run.frame.get()));
    if (!frame)
        return fail_out_of_memory(run);
    const int64_t queued_until = output.queue_pts + av_audio_fifo_size(output.queue.get());
    if (frame->pts > queued_until && queue_silence(run, frame->pts - queued_until) < 0)
        return -1;
    return queue_samples(run, frame->extended_data, frame->nb_samples);
}

int encode(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.outputs[kind];
    AVCodecContext *encoder = output.encoder.get();
    AVFrame *frame = run.frame.get();
    frame->pts =
        place_frame(run, kind, encoder ? encoder->time_base : AVRational{1, frame->sample_rate});
    run.progress.done = std::max(run.progress.done, output.reached_ms);
    if (!encoder)
        return 0;
    if (kind == kAudio && run.rest && takes_one_frame_size(encoder))
        return encode_queued(run);
    return send_frame(run, kind, frame);
}

int end_encoding(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.outputs[kind];
    if (!output.encoder)
        return 0;
    // The last frame may be short.
    if (output.queue) {
        if (const int left = av_audio_fifo_size(output.queue.get());
            left > 0 && send_queued(run, left) < 0)
            return -1;
    }
    output.flushed = true;
    const int error = avcodec_send_frame(output.encoder.get(), nullptr);
    return error < 0 ? fail_encoding(run, kind, error) : 0;
}

int set_up_next_graph(ZT_LocalRun &run)
{
    if (build_graph_for_encoders(run, run.rate_filter) < 0)
        return -1;
    match_frame_size(run);
    return 0;
}

void finish_file(ZT_LocalRun &run)
{
    AVFormatContext *muxer = run.output_context.get();
    int error = av_write_trailer(muxer);
    if (error >= 0)
        error = avio_closep(&muxer->pb);
    if (error >= 0 && run.unfinished)
        error = AVERROR(Unfinished_Commit(std::move(run.unfinished)));
    if (error < 0) {
        fail(run, error, "Can't finish %s", path_of(run));
        return;
    }
    run.progress.done = run.progress.total = std::max(run.progress.done, run.progress.total);
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Done: %s", path_of(run));
    set_state(run, ZT_JobState::Done, path_of(run));
}

} // namespace

int check_output_path(ZT_LocalRun &run)
{
    if (run.job.out.output.empty())
        return fail(run, 0, "The job has no output file");
    for (const ZT_Path &input : std::span(run.job.input, run.job.ninputs)) {
        if (File_Same(input.c_str(), path_of(run)))
            return fail(run, 0, "Can't write %s: it is one of the sources", path_of(run));
    }
    return 0;
}

int set_up_file_job(ZT_LocalRun &run)
{
    if (make_muxer(run) < 0 || choose_encoders(run) < 0 || build_graph_for_encoders(run, "") < 0)
        return -1;
    // Only a finished graph can tell its rate.
    if (const std::optional<AVRational> rate = substitute_rate(run)) {
        run.rate_filter = formatted("fps=%d/%d,", rate->num, rate->den);
        if (build_graph_for_encoders(run, run.rate_filter) < 0)
            return -1;
    }
    for (const Kind kind : kKinds) {
        if (run.outputs[kind].encoder && (open_encoder(run, kind) < 0 || add_stream(run, kind) < 0))
            return -1;
    }
    return open_file(run);
}

Step step_file_job(ZT_LocalRun &run)
{
    // An encoder that looks ahead has many pictures left at the end: one to a step.
    for (const Kind kind : kKinds) {
        if (run.outputs[kind].flushed && run.outputs[kind].encoder)
            return step_from(write_packet(run, kind));
    }
    Kind kind = output_behind(run);
    if (run.starting || (run.outputs[kind].ended && !is_last_job(run)))
        return step_from(start_next_job(run, set_up_next_graph));
    if (run.outputs[kind].ended) {
        finish_file(run);
        return Step::Ended;
    }

    Pull pulled = pull(run, kind);
    // Before it can go on with one output, the graph may have to get rid of the other's frames.
    if (pulled == Pull::Nothing && !run.outputs[other_kind(kind)].ended) {
        kind = other_kind(kind);
        pulled = pull(run, kind, AV_BUFFERSINK_FLAG_NO_REQUEST);
    }
    if (pulled == Pull::Failed)
        return Step::Ended;
    if (pulled == Pull::Nothing)
        return step_from(feed_graph(run));
    if (pulled == Pull::End)
        return step_from(is_last_job(run) ? end_encoding(run, kind) : 0);
    return step_from(encode(run, kind));
}

} // namespace runner
