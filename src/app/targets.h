// The paths that enter the application, and what a write may replace; not for the layers above.
#pragma once

#include "app/messages.h"
#include "model/text.h"

#include <optional>
#include <string>
#include <string_view>

// The host path of a path that enters the application, however it enters. Nothing when it has none
// or that is too long, and then `why`, when given, says what keeps it out where there is a reason
// to tell: a link on its way that another user made in a folder that others may change, which is
// never followed, or a name that holds a line break or a carriage return, also where a link leads,
// as names of files are kept one on a line (in a project, in a preview's playlist).
std::optional<ZT_Path> host_path(std::string_view path, std::string *why = nullptr);
// How a status text names such a path: resolved where it can be, else as it was given.
std::string shown_path(std::string_view path);
// Why a project file could not keep the host path as a source's, or nullptr when it can.
const char *unkept_source_reason(std::string_view path);

// What a file that is written in full may replace.
enum class WriteOf { Render, Project };
// The host path of a file to be written, or nothing when it is refused with the reason in the
// status line: `cant` for a path that has none or is being rendered. A render never replaces one of
// the edit's sources or its project, a project never a source, and neither one of the editor's own
// files.
std::optional<ZT_Path> write_target(std::string_view path, WriteOf what, Msg cant);

// Whether writing to the host path would destroy one of the edit's sources (or its project file).
bool is_source(const char *path);
bool is_source_or_project(const char *path);
// Whether the host path is one of the editor's own files, which a write would replace: the log,
// the port's socket and its lock, the record of where they are, the settings file, or a file among
// the notes of unfinished files or in the cache. The log itself only when `log_too`.
bool is_own_file(const ZT_Path &path, bool log_too = true);
