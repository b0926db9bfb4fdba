#include "platform/files.h"

#include "platform/paths.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kTextFileLimit = 4 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A rename would put a plain file in the place of a device, a pipe or a protected file.
bool may_replace(const char *path)
{
    return access(path, F_OK) != 0 ||
           (File_IsRegular(path) && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0);
}

// As far as we may: only root gives a file away, but any member can give it to a group.
bool copy_owner(const char *from, int to)
{
    constexpr auto kSameUser = static_cast<uid_t>(-1);
    struct stat status;
    return stat(from, &status) == 0 && (fchown(to, status.st_uid, status.st_gid) == 0 ||
                                        fchown(to, kSameUser, status.st_gid) == 0);
}

// Until this is done, a power cut may take a rename in the folder back.
void sync_folder(const fs::path &path)
{
    if (const FilePtr folder{fopen(path.c_str(), "re")})
        fsync(fileno(folder.get()));
}

} // namespace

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
    if (fread(content.data(), 1, content.size(), file.get()) != content.size())
        return std::nullopt;
    return content;
}

std::optional<std::vector<std::string>> File_ReadLines(const char *path)
{
    std::optional<std::string> text = File_Read(path, kTextFileLimit);
    if (!text)
        return std::nullopt;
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

std::optional<FileIdentity> File_Identity(FILE *file)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0)
        return std::nullopt;
    const auto ns = [](const timespec &time) {
        return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    };
    return FileIdentity{.device = status.st_dev,
                        .inode = status.st_ino,
                        .size = status.st_size,
                        .modified_ns = ns(status.st_mtim),
                        .changed_ns = ns(status.st_ctim)};
}

int64_t File_ClockNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int File_ReadAt(FILE *file, int64_t offset, std::span<uint8_t> bytes)
{
    if (fseeko(file, offset, SEEK_SET) != 0)
        return -1;
    return fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}

bool File_TryLock(FILE *file)
{
    return flock(fileno(file), LOCK_EX | LOCK_NB) == 0;
}

bool File_IsRegular(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool File_Same(const char *a, const char *b)
{
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void File_RemoveRegular(const char *path)
{
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (!error && File_IsRegular(target.c_str()))
        unlink(target.c_str());
}

int File_SaveSafely(const char *path, std::string_view content)
{
    // Qt follows links too, but folds their ".." as text and so may replace another file.
    const std::optional<std::string> target = Path_FollowLinks(path);
    if (!target || !may_replace(target->c_str()))
        return -1;
    const QString name = QFile::decodeName(target->c_str());
    // Qt would write a name that is not UTF-8 under another name.
    if (QFile::encodeName(name) != target->c_str())
        return -1;

    QSaveFile file(name);
    const auto size = static_cast<qint64>(content.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(content.data(), size) != size)
        return -1;
    copy_owner(target->c_str(), file.handle());
    // commit() flushes and syncs too, but goes on when that fails, as on a full disk.
    if (!file.flush() || (fsync(file.handle()) != 0 && errno != EINVAL) || !file.commit())
        return -1;
    sync_folder(fs::path(*target).parent_path());
    return 0;
}
