// How a file means its pictures to be seen: turned or mirrored, and whether they are interlaced.
#pragma once

#include "engine/runner/ffmpeg.h"
#include "model/timeline.h"

namespace runner {

// The turn that a display matrix describes. One that is not a multiple of a quarter turn, or that
// scales, is taken as none.
ZT_Turn turn_of(const int32_t *matrix);

// Fills in the turn and the field order of the source's stream `index`, and turns its size and
// pixel shape with it. The demuxer is read on from where it stands.
void read_presentation(AVFormatContext *demuxer, int index, ZT_Source *out);

} // namespace runner
