// Choosing which of a job's streams feeds its graph next.
#pragma once

#include "engine/runner/job_input.h"
#include "engine/runner/stage.h"

#include <deque>

namespace runner {

// Takes one small step towards a frame for the graph, for the stream that it has asked most
// often in vain: one packet is decoded, or one frame taken, after reading up to the next group of
// pictures where untaken ones are passed over. Then the decoders that may read ahead do so.
int feed_graph(const StageContext &context, std::deque<JobInput> &inputs);

} // namespace runner
