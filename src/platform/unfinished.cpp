#include "platform/unfinished.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An unfinished file is named ".zeltovar-<maker's process id>-<tag>.<target's name>", so that it
// stays out of sight and keeps the target's suffix, by which the writer may choose its format. Its
// note is named "<maker's process id>-<tag>".
constexpr std::string_view kMark = ".zeltovar-";
constexpr std::string_view kTagLetters = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kTagSize = 8;
constexpr size_t kMaxNameSize = 255; // of the usual file systems
constexpr const char *kNotesFolder = "PROGDIR:Unfinished";
constexpr size_t kNoteSizeLimit = 8 << 10;
// Of the fields in /proc/<pid>/stat, the 3rd is the first after the ")" that ends the program's
// name, and the 22nd is the start time.
constexpr int kFirstFieldAfterName = 3, kStartTimeField = 22;

struct NoteName {
    pid_t maker = 0;
    std::string_view tag;
};

// The note's name, or the part of an unfinished file's name before its target's.
std::optional<NoteName> read_tag(std::string_view text)
{
    pid_t maker = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), maker);
    const std::string_view rest = text.substr(end - text.data());
    if (error != std::errc() || end == text.data() || maker <= 0 || rest.size() != kTagSize + 1 ||
        rest[0] != '-' || rest.find_first_not_of(kTagLetters, 1) != rest.npos)
        return std::nullopt;
    return NoteName{maker, text.substr(text.size() - kTagSize)};
}

std::string new_tag()
{
    unsigned char bytes[kTagSize] = {};
    // Without the system's randomness the time still makes a clash unlikely.
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != sizeof bytes) {
        const auto now = fs::file_time_type::clock::now().time_since_epoch().count();
        for (size_t i = 0; i < kTagSize; i++)
            bytes[i] = static_cast<unsigned char>(now >> (8 * i));
    }
    std::string tag;
    for (const unsigned char byte : bytes)
        tag += kTagLetters[byte % kTagLetters.size()];
    return tag;
}

bool continues_utf8_character(char byte)
{
    constexpr unsigned char kTopBits = 0xC0, kContinuation = 0x80;
    return (static_cast<unsigned char>(byte) & kTopBits) == kContinuation;
}

// A long name loses its beginning, as its end holds the suffix.
std::string unfinished_name(std::string_view target_name, const std::string &tag)
{
    const std::string head = std::string(kMark) + std::to_string(getpid()) + "-" + tag + ".";
    size_t cut = target_name.size() - std::min(target_name.size(), kMaxNameSize - head.size());
    while (cut < target_name.size() && continues_utf8_character(target_name[cut]))
        cut++;
    return head + std::string(target_name.substr(cut));
}

// The system's own files give no size, so they are read as a stream.
std::optional<std::string> first_line(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    return line;
}

// What tells a process from a later one that got its number: the boot and its start in it.
// Nothing when the system does not say.
std::optional<std::string> identity_of(pid_t pid)
{
    const auto boot = first_line("/proc/sys/kernel/random/boot_id");
    const auto stat = first_line("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat ? stat->rfind(')') : std::string::npos;
    if (!boot || name_end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat->substr(name_end + 1));
    std::string start;
    for (int field = kFirstFieldAfterName; field <= kStartTimeField; field++) {
        if (!(fields >> start))
            return std::nullopt;
    }
    return *boot + " " + start;
}

bool runs(pid_t maker, const std::string &identity)
{
    if (const std::optional<std::string> now = identity_of(maker))
        return *now == identity;
    // The system told who the maker was, and can't find it now.
    if (!identity.empty())
        return false;
    return kill(maker, 0) == 0 || errno == EPERM;
}

bool is_own_regular_file(const fs::path &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == geteuid();
}

std::optional<fs::path> notes_folder()
{
    const std::optional<std::string> path = Path_Resolve(kNotesFolder);
    if (!path)
        return std::nullopt;
    mkdir(path->c_str(), S_IRWXU);
    struct stat status;
    if (lstat(path->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid())
        return std::nullopt;
    return *path;
}

// Made before the file, so that a file never stands without its note. A writer goes on without.
std::string write_note(const std::string &tag, const std::string &path)
{
    const std::optional<fs::path> folder = notes_folder();
    if (!folder)
        return "";
    const std::string name = std::to_string(getpid()) + "-" + tag;
    const fs::path note = *folder / name;
    const int fd = open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return "";
    // The path goes last, as it may hold any byte but NUL, line breaks too.
    const std::string text = identity_of(getpid()).value_or("") + "\n" + path;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written) {
        unlink(note.c_str());
        return "";
    }
    return note;
}

// Error numbers that say why a file is not replaced.
int why_not_replaceable(const std::string &target)
{
    struct stat status;
    if (stat(target.c_str(), &status) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    // A rename would put a plain file in the place of a pipe, a device or a socket.
    if (!S_ISREG(status.st_mode))
        return EPERM;
    return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// As far as we may: only root gives a file away, but any member can give it to a group.
void copy_owner(const struct stat &from, int to)
{
    constexpr auto kSameUser = static_cast<uid_t>(-1);
    if (fchown(to, from.st_uid, from.st_gid) != 0)
        fchown(to, kSameUser, from.st_gid);
}

// Returns 0 or an error number.
int take_over_mode(const UnfinishedFile &file)
{
    struct stat status;
    if (stat(file.target.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return errno;
        // A new file gets what the user's mask leaves, as if it had been made under its name.
        constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(file.fd, kNewFileMode & ~mask) == 0 ? 0 : errno;
    }
    if (const int why = why_not_replaceable(file.target))
        return why;
    copy_owner(status, file.fd);
    return fchmod(file.fd, status.st_mode & ALLPERMS) == 0 ? 0 : errno;
}

} // namespace

void Unfinished_Drop(UnfinishedFile *file)
{
    const std::unique_ptr<UnfinishedFile> owned(file);
    if (!owned)
        return;
    if (owned->fd >= 0)
        close(owned->fd);
    if (!owned->path.empty())
        unlink(owned->path.c_str());
    if (!owned->note.empty())
        unlink(owned->note.c_str());
}

UnfinishedPtr Unfinished_Create(const char *path)
{
    const std::optional<std::string> target = Path_FollowLinks(path);
    if (!target) {
        errno = ELOOP;
        return nullptr;
    }
    const fs::path whole = *target;
    if (!whole.has_filename()) {
        errno = EISDIR;
        return nullptr;
    }
    if (const int why = why_not_replaceable(*target)) {
        errno = why;
        return nullptr;
    }

    UnfinishedPtr file(new UnfinishedFile);
    file->target = *target;
    const std::string tag = new_tag();
    const std::string unfinished =
        whole.parent_path() / unfinished_name(whole.filename().native(), tag);
    file->note = write_note(tag, unfinished);
    // Only ours while it is written: the film it replaces may be private.
    file->fd = open(unfinished.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file->fd < 0) {
        const int why = errno;
        file.reset();
        errno = why;
        return nullptr;
    }
    file->path = unfinished;
    return file;
}

int Unfinished_Commit(UnfinishedPtr file)
{
    int why = take_over_mode(*file);
    const int fd = std::exchange(file->fd, -1);
    if (close(fd) != 0 && why == 0)
        why = errno;
    if (why == 0 && rename(file->path.c_str(), file->target.c_str()) != 0)
        why = errno;
    if (why == 0)
        file->path.clear();
    return why;
}

bool Unfinished_IsOurName(std::string_view name)
{
    if (!name.starts_with(kMark))
        return false;
    name.remove_prefix(kMark.size());
    const size_t dash = name.find('-');
    if (dash == name.npos || dash + 1 + kTagSize + 1 >= name.size())
        return false;
    const size_t tag_end = dash + 1 + kTagSize;
    return name[tag_end] == '.' && read_tag(name.substr(0, tag_end)).has_value();
}

int Unfinished_Sweep()
{
    const std::optional<fs::path> folder = notes_folder();
    if (!folder)
        return 0;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator next(*folder, error); !error && next != fs::directory_iterator();
         next.increment(error)) {
        const fs::directory_entry &entry = *next;
        const std::string name = entry.path().filename();
        const std::optional<NoteName> note = read_tag(name);
        if (!note || !is_own_regular_file(entry.path()))
            continue;
        const std::optional<std::string> text = File_Read(entry.path().c_str(), kNoteSizeLimit);
        if (!text)
            continue;
        const size_t line_end = text->find('\n');
        if (line_end == std::string::npos)
            continue;
        const std::string identity = text->substr(0, line_end), path = text->substr(line_end + 1);
        if (runs(note->maker, identity))
            continue;
        // A note may have been written by hand, to have another file removed.
        const fs::path file = path;
        const std::string file_name = file.filename();
        if (file.is_absolute() && Unfinished_IsOurName(file_name) &&
            file_name.starts_with(std::string(kMark) + name + ".") && is_own_regular_file(file) &&
            unlink(file.c_str()) == 0)
            removed++;
        unlink(entry.path().c_str());
    }
    return removed;
}
