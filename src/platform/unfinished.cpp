#include "platform/unfinished.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <utility>

#include <fcntl.h>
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
constexpr size_t kNoteSizeLimit = 8 << 10;
constexpr const char *kMachineId = "/etc/machine-id";
// A note that names no file yet may be one that is being written.
constexpr int64_t kUnwrittenNoteNs = 60'000'000'000;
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

// The start of a process in the boot, in clock ticks. Nothing when the system does not say, and
// `gone` set when there is no such process.
std::optional<std::string> start_of(pid_t pid, bool *gone = nullptr)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const auto stat = File_FirstLine(path.c_str());
    const size_t name_end = stat ? stat->rfind(')') : std::string::npos;
    if (name_end == std::string::npos) {
        if (gone)
            *gone = access(path.c_str(), F_OK) != 0 && errno == ENOENT;
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(name_end + 1));
    std::string start;
    for (int field = kFirstFieldAfterName; field <= kStartTimeField; field++) {
        if (!(fields >> start))
            return std::nullopt;
    }
    return start;
}

// Where process numbers mean what they mean to us: the running system, told by the number that it
// draws at each boot and that no other system shares, and our namespace of process numbers, which
// a container or a sandbox has of its own. Nothing when the system does not say.
std::optional<std::string> our_system()
{
    const auto boot = File_FirstLine(kBootIdFile);
    std::error_code error, other_error;
    const fs::path names = fs::read_symlink("/proc/self/ns/pid", error);
    // The system's view of the processes may be another namespace's, whose numbers aren't ours.
    const fs::path self = fs::read_symlink("/proc/self", other_error);
    if (!boot || error || other_error || self != std::to_string(getpid()) || boot->empty() ||
        boot->find(' ') != std::string::npos ||
        names.native().find_first_of(" \n") != std::string::npos)
        return std::nullopt;
    return *boot + " " + names.native();
}

// The number that the machine drew when it was installed. Nothing when it does not say.
std::optional<std::string> our_machine()
{
    const auto machine = File_FirstLine(kMachineId);
    if (!machine || machine->empty() || machine->find(' ') != std::string::npos)
        return std::nullopt;
    return machine;
}

// "<machine> <system> <start>": what tells a writer from any other process, also from a later one
// that got its number, and one of an earlier boot of this machine from one elsewhere. Empty when
// the system does not say.
std::string our_identity()
{
    const auto machine = our_machine();
    const auto system = our_system();
    const auto start = start_of(getpid());
    return machine && system && start ? *machine + " " + *system + " " + *start : "";
}

enum class Maker { Runs, Gone, Unknown };

struct Identity {
    std::string_view machine, boot, names, start;
};

std::optional<Identity> read_identity(std::string_view text)
{
    std::string_view fields[4];
    for (std::string_view &field : fields) {
        const size_t end = std::min(text.find(' '), text.size());
        field = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (field.empty())
            return std::nullopt;
    }
    if (!text.empty())
        return std::nullopt;
    return Identity{fields[0], fields[1], fields[2], fields[3]};
}

Maker maker_of(pid_t pid, std::string_view text)
{
    const auto identity = read_identity(text);
    const auto machine = our_machine();
    // A writer elsewhere, or one that did not say where, may still run.
    if (!identity || !machine || identity->machine != *machine)
        return Maker::Unknown;
    // Every process of an earlier boot of this machine ended with it, however it ended.
    const auto boot = File_FirstLine(kBootIdFile);
    if (boot && !boot->empty() && identity->boot != *boot)
        return Maker::Gone;
    const auto system = our_system();
    if (!system || *system != std::string(identity->boot) + " " + std::string(identity->names))
        return Maker::Unknown;
    bool gone = false;
    const auto start = start_of(pid, &gone);
    if (gone)
        return Maker::Gone;
    if (!start)
        return Maker::Unknown;
    return *start == identity->start ? Maker::Runs : Maker::Gone;
}

bool is_older_than(const fs::path &path, int64_t age_ns)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 &&
           File_ClockNs() -
                   (int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec) >
               age_ns;
}

bool is_own_regular_file(const fs::path &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == geteuid();
}

// Sets errno when there is none.
std::optional<fs::path> notes_folder()
{
    const std::optional<std::string> path = Path_Resolve(kUnfinishedNotes);
    if (!path) {
        errno = ENOENT;
        return std::nullopt;
    }
    mkdir(path->c_str(), S_IRWXU);
    struct stat status;
    if (lstat(path->c_str(), &status) != 0)
        return std::nullopt;
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    return *path;
}

// Made before the file, so that a file never stands without its note: a file without one would
// never be removed. Returns the note's path, or nothing with errno set.
std::optional<std::string> write_note(const std::string &tag, const std::string &path)
{
    const std::optional<fs::path> folder = notes_folder();
    if (!folder)
        return std::nullopt;
    const fs::path note = *folder / (std::to_string(getpid()) + "-" + tag);
    const int fd =
        open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return std::nullopt;
    // The path goes last, as it may hold any byte but NUL, line breaks too.
    const std::string text = our_identity() + "\n" + path;
    int why = 0;
    for (std::string_view left = text; !left.empty() && why == 0;) {
        const ssize_t written = write(fd, left.data(), left.size());
        if (written < 0 && errno != EINTR)
            why = errno;
        left.remove_prefix(std::max<ssize_t>(written, 0));
    }
    // Whole on the disk before the file that it notes is made, or a power cut could leave that
    // file without it.
    if (why == 0 && fsync(fd) != 0 && errno != EINVAL)
        why = errno;
    if (close(fd) != 0 && why == 0)
        why = errno;
    if (why != 0) {
        unlink(note.c_str());
        errno = why;
        return std::nullopt;
    }
    // And the note's name with it.
    const int notes = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    why = notes < 0 ? errno : (fsync(notes) != 0 && errno != EINVAL ? errno : 0);
    if (notes >= 0)
        close(notes);
    if (why != 0) {
        unlink(note.c_str());
        errno = why;
        return std::nullopt;
    }
    return note;
}

std::string note_failure(int error)
{
    const std::string folder = Path_Resolve(kUnfinishedNotes).value_or(kUnfinishedNotes);
    return "no note of it can be kept in " + folder + ": " + strerror(error);
}

// Error numbers that say why a file is not replaced.
int why_not_replaceable(int folder, const std::string &name)
{
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    // The links were followed to it a moment ago.
    if (S_ISLNK(status.st_mode))
        return ELOOP;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    // A rename would put a plain file in the place of a pipe, a device or a socket.
    if (!S_ISREG(status.st_mode))
        return EPERM;
    return faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Whether the folder keeps us from giving another file the name: with its sticky bit set, as a
// shared folder has, only the owner of the file that has the name, or of the folder, may.
bool name_is_guarded(int folder, const std::string &name)
{
    struct stat folder_status, status;
    return fstat(folder, &folder_status) == 0 && (folder_status.st_mode & S_ISVTX) &&
           folder_status.st_uid != geteuid() &&
           fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           status.st_uid != geteuid();
}

// The target itself, when it is a file that we may write. Returns the descriptor or -1.
int open_in_place(int folder, const std::string &name)
{
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the name in the target's folder is the file that was written.
bool holds(const UnfinishedFile &file, const std::string &name, const struct stat &written)
{
    struct stat status;
    return fstatat(file.folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           status.st_dev == written.st_dev && status.st_ino == written.st_ino;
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
    const bool there = fstatat(file.folder, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT)
        return errno;
    // A link that was put in the target's place is replaced, not followed.
    if (!there || S_ISLNK(status.st_mode)) {
        // A new file gets what the user's mask leaves, as if it had been made under its name.
        constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(file.fd, kNewFileMode & ~mask) == 0 ? 0 : errno;
    }
    if (const int why = why_not_replaceable(file.folder, file.name))
        return why;
    copy_owner(status, file.fd);
    return fchmod(file.fd, status.st_mode & ALLPERMS) == 0 ? 0 : errno;
}

} // namespace

std::string Unfinished_ErrorText(int error)
{
    return error == ESTALE ? "another file was put in its place while it was written"
                           : strerror(error);
}

void Unfinished_Drop(UnfinishedFile *file)
{
    const std::unique_ptr<UnfinishedFile> owned(file);
    if (!owned)
        return;
    if (owned->fd >= 0) {
        if (owned->in_place)
            (void)!ftruncate(owned->fd, 0);
        close(owned->fd);
    }
    if (!owned->hidden.empty())
        unlinkat(owned->folder, owned->hidden.c_str(), 0);
    if (owned->folder >= 0)
        close(owned->folder);
    if (!owned->note.empty())
        unlink(owned->note.c_str());
}

UnfinishedPtr Unfinished_Create(const char *path, std::string *reason,
                                std::span<const std::string> spared)
{
    UnfinishedPtr file(new UnfinishedFile);
    const auto refuse = [&](int why, const std::string &text = "") {
        file.reset();
        if (reason)
            *reason = text.empty() ? strerror(why) : text;
        errno = why;
        return nullptr;
    };
    // A folder is meant, whether or not there is one.
    if (std::string_view(path).ends_with('/'))
        return refuse(EISDIR);
    PathWay way;
    if (const int why = Path_Walk(path, &way))
        return refuse(why, way.foreign_link.empty() ? "" : Path_ForeignLinkText(way.foreign_link));
    if (way.name.empty())
        return refuse(EISDIR);
    const fs::path parent = fs::path(way.real).parent_path();
    file->target = way.real;
    file->name = way.name;
    // The folder that the walk found, whatever has its name by now.
    file->folder = openat(way.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file->folder < 0)
        return refuse(errno);
    if (const int why = why_not_replaceable(file->folder, file->name))
        return refuse(why);
    if (std::ranges::any_of(spared, [&](const std::string &read) {
            return Unfinished_Replaces(*file, read.c_str());
        }))
        return refuse(EBUSY, "it is one of the sources");

    // Else the rename at the end would be refused, after all the work.
    int why = EPERM;
    if (!name_is_guarded(file->folder, file->name)) {
        const std::string tag = new_tag();
        const std::string hidden = unfinished_name(file->name, tag);
        const std::optional<std::string> note = write_note(tag, parent / hidden);
        if (!note) {
            // Read before the words are made, which may touch errno.
            why = errno;
            return refuse(why, note_failure(why));
        }
        file->note = *note;
        // Only ours while it is written: the film it replaces may be private. A link in its place
        // would be refused.
        file->fd = openat(file->folder, hidden.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (file->fd >= 0) {
            file->hidden = hidden;
            file->path = parent / hidden;
            return file;
        }
        why = errno;
    }
    if ((why == EACCES || why == EPERM) &&
        (file->fd = open_in_place(file->folder, file->name)) >= 0) {
        // Emptied at once, as it would be when it was made anew: after a kill, the rest of the
        // earlier film behind the new start would read as one that is whole and longer.
        if (ftruncate(file->fd, 0) != 0)
            return refuse(errno);
        file->in_place = true;
        file->path = file->target;
        if (!file->note.empty())
            unlink(file->note.c_str());
        file->note.clear();
        return file;
    }
    return refuse(why);
}

int Unfinished_Commit(UnfinishedPtr file, int64_t length)
{
    int why =
        file->in_place ? (ftruncate(file->fd, length) == 0 ? 0 : errno) : take_over_mode(*file);
    // Some file systems can't sync, and have nothing waiting.
    if (why == 0 && fsync(file->fd) != 0 && errno != EINVAL)
        why = errno;
    struct stat ours;
    if (why == 0 && fstat(file->fd, &ours) != 0)
        why = errno;
    if (why != 0)
        return why;
    if (close(std::exchange(file->fd, -1)) != 0)
        return errno;
    if (file->in_place)
        return 0;
    // Whoever may write the folder may put another file, or a link, in the place of ours. That is
    // never given the target's name, and ours is lost.
    if (!holds(*file, file->hidden, ours))
        return ESTALE;
    if (renameat(file->folder, file->hidden.c_str(), file->folder, file->name.c_str()) != 0)
        return errno;
    file->hidden.clear();
    // Until this is done, a power cut may take the rename back.
    if (fsync(file->folder) != 0 && errno != EINVAL)
        return errno;
    return holds(*file, file->name, ours) ? 0 : ESTALE;
}

bool Unfinished_Replaces(const UnfinishedFile &file, const char *path)
{
    struct stat other;
    return stat(path, &other) == 0 && holds(file, file.name, other);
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
        if (line_end == std::string::npos || line_end + 1 == text->size()) {
            // Left by a kill between its making and its writing, or made by hand: nothing to
            // remove but itself, once its writer would have written it.
            if (is_older_than(entry.path(), kUnwrittenNoteNs))
                unlink(entry.path().c_str());
            continue;
        }
        const std::string identity = text->substr(0, line_end), path = text->substr(line_end + 1);
        if (maker_of(note->maker, identity) != Maker::Gone)
            continue;
        // A note may have been written by hand, to have another file removed.
        const fs::path file = path;
        const std::string file_name = file.filename();
        if (file.is_absolute() && Unfinished_IsOurName(file_name) &&
            file_name.starts_with(std::string(kMark) + name + ".") && is_own_regular_file(file) &&
            unlink(file.c_str()) == 0)
            removed++;
        // A folder that isn't there now may be on a drive that isn't mounted yet, and its leftover
        // would then have no note.
        struct stat folder;
        if (!file.is_absolute() || stat(file.parent_path().c_str(), &folder) == 0)
            unlink(entry.path().c_str());
    }
    return removed;
}
