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
// Whether the graph takes any picture of the stream from `from` to `to` (ms of the file), or one
// that a filter looks at beside those. Any, for a stream of which the job doesn't tell.
bool is_taken(const ZT_LocalStream &stream, int64_t from, int64_t to);
// Whether the picture at `ms` lies before a stretch that the graph takes and in none: unasked for,
// and of no use to any clip.
bool is_spare(const ZT_LocalStream &stream, int64_t ms);
// Whether the picture at `ms` lies outside every stretch that the graph takes, but before one.
bool is_between_takes(const ZT_LocalStream &stream, int64_t ms);
// When the graph takes none of the pictures from the next packet up to the next keyframe, drops
// their packets: a whole group of pictures between two clips, or the rest of one after a clip.
int pass_over_untaken(ZT_LocalRun &run, ZT_LocalInput &input, ZT_LocalStream &stream);

// For a stream that is read to its end: fails when the file ends well before the time that it
// promises itself or that the graph counts on, because it is cut off or has been replaced.
int check_complete(ZT_LocalRun &run, const ZT_LocalInput &input, const ZT_LocalStream &stream);

// Fails when the file has been written over since the job began: what was read may be partly the
// old and partly the new one. A file may grow, as a recording does.
int check_unchanged(ZT_LocalRun &run, const ZT_LocalInput &input);

} // namespace runner
