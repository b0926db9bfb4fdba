#include "platform/paths.h"

#include <QByteArrayAlgorithms>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *kProgramFolder = "zeltovar";
constexpr const char *kSystemDataDirs = "/usr/local/share:/usr/share";
constexpr int kMaxLinksFollowed = 40; // as the kernel

// A relative folder counts as not set, as the XDG rules say.
std::optional<fs::path> folder_variable(const char *name)
{
    const char *value = getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return value;
}

std::optional<fs::path> home_folder()
{
    if (auto home = folder_variable("HOME"))
        return home;
    const passwd *user = getpwuid(geteuid());
    if (!user || user->pw_dir[0] != '/')
        return std::nullopt;
    return user->pw_dir;
}

std::optional<fs::path> user_folder(const char *variable, const char *below_home)
{
    if (const auto base = folder_variable(variable))
        return *base / kProgramFolder;
    if (const auto home = home_folder())
        return *home / below_home / kProgramFolder;
    return std::nullopt;
}

// In a folder that all users share, somebody else may have taken the name first.
bool make_private_folder(const fs::path &folder)
{
    mkdir(folder.c_str(), S_IRWXU);
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid())
        return false;
    return (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 || chmod(folder.c_str(), S_IRWXU) == 0;
}

std::optional<fs::path> temporary_folder()
{
    // After su, or in a container, the variable may name a folder that is not there for us.
    const auto runtime = folder_variable("XDG_RUNTIME_DIR");
    const fs::path folder = runtime && access(runtime->c_str(), W_OK) == 0
                                ? *runtime / kProgramFolder
                                : folder_variable("TMPDIR").value_or("/tmp") /
                                      (kProgramFolder + ("-" + std::to_string(geteuid())));
    if (!make_private_folder(folder))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> cache_folder()
{
    const auto folder = user_folder("XDG_CACHE_HOME", ".cache");
    std::error_code ignored;
    if (folder)
        fs::create_directories(*folder, ignored);
    return folder;
}

std::optional<fs::path> working_folder()
{
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (error)
        return std::nullopt;
    return folder;
}

// What ".." after `folder` leads to. After a link that is the parent of the link's target.
fs::path parent_folder(const fs::path &folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return folder / "..";
    const fs::path real = fs::is_symlink(folder, error) ? fs::canonical(folder, error) : folder;
    return error ? folder / ".." : real.parent_path();
}

// Of an absolute path. A slash at its end stays, as it says that a folder is meant.
std::string tidy(const fs::path &path)
{
    fs::path result = "/";
    for (const fs::path &part : path.relative_path()) {
        if (part == "..")
            result = parent_folder(result);
        else if (part != ".")
            result /= part;
    }
    return result;
}

std::optional<std::string> inside(const std::optional<fs::path> &folder, std::string_view name)
{
    if (!folder)
        return std::nullopt;
    return tidy(name.empty() ? folder->string() : folder->string() + "/" + std::string(name));
}

bool is_volume(std::string_view name, std::string_view volume)
{
    return qstrnicmp(name.data(), std::ssize(name), volume.data(), std::ssize(volume)) == 0;
}

std::optional<std::string> on_volume(std::string_view volume, std::string_view name)
{
    if (is_volume(volume, "T"))
        return inside(temporary_folder(), name);
    if (is_volume(volume, "PROGDIR"))
        return inside(cache_folder(), name);
    if (is_volume(volume, "NIL"))
        return "/dev/null";
    return std::nullopt;
}

} // namespace

std::optional<std::string> Path_Resolve(std::string_view path)
{
    // The system would take a NUL for the end of the name, and so open another file.
    if (path.empty() || path.find('\0') != path.npos)
        return std::nullopt;
    if (path.front() == '/')
        return tidy(path);
    const size_t mark = path.find_first_of(":/");
    if (mark != path.npos && mark > 0 && path[mark] == ':')
        return on_volume(path.substr(0, mark), path.substr(mark + 1));
    return inside(working_folder(), path);
}

std::optional<std::string> Path_FollowLinks(const std::string &path)
{
    fs::path current = path;
    for (int followed = 0; followed <= kMaxLinksFollowed; followed++) {
        std::error_code not_a_link, error;
        const fs::path target = fs::read_symlink(current, not_a_link);
        if (not_a_link)
            return current;
        current = tidy(fs::absolute(current, error).parent_path() / target);
        if (error)
            break;
    }
    return std::nullopt;
}

std::optional<std::string> Path_ConfigDir()
{
    return user_folder("XDG_CONFIG_HOME", ".config");
}

std::vector<std::string> Path_DataDirs()
{
    std::vector<std::string> folders;
    if (const auto own = user_folder("XDG_DATA_HOME", ".local/share"))
        folders.push_back(*own);

    const char *list = getenv("XDG_DATA_DIRS");
    std::istringstream bases(list && *list ? list : kSystemDataDirs);
    for (std::string base; std::getline(bases, base, ':');) {
        if (base.starts_with('/'))
            folders.push_back(fs::path(base) / kProgramFolder);
    }
    return folders;
}
