// Choosing a file job's encoders and setting them up.
#pragma once

#include "engine/runner/run.h"

#include <optional>
#include <string>

namespace runner {

// The muxer for a file of that name: of the container that its suffix stands for, else MP4. It
// writes to `url` when that is given, such as a file that takes the name only when it is finished.
int new_muxer(const char *path, MuxerPtr *muxer, const char *url = nullptr);

// Gives each output an encoder that the run's container can hold, and settles the run's colour
// matrix.
int choose_encoders(ZT_LocalRun &run);

// The filters that bring an output to what its encoder takes.
std::string encoder_tail(const ZT_LocalRun &run, Kind kind);

// Once the graph is built: the rate to convert its pictures to, when the encoder refuses theirs.
std::optional<AVRational> substitute_rate(const ZT_LocalRun &run);

// Opens an output's encoder for what the graph delivers.
int open_encoder(ZT_LocalRun &run, Kind kind);

// Whether every frame but the last must have the encoder's frame size.
bool takes_one_frame_size(const AVCodecContext *encoder);

// Makes the sound sink of a graph that the open encoder reads give frames of its size.
void match_frame_size(ZT_LocalRun &run);

} // namespace runner
