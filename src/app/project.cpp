// New, open and save.
#include "app/app.h"

#include "app/cache_requests.h"
#include "app/export.h"
#include "app/rendering.h"
#include "app/sources.h"
#include "app/status.h"
#include "app/targets.h"
#include "engine/probe.h"
#include "model/path.h"
#include "model/project.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// A project file is smaller than this.
constexpr size_t kProjectSizeLimit = 4 << 20;
constexpr size_t kFirstBufferSize = 16 << 10;

const char *project_reason(ZT_ProjectError error)
{
    switch (error) {
    case ZT_ProjectError::Ok:
        return "";
    case ZT_ProjectError::NotAProject:
        return ZT_Str(Msg::NotAProject);
    case ZT_ProjectError::NewerVersion:
        return ZT_Str(Msg::NewerProject);
    case ZT_ProjectError::BadLine:
        return ZT_Str(Msg::BadLine);
    case ZT_ProjectError::MissingSource:
        return ZT_Str(Msg::SourceNotListed);
    case ZT_ProjectError::TooMany:
        return ZT_Str(Msg::ProjectTooLarge);
    }
    return ZT_Str(Msg::UnknownError);
}

// Relative sources lie beside the file itself, not beside a link to it.
std::string project_dir(const ZT_Path &path)
{
    return std::string(ZT_PathDir(Path_FollowLinks(path.c_str()).value_or(path.c_str())));
}

void report_parse_error(const ZT_Path &path, ZT_ProjectError error, int line)
{
    if (error == ZT_ProjectError::NotAProject || error == ZT_ProjectError::NewerVersion)
        report_failure(Msg::ErrorInFile, path, project_reason(error));
    else
        report_failure(Msg::ErrorInLine, path, line, project_reason(error));
}

// Resolving may bring in a folder whose name would keep the edit from being saved.
std::optional<ZT_Path> source_path(std::string_view path)
{
    const auto resolved = host_path(path);
    return resolved && ZT_ProjectHoldsPath(*resolved) ? resolved : std::nullopt;
}

bool find_source(ZT_Source *src)
{
    const auto path = source_path(src->path);
    if (!path)
        return false;
    src->path = *path;
    ZT_Source probed;
    ZT_ProbeError reason; // without it the log would not say why the file is missing
    if (ZT_ProbeMedia(path->c_str(), &probed, &reason) != ZT_ProbeResult::Ok)
        return false;
    take_probed_facts(src, probed);
    cache_request(src);
    return true;
}

// A missing file is taken to be as long as its clips need.
void guess_length(ZT_Timeline *tl, int source)
{
    int64_t &length = tl->sources[source].length;
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        if (clip.source == source)
            length = std::max(length, clip.out);
    }
}

// Returns how many are missing.
int find_sources(ZT_Timeline *tl)
{
    int missing = 0;
    for (int source = 0; source < tl->nsources; source++) {
        if (!find_source(&tl->sources[source])) {
            guess_length(tl, source);
            missing++;
        }
    }
    return missing;
}

// The writer compares texts, so it would not see that a source lies below `dir` when the two were
// reached by different names, and the folder could then not be moved as a whole.
void name_from_dir(ZT_Path *path, const std::string &dir)
{
    const std::string_view whole = *path;
    if (!whole.starts_with('/') || whole.starts_with(dir + "/"))
        return;
    for (std::string above(ZT_PathDir(whole)); above != "/"; above = ZT_PathDir(above)) {
        if (File_Same(above.c_str(), dir.c_str())) {
            *path = source_path(dir + std::string(whole.substr(above.size()))).value_or(*path);
            return;
        }
    }
}

std::optional<std::string> write_text(const ZT_Timeline *tl, const std::string &dir)
{
    for (size_t size = kFirstBufferSize; size <= kProjectSizeLimit; size *= 2) {
        std::string text(size, '\0');
        if (const int length = ZT_ProjectWrite(tl, dir, text); length >= 0)
            return text.substr(0, length);
    }
    return std::nullopt;
}

// The last guard before a good file is replaced by one that would not open or would lose a source.
bool reads_back(const ZT_Timeline *tl, const std::string &text, const std::string &dir)
{
    const auto read = std::make_unique<ZT_Timeline>();
    return ZT_ProjectParse(read.get(), text, dir) == ZT_ProjectError::Ok &&
           std::ranges::equal(ZT_Sources(tl), ZT_Sources(read.get()), {}, &ZT_Source::path,
                              &ZT_Source::path);
}

// Returns 0, the system's error number, or -1 when there is no text to save.
int write_project(const ZT_Path &path)
{
    const std::string dir = project_dir(path);
    const auto tl = std::make_unique<ZT_Timeline>(App.timeline);
    for (ZT_Source &src : ZT_Sources(tl.get()))
        name_from_dir(&src.path, dir);
    const auto text = write_text(tl.get(), dir);
    if (!text || !reads_back(tl.get(), *text, dir))
        return -1;
    return File_SaveSafely(path.c_str(), *text);
}

void edit_replaced(const ZT_Path &path)
{
    App.project_path = path;
    App.modified = false;
    App.edit_gen++;
    App.edits_begun++;
}

} // namespace

bool reprobe_source(ZT_Source *src)
{
    // A file that is still being copied would fill the queue with its earlier states.
    ZT_CacheDropSource(&App.cache, src);
    return find_source(src);
}

bool refresh_sources()
{
    bool changed = false;
    for (ZT_Source &src : ZT_Sources(&App.timeline)) {
        if (was_replaced(src))
            changed |= reprobe_source(&src);
    }
    if (changed)
        App.edit_gen++;
    return changed;
}

int App_NewProject()
{
    ZT_TimelineInit(&App.timeline);
    edit_replaced("");
    App_SetStatus(Msg::NewProject);
    return 0;
}

bool App_IsProjectFile(std::string_view path)
{
    const auto resolved = Path_Resolve(path);
    const FilePtr file = resolved ? File_OpenRegular(resolved->c_str()) : nullptr;
    std::string head(kProjectMagic.size(), '\0');
    return file && fread(head.data(), head.size(), 1, file.get()) == 1 && head == kProjectMagic;
}

int App_OpenProject(std::string_view path)
{
    std::string why;
    const auto file = host_path(path, &why);
    if (!why.empty())
        return refuse(Msg::CantOpen, shown_path(path), why);
    const auto text = file ? File_Read(file->c_str(), kProjectSizeLimit) : std::nullopt;
    if (!text)
        return refuse(Msg::CantRead, shown_path(path));

    const auto tl = std::make_unique<ZT_Timeline>();
    int line = 0;
    const ZT_ProjectError error = ZT_ProjectParse(tl.get(), *text, project_dir(*file), &line);
    if (error != ZT_ProjectError::Ok) {
        report_parse_error(*file, error, line);
        return -1;
    }

    const int missing = find_sources(tl.get());
    App.timeline = *tl;
    edit_replaced(*file);
    if (missing > 0)
        report_failure(Msg::OpenedWithMissing, *file, missing);
    else
        App_SetStatus(Msg::Opened, *file);
    return 0;
}

int App_SaveProject(std::string_view path)
{
    if (path.empty())
        path = App.project_path;
    if (path.empty())
        return refuse(Msg::NoProjectName);

    const auto file = write_target(path, WriteOf::Project, Msg::CantSave);
    if (!file)
        return -1;
    const int error = write_project(*file);
    if (error > 0)
        return refuse(Msg::CantSaveBecause, *file, std::strerror(error));
    if (error != 0)
        return refuse(Msg::CantSave, *file);

    App.project_path = *file;
    App.modified = false;
    App_SetStatus(Msg::Saved, *file);
    return 0;
}
