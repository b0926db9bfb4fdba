#include "engine/runner/outputs.h"

#include "engine/runner/demuxer.h"

namespace runner {

Kind output_behind(const ZT_LocalRun &run)
{
    const ZT_LocalOutput &video = run.outputs[kVideo], &audio = run.outputs[kAudio];
    if (video.ended || audio.ended)
        return video.ended ? kAudio : kVideo;
    return audio.reached_ms < video.reached_ms ? kAudio : kVideo;
}

Pull pull(ZT_LocalRun &run, Kind kind, int flags)
{
    ZT_LocalOutput &output = run.outputs[kind];
    av_frame_unref(run.frame.get());
    const int error = av_buffersink_get_frame_flags(output.sink, run.frame.get(), flags);
    if (error == AVERROR(EAGAIN))
        return Pull::Nothing;
    if (error == AVERROR_EOF) {
        output.ended = true;
        return Pull::End;
    }
    if (error < 0) {
        fail(run, error, "Filtergraph error");
        return Pull::Failed;
    }
    return Pull::Frame;
}

int64_t place_frame(ZT_LocalRun &run, Kind kind, AVRational unit)
{
    ZT_LocalOutput &output = run.outputs[kind];
    const AVFrame *frame = run.frame.get();
    const bool first = output.next_pts == AV_NOPTS_VALUE;
    int64_t pts = first ? 0 : output.next_pts;
    if (frame->pts != AV_NOPTS_VALUE) {
        // A later job of the render counts from its own start.
        const int64_t own =
            av_rescale_q(frame->pts, av_buffersink_get_time_base(output.sink), unit) +
            av_rescale_q(run.job_from_ms, kMilliseconds, unit);
        const int64_t slack = kind == kAudio ? av_rescale_q(kSlackMs, kMilliseconds, unit) : 0;
        if (first || av_sat_sub64(own, pts) > slack)
            pts = own;
    }
    output.next_pts = av_sat_add64(pts, kind == kAudio ? frame->nb_samples : 1);
    output.reached_ms = av_rescale_q(output.next_pts, unit, kMilliseconds);
    return pts;
}

} // namespace runner
