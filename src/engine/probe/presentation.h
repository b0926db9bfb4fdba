// How a file means its pictures to be seen: turned or mirrored, and whether they are interlaced.
#pragma once

#include "engine/ffmpeg/handles.h"
#include "model/timeline.h"

namespace runner {

// The turn that a display matrix describes. One that is not a multiple of a quarter turn, or that
// scales, is taken as none.
ZT_Turn turn_of(const int32_t *matrix);

// What the first good pictures of a stream say of themselves.
struct FirstPictures {
    FramePtr first; // none after very many that can't be decoded
    int seen = 0;
    int interlaced = 0; // of those seen
    int top_first = 0;  // of those interlaced
};

// Decodes pictures of stream `index`, reading on from where the demuxer stands, until `wanted`
// good ones are seen. One that the decoder marks as damaged doesn't count. `strict` has the decoder
// fail where it would patch damage up, as for a single picture that is all there is to show.
// Returns 0 once one is seen, or with none after very many that can't be decoded; else the
// decoder's error, or AVERROR_EOF when the stream has no picture.
int decode_first_pictures(AVFormatContext *demuxer, int index, int wanted, bool strict,
                          FirstPictures *pictures);

// Fills in the turn and the field order of the source's pictures, and turns its size and pixel
// shape with it. The pictures tell what the stream doesn't, and whether they are interlaced even
// where the stream says otherwise.
void read_presentation(const AVStream *stream, const FirstPictures &pictures, ZT_Source *out);

} // namespace runner
