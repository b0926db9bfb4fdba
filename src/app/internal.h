// What the files of this layer share; not for the layers above.
#pragma once

#include "app/app.h"
#include "model/text.h"
#include "model/timeline.h"
#include "model/timetext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Marks the project as modified and what was rendered as stale.
void edit_changed();

// App_SetStatus for what the user must not miss: until the next edit, news of the cache's work does
// not replace it.
template <typename... Args>
void report_failure(const Args &...args)
{
    App_SetStatus(args...);
    App.status_is_failure = true;
}

// Shows why an operation is refused, and returns its result.
template <typename... Args>
int refuse(Msg id, const Args &...args)
{
    report_failure(id, args...);
    return -1;
}

// A time as the status texts of edits show it: to a tenth of a second, with the user's decimal
// point.
ZT_TimeText time_text(int64_t ms);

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

// Copies what a probe found into a source of the edit.
void take_probed_facts(ZT_Source *src, const ZT_Source &probed);
// Whether the file at the source's path may not be the one that was probed: it is another, one
// whose fingerprint is not known yet, or one that has come back. A missing one is not, nor the one
// that is being read for its fingerprint.
bool was_replaced(const ZT_Source &src);
// Probes the sources again whose files were replaced or have come back, as opening the project
// would. Returns whether there were any.
bool refresh_sources();
// Probes the source's file again, and forgets what was asked of the cache for its earlier state.
// Returns whether the file could be probed.
bool reprobe_source(ZT_Source *src);

// Whether writing to the host path would destroy one of the edit's sources (or its project file).
bool is_source(const char *path);
bool is_source_or_project(const char *path);
// Whether the host path is one of the editor's own files, which a write would replace: the log,
// the port's socket and its lock, the settings file, or a file among the notes of unfinished files
// or in the cache. The log itself only when `log_too`.
bool is_own_file(const ZT_Path &path, bool log_too = true);

// Sets the cache up from the settings.
void cache_start();
// Fingerprints the source and queues what the settings want made of it. A large file is read for
// its fingerprint in idle time, and the items are queued after that.
void cache_request(ZT_Source *src);
// Gives up the cache's job in flight, if there is one. It is started again later.
void cache_stop();
