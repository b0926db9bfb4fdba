// Small helpers for the runner's filter texts and messages.
#pragma once

#include <string>

namespace runner {

[[gnu::format(printf, 1, 2)]] std::string formatted(const char *format, ...);

// For the libraries' names of formats, which are null for a value they don't know.
inline const char *or_unknown(const char *name)
{
    return name ? name : "unknown";
}

// The library's words for one of its error codes.
std::string error_text(int error);

} // namespace runner
