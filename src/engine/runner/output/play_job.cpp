#include "engine/runner/output/play_job.h"

#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "engine/runner/graph/job_graph.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace runner {
namespace {

// A crossfade's sound leaves the graph in one piece, which could be more than a receiver holds.
constexpr unsigned kSoundBlockFrames = 1024;
// While a picture is refused, sound goes on as far as its receiver has room. To get sound from
// beyond a cut, though, the graph must make and keep all the pictures before the cut, so the sound
// runs no further ahead of the refused picture than about this many bytes of pictures last.
constexpr int64_t kMostPictureBytesKept = 128 << 20;

ZT_SinkAnswer offer(const ZT_Sink &sink, Kind kind, const AVFrame *frame, int64_t ms)
{
    if (kind == kVideo && sink.video)
        return sink.video({frame->data[0], frame->width, frame->height, frame->linesize[0]}, ms);
    if (kind == kAudio && sink.sound)
        return sink.sound(reinterpret_cast<const int16_t *>(frame->data[0]), frame->nb_samples, ms);
    return ZT_SinkAnswer::Taken;
}

ZT_SinkAnswer give(ZT_LocalRun &run, Kind kind, const AVFrame *frame, int64_t ms)
{
    ZT_LocalOutput &output = run.output[kind];
    if (offer(*run.output.sink, kind, frame, ms) == ZT_SinkAnswer::Full) {
        ++output.refused;
        return ZT_SinkAnswer::Full;
    }
    if (output.given++ == 0) {
        ZT_Log(ZT_LogLevel::Trace, kLogArea, "  first %s to the player: %" PRId64 " ms",
               kind_name(kind), ms);
    }
    run.progress.done = std::max(run.progress.done, ms);
    return ZT_SinkAnswer::Taken;
}

// A picture that was stored bottom up can come through the graph with its rows that way round.
int turn_rows_downward(ZT_LocalRun &run)
{
    FramePtr copy(av_frame_alloc());
    if (!copy)
        return fail_out_of_memory(run);
    copy->format = run.frame->format;
    copy->width = run.frame->width;
    copy->height = run.frame->height;
    if (av_frame_get_buffer(copy.get(), 0) < 0 || av_frame_copy(copy.get(), run.frame.get()) < 0)
        return fail_out_of_memory(run);
    run.frame = std::move(copy);
    return 0;
}

int hand_over(ZT_LocalRun &run, Kind kind)
{
    ZT_LocalOutput &output = run.output[kind];
    const AVFrame *frame = run.frame.get();
    // From the picture's or the sample's place in the render, counted without loss.
    const int64_t ms =
        frame->pts == AV_NOPTS_VALUE
            ? run.progress.done
            : av_rescale_q(frame->pts, av_buffersink_get_time_base(output.sink), kMilliseconds);
    if (run.frame->linesize[0] < 0 && turn_rows_downward(run) < 0)
        return -1;
    if (give(run, kind, run.frame.get(), ms) == ZT_SinkAnswer::Taken)
        return 0;
    output.held.reset(av_frame_clone(run.frame.get()));
    output.held_ms = ms;
    return output.held ? 0 : fail_out_of_memory(run);
}

int64_t longest_sound_lead_ms(const ZT_LocalRun &run)
{
    if (run.picture_bytes_per_s <= 0)
        return INT64_MAX;
    return av_rescale(kMostPictureBytesKept, kMsPerSecond, run.picture_bytes_per_s);
}

bool can_take(const ZT_LocalRun &run, Kind kind)
{
    return !run.output[kind].held;
}

bool has_room(const ZT_LocalRun &run, Kind kind)
{
    const ZT_LocalOutput &output = run.output[kind], &video = run.output[kVideo];
    if (output.held)
        return false;
    return !video.held ||
           av_sat_sub64(output.reached_ms, video.held_ms) < longest_sound_lead_ms(run);
}

int end_playing(ZT_LocalRun &, Kind)
{
    return 0;
}

void finish_playing(ZT_LocalRun &run)
{
    ZT_Log(ZT_LogLevel::Info, kLogArea, "Done: Played");
    set_state(run, ZT_JobState::Done, "Played");
}

constexpr Delivery kToSink = {.deliver = hand_over,
                              .end = end_playing,
                              .can_take = can_take,
                              .has_room = has_room,
                              .finish = finish_playing};

} // namespace

int set_up_play_job(ZT_LocalRun &run)
{
    const bool sound = run.now.has_sound();
    run.output[kVideo].wanted = true;
    run.output[kAudio].wanted = sound;
    const std::string sound_chain =
        sound
            ? formatted("aformat=sample_fmts=s16:sample_rates=%d:channel_layouts=stereo", kPlayRate)
            : "";
    if (build_graph(run) < 0 || set_up_output_graph(run, {"format=pix_fmts=argb", sound_chain}) < 0)
        return -1;
    if (sound)
        av_buffersink_set_frame_size(run.output[kAudio].sink, kSoundBlockFrames);
    return 0;
}

void offer_held_frames(ZT_LocalRun &run)
{
    for (const Kind kind : kKinds) {
        ZT_LocalOutput &output = run.output[kind];
        if (output.held &&
            give(run, kind, output.held.get(), output.held_ms) == ZT_SinkAnswer::Taken)
            output.held.reset();
    }
}

Step step_play_job(ZT_LocalRun &run)
{
    return step_render(run, kToSink);
}

} // namespace runner
