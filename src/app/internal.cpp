/*
 * Small helpers that the rest of the layer builds on: marking the edit as changed, turning times
 * and paths into the form that is used or shown, and refusing to write over files the edit needs.
 * The refusals put their reason in the status line themselves.
 */
#include "app/internal.h"

#include "app/app.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>

namespace {

bool refuse_same_file(const char *path, const ZT_Path &used)
{
    if (!File_Same(path, used.c_str()))
        return false;
    App_SetStatus(Msg::UsedInEdit, path);
    return true;
}

} // namespace

void edit_changed()
{
    App.modified = true;
    // Rendered pieces and their keys are checked against this number, so a change that skips it
    // leaves them looking current.
    App.edit_gen++;
}

ZT_TimeText time_text(int64_t ms)
{
    return ZT_FormatTimecode(ms * kUsPerMs, kTenthUs, 0, Locale_DecimalPoint());
}

std::optional<ZT_Path> host_path(std::string_view path)
{
    const auto resolved = Path_Resolve(path);
    if (!resolved || !ZT_Path::fits(*resolved))
        return std::nullopt;
    return *resolved;
}

std::string shown_path(std::string_view path)
{
    return Path_Resolve(path).value_or(std::string(path));
}

void take_probed_facts(ZT_Source *src, const ZT_Source &probed)
{
    const ZT_Path path = src->path;
    *src = probed;
    src->path = path;
}

bool refuse_source(const char *path)
{
    // Stops at the first match, so the status names one file.
    return std::ranges::any_of(ZT_Sources(&App.timeline), [path](const ZT_Source &src) {
        return refuse_same_file(path, src.path);
    });
}

bool refuse_source_or_project(const char *path)
{
    return refuse_source(path) || refuse_same_file(path, App.project_path);
}
