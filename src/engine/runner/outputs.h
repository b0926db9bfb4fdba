// What file jobs and play jobs share in taking frames out of the graph.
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

// Of the outputs that have not ended, the one that has come less far. Asking only that one for
// frames keeps the graph and the muxer from piling up the other's.
Kind output_behind(const ZT_LocalRun &run);

enum class Pull { Frame, Nothing, End, Failed };

// Takes an output's next frame into the run's `frame`. `flags` are av_buffersink_get_frame_flags's.
Pull pull(ZT_LocalRun &run, Kind kind, int flags = 0);

// The time of the frame just pulled, counted in pictures or samples that last `unit` each. Pictures
// get rising times, and sound follows on without a seam unless there is a real hole before it.
int64_t place_frame(ZT_LocalRun &run, Kind kind, AVRational unit);

} // namespace runner
