// Small helpers for filter texts and messages, and the libraries' names for their values.
#pragma once

#include "engine/ffmpeg/libraries.h"

#include <string>

[[gnu::format(printf, 1, 2)]] std::string formatted(const char *format, ...);

// For the libraries' names of formats, which are null for a value they don't know.
inline const char *or_unknown(const char *name)
{
    return name ? name : "unknown";
}

// The library's words for one of its error codes.
std::string error_text(int error);
// A layout in no particular order is described as the usual one for its number of channels.
std::string layout_text(const AVChannelLayout &layout);
