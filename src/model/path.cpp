#include "model/path.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Put before a relative path that would be misread without it.
constexpr std::string_view kGuard = "./";

// A leading blank would be lost on a line of a project file.
bool needs_guard(std::string_view name)
{
    return !ZT_PathVolume(name).empty() || name.find_first_of(kBlanks) == 0;
}

bool is_guarded(std::string_view name)
{
    return name.starts_with(kGuard) && needs_guard(name.substr(kGuard.size()));
}

// What stands between a folder and a name inside it.
std::string_view separator(std::string_view dir)
{
    return dir.ends_with('/') || ZT_PathVolume(dir) == dir ? "" : "/";
}

// The parts may point into `out`.
bool concatenate(std::initializer_list<std::string_view> parts, ZT_Path *out)
{
    ZT_Path whole;
    size_t length = 0;
    for (std::string_view part : parts) {
        if (part.size() > ZT_Path::kMaxLength - length)
            return false;
        length += part.copy(whole.buffer().data() + length, part.size());
    }
    *out = whole;
    return true;
}

// The rest of a path that lies in or below `dir`, else "".
std::string_view below(std::string_view dir, std::string_view path)
{
    // Case matters to the host's file systems, but not on a volume.
    const std::string_view head = path.substr(0, dir.size());
    if (dir.empty() || !(ZT_PathVolume(dir).empty() ? head == dir : same_word(head, dir)))
        return {};
    path.remove_prefix(dir.size());
    return path.starts_with(separator(dir)) ? path.substr(separator(dir).size()) : "";
}

} // namespace

std::string_view ZT_PathVolume(std::string_view path)
{
    const size_t end = path.find_first_of(":/");
    return end != path.npos && end > 0 && path[end] == ':' ? path.substr(0, end + 1) : "";
}

bool ZT_PathIsAbsolute(std::string_view path)
{
    return path.starts_with('/') || !ZT_PathVolume(path).empty();
}

std::string_view ZT_PathDir(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == path.npos)
        return ZT_PathVolume(path);
    // The root keeps its slash.
    return path.substr(0, std::max<size_t>(slash, 1));
}

const char *ZT_PathFile(const char *path)
{
    const size_t slash = std::string_view(path).rfind('/');
    return path + (slash == std::string_view::npos ? ZT_PathVolume(path).size() : slash + 1);
}

int ZT_PathJoin(std::string_view dir, std::string_view name, ZT_Path *out)
{
    if (dir.empty() || ZT_PathIsAbsolute(name))
        return concatenate({name}, out) ? 0 : -1;
    if (is_guarded(name))
        name.remove_prefix(kGuard.size());
    return concatenate({dir, separator(dir), name}, out) ? 0 : -1;
}

bool ZT_PathRelative(std::string_view dir, std::string_view path, ZT_Path *out)
{
    const std::string_view rest = below(dir, path);
    const bool joins_back = !rest.empty() && !rest.starts_with('/') && !is_guarded(rest);
    if (joins_back && concatenate({needs_guard(rest) ? kGuard : "", rest}, out))
        return true;
    *out = path;
    return false;
}
