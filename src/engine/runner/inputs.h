// A job's input files: opening, seeking and reading packets.
#pragma once

#include "engine/runner/run.h"

namespace runner {

// Opens every input of the job at its seek point.
int open_inputs(ZT_LocalRun &run);
// Opens the first input of the job that is not open yet.
int open_next_input(ZT_LocalRun &run);

// Tells the demuxer which streams are still wanted, or closes it when none is.
void drop_unused_streams(ZT_LocalInput &input);

// Reads one packet for a stream that has none waiting. It may turn out to be another stream's.
int read_packet(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream);
// The oldest of the packets that are waiting.
PacketPtr take_packet(PacketSupply &packets);

// For a stream that is read to its end: fails when the file ends well before the time that it
// promises itself or that the graph counts on, because it is cut off or has been replaced.
int check_complete(ZT_LocalRun &run, const ZT_LocalInput &input, const ZT_LocalStream &stream);

// Fails when the file has been written over since the job began: what was read may be partly the
// old and partly the new one. A file may grow, as a recording does.
int check_unchanged(ZT_LocalRun &run, const ZT_LocalInput &input);

} // namespace runner
