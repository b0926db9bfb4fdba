#include "engine/runner/outputs.h"

#include "engine/runner/graph/feeding.h"
#include "engine/runner/window_switch.h"

#include <optional>

namespace runner {
namespace {

// Of the job's outputs that have not ended, the one that has come less far. Asking only that one
// for frames keeps the graph and the muxer from piling up the other's.
Kind output_behind(const ZT_LocalRun &run)
{
    const JobGraph &graph = run.now.graph;
    if (graph.has_ended(kVideo) || graph.has_ended(kAudio))
        return graph.has_ended(kVideo) ? kAudio : kVideo;
    return run.output[kAudio].reached_ms < run.output[kVideo].reached_ms ? kAudio : kVideo;
}

// What the output graph holds goes first, so that it holds little.
std::optional<Step> deliver_ready(ZT_LocalRun &run, const Delivery &how)
{
    for (const Kind kind : kKinds) {
        ZT_LocalOutput &output = run.output[kind];
        if (output.ended || !how.can_take(run, kind))
            continue;
        switch (pull(run, output.sink)) {
        case Pull::Frame:
            return step_from(how.deliver(run, kind));
        case Pull::End:
            output.ended = true;
            return step_from(how.end(run, kind));
        case Pull::Failed:
            return Step::Ended;
        case Pull::Nothing:
            break;
        }
    }
    return std::nullopt;
}

// Once the last job has given all its frames.
Step close_outputs(ZT_LocalRun &run, const Delivery &how)
{
    for (const Kind kind : kKinds) {
        if (!run.output[kind].closed)
            return step_from(close_output(run, kind));
    }
    for (const Kind kind : kKinds) {
        if (!run.output[kind].ended && !how.can_take(run, kind))
            return Step::Waiting;
    }
    return step_from(fail(run, 0, "The filtergraph stalled before the end"));
}

Step step_job(ZT_LocalRun &run, const Delivery &how)
{
    ZT_LocalJob &now = run.now;
    if (now.graph.has_ended(kVideo) && now.graph.has_ended(kAudio))
        return is_last_job(run) ? close_outputs(run, how) : step_from(start_next_job(run));

    Kind kind = output_behind(run);
    if (!how.has_room(run, kind))
        kind = other_kind(kind);
    if (now.graph.has_ended(kind) || !how.has_room(run, kind))
        return Step::Waiting;
    Pull pulled = pull(run, now.graph.sink(kind));
    // Before it can go on with one output, the graph may have to get rid of the other's frames.
    if (const Kind other = other_kind(kind);
        pulled == Pull::Nothing && !now.graph.has_ended(other) && how.has_room(run, other)) {
        pulled = pull(run, now.graph.sink(other), AV_BUFFERSINK_FLAG_NO_REQUEST);
        if (pulled != Pull::Nothing)
            kind = other;
    }
    switch (pulled) {
    case Pull::Frame:
        return step_from(pass_on(run, kind));
    case Pull::Nothing:
        return step_from(feed_graph(run.stage(), run.now.inputs));
    case Pull::End:
        now.graph.note_end(kind);
        return step_from(is_last_job(run) ? close_output(run, kind) : 0);
    case Pull::Failed:
        break;
    }
    return Step::Ended;
}

} // namespace

Pull pull(ZT_LocalRun &run, AVFilterContext *sink, int flags)
{
    av_frame_unref(run.frame.get());
    const int error = av_buffersink_get_frame_flags(sink, run.frame.get(), flags);
    if (error == AVERROR(EAGAIN))
        return Pull::Nothing;
    if (error == AVERROR_EOF)
        return Pull::End;
    if (error < 0) {
        fail(run, error, "Filtergraph error");
        return Pull::Failed;
    }
    return Pull::Frame;
}

Step step_render(ZT_LocalRun &run, const Delivery &how)
{
    if (run.now.starting)
        return step_from(start_next_job(run));
    if (const std::optional<Step> delivered = deliver_ready(run, how))
        return *delivered;
    if (run.output[kVideo].ended && run.output[kAudio].ended) {
        how.finish(run);
        return Step::Ended;
    }
    return step_job(run, how);
}

} // namespace runner
