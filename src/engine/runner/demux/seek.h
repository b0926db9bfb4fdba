// Moving a demuxer to where reading must start for all that lies after a given time.
#pragma once

#include "engine/ffmpeg/libraries.h"

#include <cstdint>
#include <optional>

namespace runner {

struct Jump {
    // Unless it is Made, the demuxer stands anywhere, and the file must be read from its start.
    enum class Outcome { Made, ToStart, Refused };

    Outcome outcome = Outcome::ToStart;
    int64_t keyframe_ms = 0; // the one found at or before the time asked for
    // When it went further back for the sound's sake: earlier keyframes need not be decoded.
    std::optional<int64_t> pictures_from_ms = {};
};

// `packet` is for scratch.
Jump jump_to(AVFormatContext *demuxer, int64_t ms, AVPacket *packet);

} // namespace runner
