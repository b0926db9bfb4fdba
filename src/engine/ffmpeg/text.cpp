/*
 * Makes strings from printf-style formats, FFmpeg error codes and channel layouts, with no state
 * kept between calls.
 */
#include "engine/ffmpeg/text.h"

#include "engine/ffmpeg/libraries.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

std::string formatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // This pass only measures, with a failure counted as length 0. It uses up args, so they are
    // started again for the pass that writes.
    std::string text(std::max(vsnprintf(nullptr, 0, format, args), 0), '\0');
    va_end(args);
    va_start(args, format);
    vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

std::string error_text(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE];
    return av_strerror(error, text, sizeof text) < 0 ? "unknown error" : text;
}

std::string layout_text(const AVChannelLayout &layout)
{
    AVChannelLayout usual = {};
    const bool unordered = layout.order == AV_CHANNEL_ORDER_UNSPEC;
    // Described as it is, an unordered pair of channels would read "2 channels"; the default
    // layout makes it "stereo".
    if (unordered)
        av_channel_layout_default(&usual, layout.nb_channels);
    char text[128] = "";
    av_channel_layout_describe(unordered ? &usual : &layout, text, sizeof text);
    return text;
}
