// Building a job's filter graph and connecting it to decoders and sinks.
#pragma once

#include "engine/runner/run.h"

#include <string>
#include <string_view>

namespace runner {

// The text that leads the job's output of a kind through `filters` to where the runner reads it.
std::string output_chain(const ZT_Job &job, Kind kind, std::string_view filters);

// Makes the graph of the job's text and `tail`, which holds an output_chain() for each output. It
// replaces an earlier graph, as long as nothing has been decoded yet.
int build_graph(ZT_LocalRun &run, const std::string &tail);

} // namespace runner
