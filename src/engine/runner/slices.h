// Working on a running job for a bounded time.
#pragma once

#include "engine/runner/run.h"

namespace runner {

// Afterwards the run's state may be Done or Failed.
void run_slice(ZT_LocalRun &run);

// Logs how far each input and output has come, at trace level; once a second unless forced.
void trace_slices(ZT_LocalRun &run, bool force);

} // namespace runner
