// From the paths that people and settings give to the paths of this machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The absolute host path. A relative path is taken from the working directory, and these volumes
// are known, their folders made on first use:
//   T:        the user's private folder for temporary files
//   PROGDIR:  the program's folder in the user's cache
//   NIL:      /dev/null
// Nothing for an empty path, another volume, or a T: that is not safe to use.
std::optional<std::string> Path_Resolve(std::string_view path);
