// How a file means its pictures to be seen: turned or mirrored, and whether they are interlaced.
#pragma once

#include "engine/runner/handles.h"
#include "model/timeline.h"

namespace runner {

// The turn that a display matrix describes. One that is not a multiple of a quarter turn, or that
// scales, is taken as none.
ZT_Turn turn_of(const int32_t *matrix);

// Decodes the first picture of stream `index`, reading on from where the demuxer stands. Returns 0
// with the picture, or with none after very many that can't be decoded; else the decoder's error,
// or AVERROR_EOF when the stream has no picture.
int decode_first_picture(AVFormatContext *demuxer, int index, FramePtr *picture);

// Fills in the turn and the field order of the source's pictures, and turns its size and pixel
// shape with it. The first picture, when there is one, tells what the stream doesn't.
void read_presentation(const AVStream *stream, const AVFrame *first, ZT_Source *out);

} // namespace runner
