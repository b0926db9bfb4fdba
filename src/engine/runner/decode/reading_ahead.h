// ---- Reading ahead
//
// A decoder that would meet only spare pictures on its way to the next clip that it serves works
// through them while the graph takes its pictures elsewhere; at the clip's turn, it would hold up
// the whole render for as long. It stops at the first picture that the graph takes, which then
// waits for the graph to ask for it, so the graph gets its pictures as it would have.
#pragma once

#include "engine/runner/job_input.h"

#include <deque>

namespace runner {

// Gives each decoder of the job that may read ahead, but for the one that the graph was just fed
// from, a few steps towards its next picture.
int read_ahead(const StageContext &context, std::deque<JobInput> &inputs, const StreamDecoder *fed);

} // namespace runner
