// Building a job's filter graph and connecting it to decoders and sinks.
#pragma once

#include "engine/runner/run.h"

namespace runner {

// Makes the graph of the job that runs, with its inputs open. Each of its outputs that the render
// takes ends at a plain sink; without one, that kind counts as ended for the job.
int build_graph(ZT_LocalRun &run);

// The rate of the pictures that a sink delivers, or the usual one where the graph doesn't know.
AVRational picture_rate(AVFilterContext *sink);

// Gives each filter of a configured graph the threads that its pictures are worth.
void limit_threads(const ZT_LocalRun &run, AVFilterGraph *graph);

} // namespace runner
