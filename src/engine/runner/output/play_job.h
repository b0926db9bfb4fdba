// Jobs that hand their pictures and sound to a receiver.
#pragma once

#include "engine/runner/outputs.h"
#include "engine/runner/run.h"

namespace runner {

// With the inputs open: builds the job's graph, and the output graph that leads to the receiver.
int set_up_play_job(ZT_LocalRun &run);

// Offers again what the receiver has refused. Once a slice is enough, as the receiver's owner can
// make room only between slices.
void offer_held_frames(ZT_LocalRun &run);

// Decodes or hands over at most one frame.
Step step_play_job(ZT_LocalRun &run);

} // namespace runner
