// From one job of a render in windows to the next.
#pragma once

#include "engine/runner/run.h"

namespace runner {

// Once the job that runs has given all its frames, replaces it with the next one of the render.
// Opening a file can take tens of milliseconds, so the work is shared out over steps, each called
// while `run.now.starting`: the ended job is freed and the next one taken from the feed, then each
// of its inputs is opened, then its graph is made.
int start_next_job(ZT_LocalRun &run);

} // namespace runner
