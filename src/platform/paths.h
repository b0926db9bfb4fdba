// From the paths that people and settings give to the paths of this machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The absolute host path. A relative path is taken from the working directory, and these volumes
// are known, in any case, their folders made on first use:
//   T:        the user's private folder for temporary files
//   PROGDIR:  the program's folder in the user's cache
//   NIL:      /dev/null
// "." and ".." are taken out as far as the path then still leads to the same file.
// Nothing for an empty path, another volume, or a T: that is not safe to use.
std::optional<std::string> Path_Resolve(std::string_view path);

// Where a symbolic link leads in the end, whether or not a file is there; any other path as it is.
// Nothing for links that form a ring.
std::optional<std::string> Path_FollowLinks(const std::string &path);

// The program's folder among the user's settings. It may not exist yet.
std::optional<std::string> Path_ConfigDir();
// The folders that may hold the program's data, the user's own first.
std::vector<std::string> Path_DataDirs();
