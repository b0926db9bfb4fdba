// The muxer's file, written through a descriptor that the render opened itself. The library never
// opens a name: a link swapped in after the file was made can't lead its writes elsewhere, and a
// muxer that wants another file is refused.
#pragma once

#include "engine/ffmpeg/handles.h"

#include <cstdint>
#include <memory>

namespace runner {

// Gives the muxer a file over its own copy of `fd`. A muxer that opens its files itself, as the
// picture muxer does for each picture, gets this one each time, emptied. Returns 0 or the library's
// error code.
int attach_output_file(AVFormatContext *muxer, int fd);

// Where the content ends: the furthest that the muxer has written.
int64_t output_file_end(const AVFormatContext *muxer);

// Writes what waits, and frees the file and its copy of the descriptor. Returns 0 or the first
// error of a write. Nothing for a muxer without such a file.
int close_output_file(AVFormatContext *muxer);

inline void close_muxer(AVFormatContext **muxer)
{
    close_output_file(*muxer);
    avformat_free_context(*muxer);
}
using MuxerPtr = std::unique_ptr<AVFormatContext, FreeWith<close_muxer>>;

} // namespace runner
