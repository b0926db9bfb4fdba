// The decoders' share of the render's threads.
//
// Each thread of a decoder of pictures holds pictures of its own, so a decoder costs memory for
// each of its threads, whether it works or waits for its clip. The decoders of pictures of a job
// share the render's threads as if three ran at once (a crossfade's two and the one that reads
// ahead for the clip after them), each with at least two threads, so that decoding never falls on
// the main loop's thread. Reading ahead starts no more than three; the graph itself may ask for
// more, where tracks are stacked, and those have the same share.
#pragma once

#include "engine/runner/job_input.h"

#include <deque>

namespace runner {

constexpr int kDecodersAtOnce = 3;

// Once the job's graph is made: gives each of its decoders of pictures its share of `threads`.
void share_threads(int threads, std::deque<JobInput> &inputs);

// The decoders of pictures of the job that have their threads and are still at work.
int started_decoders(const std::deque<JobInput> &inputs);

} // namespace runner
