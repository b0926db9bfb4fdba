/*
 * Formats text of any length and words the libraries' error codes.
 */
#include "engine/runner/text.h"

#include "engine/runner/ffmpeg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace runner {

std::string formatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // This pass only measures. It uses up `args`, hence the second va_start; a formatting error
    // counts as length 0.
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

} // namespace runner
