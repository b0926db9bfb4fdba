#include "app/targets.h"

#include "app/app.h"
#include "app/rendering.h"
#include "app/status.h"
#include "model/project.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/port.h"
#include "platform/settings_file.h"
#include "platform/unfinished.h"

#include <cerrno>
#include <cstring>

namespace {

bool breaks_line(std::string_view path)
{
    return path.find_first_of("\r\n") != path.npos;
}

} // namespace

std::optional<ZT_Path> host_path(std::string_view path, std::string *why)
{
    const auto resolved = Path_Resolve(path);
    if (!resolved || !ZT_Path::fits(*resolved))
        return std::nullopt;
    PathWay way;
    Path_Walk(*resolved, &way);
    std::string reason;
    if (!way.foreign_link.empty())
        reason = ZT_Format(Msg::ForeignLink, way.foreign_link);
    else if (breaks_line(*resolved) || breaks_line(way.real))
        reason = ZT_Str(Msg::NameBreaksLine);
    if (reason.empty())
        return *resolved;
    if (why)
        *why = reason;
    return std::nullopt;
}

std::string shown_path(std::string_view path)
{
    return Path_Resolve(path).value_or(std::string(path));
}

const char *unkept_source_reason(std::string_view path)
{
    if (ZT_ProjectHoldsPath(path))
        return nullptr;
    if (!ZT_Path::fits(path))
        return std::strerror(ENAMETOOLONG);
    // The file's SOURCE line would lose its last blanks when it is read.
    if (trim_blanks(path) != path)
        return ZT_Str(Msg::ProjectCantKeepEndBlank);
    return std::strerror(EINVAL);
}

std::optional<ZT_Path> write_target(std::string_view path, WriteOf what, Msg cant)
{
    std::string why;
    const std::optional<ZT_Path> target = host_path(path, &why);
    if (!why.empty())
        report_failure(Msg::CantSaveBecause, shown_path(path), why);
    // A render that ends puts its file in the place of whatever has its name.
    else if (!target || is_being_rendered(*target))
        report_failure(cant, shown_path(path));
    else if (what == WriteOf::Render ? is_source_or_project(target->c_str())
                                     : is_source(target->c_str()))
        report_failure(Msg::UsedInEdit, *target);
    else if (is_own_file(*target))
        report_failure(Msg::OwnFile, *target);
    else
        return target;
    return std::nullopt;
}

bool is_source(const char *path)
{
    return std::ranges::any_of(ZT_Sources(&App.timeline), [path](const ZT_Source &src) {
        return File_Same(path, src.path.c_str());
    });
}

bool is_source_or_project(const char *path)
{
    return is_source(path) || File_Same(path, App.project_path.c_str());
}

bool is_own_file(const ZT_Path &path, bool log_too)
{
    // They need not be there yet: the log is made when it is switched on.
    const auto is = [&path](const std::optional<std::string> &own) {
        return own && (path.view() == *own || File_Same(path.c_str(), own->c_str()));
    };
    // The record of a private temporary folder tells scripts where the port is.
    if ((log_too && is(App_LogFile())) || is(Port_Path()) || is(Port_LockPath()) ||
        is(SettingsFile_Path()) || is(Path_TemporaryRecord()))
        return true;
    // Where links lead, so that no other name of the folders hides them.
    PathWay target;
    Path_Walk(path.view(), &target);
    const auto inside = [&target](const std::optional<std::string> &folder) {
        PathWay own;
        return folder && !folder->empty() && Path_Walk(*folder, &own) == 0 &&
               target.real.starts_with(own.real + "/");
    };
    return inside(Path_Resolve(kUnfinishedNotes)) || inside(std::string(App.cache.dir.view()));
}
