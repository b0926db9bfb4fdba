// The steps of a render that file jobs and play jobs share: frames go from the job's graph into the
// output graph, and from there to whatever differs between a file and a receiver.
#pragma once

#include "engine/runner/run.h"

namespace runner {

// How one small step of a job's work turned out.
enum class Step {
    Worked,
    Waiting, // for a full receiver
    Ended,   // the run's state says how
};

// The step that a function's 0 or -1 stands for.
constexpr Step step_from(int status)
{
    return status < 0 ? Step::Ended : Step::Worked;
}

enum class Pull { Frame, Nothing, End, Failed };

// Takes the sink's next frame into the run's `frame`. `flags` are av_buffersink_get_frame_flags's.
Pull pull(ZT_LocalRun &run, AVFilterContext *sink, int flags = 0);

// What a file and a receiver do with what the output graph delivers.
struct Delivery {
    // Hands over the frame that the output graph has just delivered into the run's `frame`.
    int (*deliver)(ZT_LocalRun &run, Kind kind);
    // The output graph has delivered its last frame of that kind.
    int (*end)(ZT_LocalRun &run, Kind kind);
    // Whether the output graph's next frame of that kind can be handed over now.
    bool (*can_take)(const ZT_LocalRun &run, Kind kind);
    // Whether a frame of that kind from the job's graph is welcome now.
    bool (*has_room)(const ZT_LocalRun &run, Kind kind);
    // Once every output has ended. Sets the run's state.
    void (*finish)(ZT_LocalRun &run);
};

// Decodes, passes on or delivers at most one frame, or takes a step of the switch to the next job.
Step step_render(ZT_LocalRun &run, const Delivery &delivery);

} // namespace runner
