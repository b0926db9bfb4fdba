// The side of playback that fills the player: one job after another on the main runner, each for a
// rendered piece or a stretch rendered live. Not for the layers above.
#pragma once

#include "engine/backend.h"

#include <cstdint>

// Plans the steps from `from` to the edit's end. False when nothing is left there.
bool play_plan(int64_t from);

// Starts that step of the plan. The result is Running, or Failed with the reason.
ZT_JobResult play_step(int i);
// Starts what follows the current step in the edit as it is now. The result is Done when nothing
// does.
ZT_JobResult play_next_step();
