// Decoding the inputs' streams into the graph.
#pragma once

#include "engine/runner/run.h"

namespace runner {

// Makes stream `index` of the file the one of its kind that the graph takes from this input.
int open_decoder(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream, int index);

// How often the graph has asked the stream in vain since it last got a frame.
unsigned hunger(const ZT_LocalStream &stream);

// Takes one small step towards a frame for the graph: at most one packet is read and decoded.
int feed_graph(ZT_LocalRun &run);

} // namespace runner
