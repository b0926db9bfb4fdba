#include "engine/runner/output/file_job.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "engine/runner/graph/job_graph.h"
#include "engine/runner/output/encoders.h"
#include "engine/runner/output/output_file.h"
#include "model/log.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace runner {
namespace {

// A proxy is opened anew for every frame at the playhead, which takes as long as reading its index.
// That is a quarter of the size when pictures and sound alternate this seldom.
constexpr int kQuickChunkUs = 500'000;

const char *path_of(const ZT_LocalRun &run)
{
    return run.now.job.out.output.c_str();
}

// ---- Set-up

// Every file that the render reads, in this job or a later one.
std::vector<std::string> sources_of(const ZT_LocalRun &run)
{
    std::vector<std::string> files;
    for (int i = 0; i < run.now.job.ninputs; i++)
        files.emplace_back(run.now.job.input[i].view());
    if (run.rest) {
        for (const ZT_RenderFile &file : run.rest->files())
            files.emplace_back(file.path.view());
    }
    return files;
}

// Where the muxer writes: beside the target, so that a failure, a cancel or a kill leaves whatever
// has its name as it was. A device has nothing to lose, and is written to as it is.
int make_output_file(ZT_LocalRun &run)
{
    std::error_code unknown;
    if (std::filesystem::is_character_file(path_of(run), unknown))
        return 0;
    std::string reason;
    run.output.unfinished = Unfinished_Create(path_of(run), &reason, sources_of(run));
    if (!run.output.unfinished)
        return fail(run, 0, "Can't write %s: %s", path_of(run), reason.c_str());
    if (run.output.unfinished->in_place)
        ZT_Log(ZT_LogLevel::Warning, kLogArea,
               "%s is written in place, as its folder takes no new file: if the render fails, "
               "the earlier file is lost",
               path_of(run));
    return 0;
}

int make_muxer(ZT_LocalRun &run)
{
    if (make_output_file(run) < 0)
        return -1;
    if (const int error = new_muxer(path_of(run), &run.output.muxer); error < 0)
        return fail(run, error, "Can't create %s", path_of(run));
    AVFormatContext *muxer = run.output.muxer.get();
    // Or the picture muxer would take the name for a pattern.
    if (run.output.container_is("image2"))
        av_opt_set_int(muxer->priv_data, "update", 1, 0);
    // A playlist's segments get names of the muxer's choosing, which may be those of sources.
    else if (muxer->oformat->flags & AVFMT_NOFILE)
        return fail(run, 0, "Can't write %s: that format takes several files", path_of(run));
    // Or, to make room for the sound encoder's run-up, it would show the first picture twice.
    if (run.output.container_is("avi"))
        muxer->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    if (run.output.container_is("mov") && run.now.job.out.quality == ZT_JobQuality::Quick)
        muxer->max_chunk_duration = kQuickChunkUs;
    return 0;
}

// The conversions that the encoders need, in the output graph, so that they carry on across joins.
int build_output_graph(ZT_LocalRun &run)
{
    run.output.keeps_source_times = keeps_source_times(run);
    // Only a finished graph can tell its rate.
    return set_up_output_graph(
        run, {rate_tail(run) + encoder_tail(run, kVideo), encoder_tail(run, kAudio)});
}

int add_stream(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.output[kind];
    const AVCodecContext *encoder = output.encoder.get();
    output.stream = avformat_new_stream(run.output.muxer.get(), nullptr);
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
    AVFormatContext *muxer = run.output.muxer.get();
    // The file that was made for the render, and never its name again.
    const int fd =
        run.output.unfinished ? run.output.unfinished->fd : File_OpenDevice(path_of(run));
    const int error = fd < 0 ? AVERROR(errno) : attach_output_file(muxer, fd);
    if (!run.output.unfinished && fd >= 0)
        close(fd);
    if (error < 0)
        return fail(run, error, "Can't write %s", path_of(run));
    run.output.file_made = true;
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
    ZT_LocalOutput &output = run.output[kind];
    AVPacket *packet = run.packet.get();
    int error = avcodec_receive_packet(output.encoder.get(), packet);
    if (error == AVERROR_EOF)
        output.encoder.reset();
    if (error == AVERROR_EOF || error == AVERROR(EAGAIN))
        return 0;
    if (error < 0)
        return fail_encoding(run, kind, error);

    // FLAC ends on an empty packet that only updates the header, and AVI would take it for sound.
    if (packet->size == 0 && kind == kAudio && run.output.container_is("avi")) {
        av_packet_unref(packet);
        return 1;
    }
    // A last picture without a duration would lie outside the movie.
    if (kind == kVideo && packet->duration == 0)
        packet->duration =
            av_rescale_q(1, av_inv_q(output.encoder->framerate), output.encoder->time_base);
    packet->stream_index = output.stream->index;
    av_packet_rescale_ts(packet, output.encoder->time_base, output.stream->time_base);
    error = av_interleaved_write_frame(run.output.muxer.get(), packet);
    return error < 0 ? fail(run, error, "Can't write %s", path_of(run)) : 1;
}

// Hands the frame to the encoder and writes what that gives back.
int send_frame(ZT_LocalRun &run, Kind kind, AVFrame *frame)
{
    AVCodecContext *encoder = run.output[kind].encoder.get();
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

// The output graph's times, in the encoder's time base. Pictures must rise, also where two fall on
// one tick of it.
void time_for_encoder(ZT_LocalRun &run, Kind kind, AVFrame *frame)
{
    ZT_LocalOutput &output = run.output[kind];
    const AVCodecContext *encoder = output.encoder.get();
    const int64_t last = output.last_pts;
    int64_t pts = last == AV_NOPTS_VALUE ? 0 : last + 1;
    if (frame->pts != AV_NOPTS_VALUE) {
        pts =
            av_rescale_q(frame->pts, av_buffersink_get_time_base(output.sink), encoder->time_base);
        if (kind == kVideo && last != AV_NOPTS_VALUE && pts <= last)
            pts = last + 1;
        const int64_t end_ms =
            kind == kVideo
                ? av_rescale_q(pts, encoder->time_base, kMilliseconds) +
                      av_rescale_q(1, av_inv_q(encoder->framerate), kMilliseconds)
                : av_rescale_q(pts + frame->nb_samples, encoder->time_base, kMilliseconds);
        run.progress.done = std::max(run.progress.done, end_ms);
    }
    frame->pts = output.last_pts = pts;
}

int encode(ZT_LocalRun &run, Kind kind)
{
    AVFrame *frame = run.frame.get();
    time_for_encoder(run, kind, frame);
    return send_frame(run, kind, frame);
}

int end_encoding(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.output[kind];
    output.flushed = true;
    const int error = avcodec_send_frame(output.encoder.get(), nullptr);
    return error < 0 ? fail_encoding(run, kind, error) : 0;
}

bool always(const ZT_LocalRun &, Kind)
{
    return true;
}

void finish_file(ZT_LocalRun &run)
{
    AVFormatContext *muxer = run.output.muxer.get();
    int error = av_write_trailer(muxer);
    const int64_t end = output_file_end(muxer);
    if (error >= 0)
        error = close_output_file(muxer);
    if (error >= 0 && run.output.unfinished) {
        if (const int why = Unfinished_Commit(std::move(run.output.unfinished), end)) {
            fail(run, 0, "Can't finish %s: %s", path_of(run), Unfinished_ErrorText(why).c_str());
            return;
        }
    }
    if (error < 0) {
        fail(run, error, "Can't finish %s", path_of(run));
        return;
    }
    run.progress.done = run.progress.total = std::max(run.progress.done, run.progress.total);
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Done: %s", path_of(run));
    set_state(run, ZT_JobState::Done, path_of(run));
}

constexpr Delivery kToFile = {.deliver = encode,
                              .end = end_encoding,
                              .can_take = always,
                              .has_room = always,
                              .finish = finish_file};

} // namespace

int check_output_path(ZT_LocalRun &run)
{
    if (run.now.job.out.output.empty())
        return fail(run, 0, "The job has no output file");
    return 0;
}

int set_up_file_job(ZT_LocalRun &run)
{
    if (make_muxer(run) < 0 || choose_encoders(run) < 0)
        return -1;
    run.output[kVideo].wanted = true;
    run.output[kAudio].wanted = run.output[kAudio].encoder != nullptr;
    if (build_graph(run) < 0 || build_output_graph(run) < 0)
        return -1;
    for (const Kind kind : kKinds) {
        if (run.output[kind].encoder && (open_encoder(run, kind) < 0 || add_stream(run, kind) < 0))
            return -1;
    }
    return open_file(run);
}

Step step_file_job(ZT_LocalRun &run)
{
    // An encoder that looks ahead has many pictures left at the end: one to a step.
    for (const Kind kind : kKinds) {
        if (run.output[kind].flushed && run.output[kind].encoder)
            return step_from(write_packet(run, kind));
    }
    return step_render(run, kToFile);
}

} // namespace runner
