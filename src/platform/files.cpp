/*
 * Wraps stdio and POSIX calls for reading, identifying, locking and saving files. Readers go
 * through File_OpenRegular and File_Size where they need the whole content, and report failure as
 * an empty optional. Saving writes everything to an unfinished file first and commits it last.
 * File_SaveSafely and File_MakeWritableFolder return 0 or an errno value, while File_OpenDevice
 * returns a descriptor the caller must close, or -1 with errno set.
 */
#include "platform/files.h"

#include "platform/unfinished.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// File_Read refuses a size equal to its limit, so a text file must be under 4 MiB.
constexpr size_t kTextFileLimit = 4 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The change time is kept as well because it moves even when a program sets the modification time
// back.
FileIdentity identity_of(const struct stat &status)
{
    const auto ns = [](const timespec &time) {
        return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    };
    return FileIdentity{.device = status.st_dev,
                        .inode = status.st_ino,
                        .size = status.st_size,
                        .modified_ns = ns(status.st_mtim),
                        .changed_ns = ns(status.st_ctim)};
}

} // namespace

// The check comes first because opening a pipe for reading would wait for a writer.
FilePtr File_OpenRegular(const char *path)
{
    return FilePtr(File_IsRegular(path) ? fopen(path, "rbe") : nullptr);
}

std::optional<std::string> File_Read(const char *path, size_t limit)
{
    const FilePtr file = File_OpenRegular(path);
    const int64_t size = file ? File_Size(file.get()) : -1;
    if (size < 0 || static_cast<size_t>(size) >= limit)
        return std::nullopt;
    std::string content(static_cast<size_t>(size), '\0');
    // A file that shrank since its size was taken fails here; one that grew is cut at the old
    // size. An empty file gives an empty string, not a failure.
    if (fread(content.data(), 1, content.size(), file.get()) != content.size())
        return std::nullopt;
    return content;
}

// Asks for no size, so it can also read files that report 0 bytes, as many under /proc do. An
// empty first line counts as nothing read.
std::optional<std::string> File_FirstLine(const char *path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line) || line.empty())
        return std::nullopt;
    return line;
}

std::optional<std::vector<std::string>> File_ReadLines(const char *path)
{
    std::optional<std::string> text = File_Read(path, kTextFileLimit);
    if (!text)
        return std::nullopt;
    // Left in place, the mark would become part of the first line.
    if (text->starts_with(kByteOrderMark))
        text->erase(0, kByteOrderMark.size());

    std::vector<std::string> lines;
    std::istringstream stream(*text);
    for (std::string line; std::getline(stream, line);) {
        if (line.ends_with('\r'))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int64_t File_Size(FILE *file)
{
    struct stat status;
    return fstat(fileno(file), &status) == 0 ? status.st_size : -1;
}

// Describes the file that was opened, even if its path has since come to name another;
// File_IdentityOf describes what the path names now.
std::optional<FileIdentity> File_Identity(FILE *file)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

std::optional<FileIdentity> File_IdentityOf(const char *path)
{
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return identity_of(status);
}

// Counts from the same epoch and in the same unit as the times in FileIdentity, so they can be
// compared. Unlike Clock_Ms, it jumps when the date is set.
int64_t File_ClockNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// All or nothing: a read that runs past the end returns -1, though part of the buffer may have
// been overwritten. It also moves the file's position.
int File_ReadAt(FILE *file, int64_t offset, std::span<uint8_t> bytes)
{
    if (fseeko(file, offset, SEEK_SET) != 0)
        return -1;
    return fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}

bool File_TryLock(FILE *file)
{
    // The lock belongs to this open file and goes when it is closed. Another open of the same path
    // conflicts with it, even within this process.
    return flock(fileno(file), LOCK_EX | LOCK_NB) == 0;
}

bool File_IsRegular(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

int File_OpenDevice(const char *path)
{
    // Without waiting for a reader, should it be a pipe by now.
    const int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd < 0)
        return -1;
    // Checks the descriptor and not the path, so the answer is about what was actually opened.
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself.
        errno = ENODEV;
        return -1;
    }
    // A device's writes wait as they would have.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool File_Same(const char *a, const char *b)
{
    // An inode number is unique only within its device, so both must match. Links to one file
    // count as the same; a missing file matches nothing.
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int File_SaveSafely(const char *path, std::string_view content, std::string *reason)
{
    // Takes the error by value, so later calls that change errno cannot alter what is returned.
    const auto failed = [reason](int error) {
        if (reason)
            *reason = Unfinished_ErrorText(error);
        return error;
    };
    UnfinishedPtr file = Unfinished_Create(path, reason);
    if (!file)
        return errno;
    for (std::string_view left = content; !left.empty();) {
        const ssize_t written = write(file->fd, left.data(), left.size());
        if (written < 0 && errno != EINTR)
            return failed(errno);
        // A short write leaves the rest for the next pass. An interrupted one returned -1, which
        // counts as 0 bytes and is tried again.
        left.remove_prefix(std::max<ssize_t>(written, 0));
    }
    const auto length = static_cast<int64_t>(content.size());
    if (const int error = Unfinished_Commit(std::move(file), length))
        return failed(error);
    return 0;
}

int File_MakeWritableFolder(const char *path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        return error.value();
    // Something other than a folder may already have this name.
    if (!fs::is_directory(path, error))
        return error ? error.value() : ENOTDIR;
    // Creating entries in a folder takes both write and search permission. AT_EACCESS tests the
    // effective user, the one that file operations run as.
    return faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}
