// The two kinds of media that a render carries, by which inputs' streams and outputs are indexed.
#pragma once

#include "engine/ffmpeg/libraries.h"

#include <array>

namespace runner {

enum Kind { kVideo = 0, kAudio = 1 };
constexpr std::array kKinds = {kVideo, kAudio};

constexpr const char *kind_name(Kind kind)
{
    return kind == kVideo ? "video" : "audio";
}

constexpr AVMediaType media_type(Kind kind)
{
    return kind == kVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
}

constexpr Kind other_kind(Kind kind)
{
    return kind == kVideo ? kAudio : kVideo;
}

} // namespace runner
