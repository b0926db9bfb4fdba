#include "platform/paths.h"

#include "platform/files.h"

#include <QByteArrayAlgorithms>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *kProgramFolder = "zeltovar";
constexpr const char *kSystemDataDirs = "/usr/local/share:/usr/share";
constexpr int kMaxLinksFollowed = 40; // as the kernel
constexpr const char *kTemporaryRecord = "temporary-folder";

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

enum class FolderState { Private, Missing, NotAFolder, Link, Foreign, Open };

FolderState folder_state(const fs::path &folder)
{
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0)
        return FolderState::Missing;
    if (S_ISLNK(status.st_mode))
        return FolderState::Link;
    if (!S_ISDIR(status.st_mode))
        return FolderState::NotAFolder;
    if (status.st_uid != geteuid())
        return FolderState::Foreign;
    return (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 ? FolderState::Private : FolderState::Open;
}

// In a folder that all users share, somebody else may have taken the name first, and what they
// may have put in a folder that was ever open to them is not ours to trust.
FolderState make_private_folder(const fs::path &folder)
{
    mkdir(folder.c_str(), S_IRWXU);
    const FolderState state = folder_state(folder);
    // A mask that takes the owner's own bits is ours to mend.
    if (state == FolderState::Private)
        chmod(folder.c_str(), S_IRWXU);
    return state;
}

std::string refusal_words(const fs::path &folder, FolderState state)
{
    const char *why = state == FolderState::Link         ? "is a link"
                      : state == FolderState::NotAFolder ? "is not a folder"
                      : state == FolderState::Foreign    ? "belongs to another user"
                      : state == FolderState::Open       ? "is open to other users"
                                                         : "can't be made";
    return folder.native() + " " + why;
}

std::optional<fs::path> cache_folder()
{
    const auto folder = user_folder("XDG_CACHE_HOME", ".cache");
    std::error_code ignored;
    if (folder)
        fs::create_directories(*folder, ignored);
    return folder;
}

// Where the editor and the scripts agree on a folder that was made for want of the usual one:
// in the program's folder of the user's cache, where nobody else may write. It holds the boot that
// the folder was made in, as the system may empty its temporary folders at a boot and give the name
// to someone else.
std::optional<fs::path> record_path()
{
    const auto folder = cache_folder();
    struct stat status;
    if (!folder || lstat(folder->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)))
        return std::nullopt;
    return *folder / kTemporaryRecord;
}

std::optional<fs::path> recorded_folder()
{
    const auto record = record_path();
    struct stat status;
    if (!record || lstat(record->c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid())
        return std::nullopt;
    std::ifstream file(*record);
    std::string boot, folder;
    if (!std::getline(file, boot) || !std::getline(file, folder) ||
        boot != File_FirstLine(kBootIdFile).value_or("") || !folder.starts_with('/') ||
        folder_state(folder) != FolderState::Private)
        return std::nullopt;
    return folder;
}

// Made only where it is recorded, so that scripts find it and a later call does not make another.
std::optional<fs::path> new_private_folder(std::string *problem)
{
    const auto record = record_path();
    const auto boot = File_FirstLine(kBootIdFile);
    if (!record || !boot) {
        *problem += ", and no record of another folder can be kept for scripts";
        return std::nullopt;
    }
    std::string name = (folder_variable("TMPDIR").value_or("/tmp") /
                        (kProgramFolder + ("-" + std::to_string(geteuid()) + "-XXXXXX")))
                           .native();
    if (!mkdtemp(name.data())) {
        *problem += std::string(", and no other can be made: ") + strerror(errno);
        return std::nullopt;
    }
    if (const int error = File_SaveSafely(record->c_str(), *boot + "\n" + name + "\n")) {
        rmdir(name.c_str());
        *problem +=
            ", and no record of another folder can be kept: " + std::string(strerror(error));
        return std::nullopt;
    }
    return name;
}

// The folder that T: names, and in `problem` why the usual one was passed over.
std::optional<fs::path> temporary_folder(std::string *problem = nullptr)
{
    std::string ignored;
    if (!problem)
        problem = &ignored;
    // After su, or in a container, the variable may name a folder that is not there for us.
    const auto runtime = folder_variable("XDG_RUNTIME_DIR");
    const fs::path folder = runtime && access(runtime->c_str(), W_OK) == 0
                                ? *runtime / kProgramFolder
                                : folder_variable("TMPDIR").value_or("/tmp") /
                                      (kProgramFolder + ("-" + std::to_string(geteuid())));
    const FolderState state = make_private_folder(folder);
    if (state == FolderState::Private)
        return folder;
    *problem = refusal_words(folder, state);
    if (const auto recorded = recorded_folder())
        return recorded;
    return new_private_folder(problem);
}

std::optional<fs::path> working_folder()
{
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (error)
        return std::nullopt;
    return folder;
}

// What ".." after `folder` leads to. After a link that is the parent of the link's target, unless
// the link is one that is not followed: then ".." stays, for the walk to meet the link and refuse.
fs::path parent_folder(const fs::path &folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return folder / "..";
    if (!fs::is_symlink(folder, error))
        return folder.parent_path();
    PathWay way;
    if (Path_Walk(folder.native(), &way) != 0)
        return folder / "..";
    return fs::path(way.real).parent_path();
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

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        close(fd_);
}

namespace {

// Whether someone but the folder's owner may put a name in it.
bool is_shared(const struct stat &folder)
{
    return (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0;
}

std::string joined(const std::string &folder, std::string_view name)
{
    return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

// The names of a path, in order; a slash at its end asks for a folder, as the name ".".
std::deque<std::string> names_of(std::string_view path)
{
    std::deque<std::string> names;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            names.emplace_back(path.substr(at, end - at));
        else if (end == path.size() && at > 0)
            names.emplace_back(".");
        at = end + 1;
    }
    return names;
}

Descriptor open_root()
{
    return Descriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Leaves the names that were not reached in the real path as they were given.
int stopped(PathWay *way, std::deque<std::string> &rest, int error)
{
    for (const std::string &name : rest)
        way->real = joined(way->real, name);
    return error;
}

} // namespace

int Path_Walk(std::string_view path, PathWay *way)
{
    *way = PathWay();
    way->real = "/";
    std::string whole(path);
    if (!path.starts_with('/')) {
        const auto here = working_folder();
        if (!here)
            return ENOENT;
        whole = joined(*here, path);
    }
    way->folder = open_root();
    if (way->folder.get() < 0)
        return errno;
    std::deque<std::string> rest = names_of(whole);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == "." || name == "..") {
            if (name == "..") {
                Descriptor parent(
                    openat(way->folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (parent.get() < 0)
                    return stopped(way, rest, errno);
                way->folder = std::move(parent);
                way->real = fs::path(way->real).parent_path();
            }
            way->name.clear();
            continue;
        }
        struct stat status;
        if (fstatat(way->folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            way->name = name;
            way->real = joined(way->real, name);
            return error == ENOENT && rest.empty() ? 0 : stopped(way, rest, error);
        }
        if (S_ISLNK(status.st_mode)) {
            struct stat folder;
            if (++links > kMaxLinksFollowed || fstat(way->folder.get(), &folder) != 0) {
                way->real = joined(way->real, name);
                return stopped(way, rest, ELOOP);
            }
            if (is_shared(folder) && status.st_uid != geteuid() && status.st_uid != folder.st_uid) {
                way->foreign_link = joined(way->real, name);
                way->real = way->foreign_link;
                return stopped(way, rest, EACCES);
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t size =
                readlinkat(way->folder.get(), name.c_str(), target.data(), target.size());
            if (size <= 0 || static_cast<size_t>(size) >= target.size())
                return stopped(way, rest, size < 0 ? errno : ENAMETOOLONG);
            target.resize(size);
            std::deque<std::string> names = names_of(target);
            rest.insert(rest.begin(), names.begin(), names.end());
            if (target.starts_with('/')) {
                way->folder = open_root();
                way->real = "/";
            }
            way->name.clear();
            continue;
        }
        if (rest.empty()) {
            way->name = name;
            way->real = joined(way->real, name);
            return 0;
        }
        // Not to be followed, should it have become a link since it was looked at.
        Descriptor next(
            openat(way->folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            const int error = errno;
            if ((error == ELOOP || error == ENOTDIR) && S_ISDIR(status.st_mode) &&
                ++links <= kMaxLinksFollowed) {
                rest.push_front(name);
                continue;
            }
            way->real = joined(way->real, name);
            return stopped(way, rest, error);
        }
        way->folder = std::move(next);
        way->real = joined(way->real, name);
    }
    return 0;
}

std::string Path_ForeignLinkText(std::string_view link)
{
    return std::string(link) + " is a link that another user made";
}

std::optional<std::string> Path_TemporaryRecord()
{
    const auto record = record_path();
    return record ? std::optional(record->native()) : std::nullopt;
}

std::string Path_TemporaryProblem()
{
    std::string problem;
    temporary_folder(&problem);
    return problem;
}
