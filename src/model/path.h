// Paths as texts; nothing here looks at the file system.
//
// A path is absolute when it begins with '/' or with a volume name and a colon. A colon names a
// volume only when no '/' comes before it: "Work:Films/a.mov" is on a volume, while
// "./take 10:15.mp4" is an ordinary name.
#pragma once

#include "model/text.h"

#include <string_view>

// The volume with its colon, or "" when the path is on none.
std::string_view ZT_PathVolume(std::string_view path);
bool ZT_PathIsAbsolute(std::string_view path);

// The folder part of `path`: "/a" of "/a/b", "/" of "/b", "Work:" of "Work:b", "" of "b".
std::string_view ZT_PathDir(std::string_view path);
// What follows the folder part. It points into `path`.
const char *ZT_PathFile(const char *path);

// `name` inside `dir`, or `name` alone when it is absolute or `dir` is empty. Returns -1 and
// leaves `out` alone when the result does not fit.
int ZT_PathJoin(std::string_view dir, std::string_view name, ZT_Path *out);
// Writes a path that ZT_PathJoin(dir, ...) turns back into `path`. Returns true when `path` lies
// in or below `dir` and was made relative, false when it was copied.
bool ZT_PathRelative(std::string_view dir, std::string_view path, ZT_Path *out);
