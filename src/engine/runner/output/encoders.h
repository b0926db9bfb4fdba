// Choosing a file job's encoders and setting them up.
#pragma once

#include "engine/runner/run.h"

#include <optional>
#include <string>

namespace runner {

// The muxer for a file of that name: of the container that its suffix stands for, else MP4. It has
// no file yet.
int new_muxer(const char *path, MuxerPtr *muxer);

// Gives each output an encoder that the render's container can hold, and settles the render's
// colour matrix from all of its files.
int choose_encoders(ZT_LocalRun &run);

// The filters that bring an output to what its encoder takes; "" for sound without an encoder.
std::string encoder_tail(const ZT_LocalRun &run, Kind kind);

// Once the first job's graph is made: whether its pictures keep their source's own times, as those
// of a proxy in Motion JPEG do. Counted at a rate, pictures that come faster for a while would push
// all later ones back.
bool keeps_source_times(const ZT_LocalRun &run);

// Once the first job's graph is made: the filter that converts its pictures to a rate that the
// encoder takes, when it refuses theirs, followed by a comma; else "".
std::string rate_tail(const ZT_LocalRun &run);

// Opens an output's encoder for what the output graph delivers.
int open_encoder(ZT_LocalRun &run, Kind kind);

// Makes the output graph's sound sink give frames of the open encoder's size, where it takes only
// that one.
void match_frame_size(ZT_LocalRun &run);

} // namespace runner
