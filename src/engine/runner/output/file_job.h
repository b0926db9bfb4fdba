// Jobs that encode their pictures and sound into a file.
#pragma once

#include "engine/runner/outputs.h"
#include "engine/runner/run.h"

namespace runner {

// Refuses an output that is missing, or that would destroy one of the render's files.
int check_output_path(ZT_LocalRun &run);

// With the inputs open: builds the job's graph and the output graph, opens the encoders and, last
// of all, the file.
int set_up_file_job(ZT_LocalRun &run);

// Decodes or encodes at most one frame.
Step step_file_job(ZT_LocalRun &run);

} // namespace runner
