// Care with the user's files. Paths are host paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
// A writer must check the close itself: fclose(file.release()).
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens a regular file for reading. Null for anything else: a pipe or a terminal would block.
FilePtr File_OpenRegular(const char *path);

// All of a regular file. Nothing when it can't be read or has `limit` bytes or more.
std::optional<std::string> File_Read(const char *path, size_t limit);
// The first line of a file such as the system's own under /proc, which give no size. Nothing when
// it can't be read or its first line is empty.
std::optional<std::string> File_FirstLine(const char *path);
// Where the system keeps the number that it draws anew at each boot.
constexpr const char *kBootIdFile = "/proc/sys/kernel/random/boot_id";
// The lines of a small text file that a person may have written, without their ends.
std::optional<std::vector<std::string>> File_ReadLines(const char *path);

// In bytes; -1 on failure.
int64_t File_Size(FILE *file);

// What tells one state of one file from another without reading it: a write changes its times, and
// a copy is another inode. Times are nanoseconds of the system's clock.
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0, changed_ns = 0; // of the content, and of the content or the name
    bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> File_Identity(FILE *file);
// Of the regular file that the path leads to now, without opening it.
std::optional<FileIdentity> File_IdentityOf(const char *path);
// Nanoseconds of the clock that file times are read from.
int64_t File_ClockNs();
// Fills all of `bytes` from that offset on, or returns -1.
int File_ReadAt(FILE *file, int64_t offset, std::span<uint8_t> bytes);

// Takes the file's lock without waiting. It is held until the file is closed or the program ends,
// however that comes about.
bool File_TryLock(FILE *file);

// Follows links.
bool File_IsRegular(const char *path);

// Opens a character device, such as the null one, for writing. A file is never made nor emptied:
// whatever else the name leads to by now, as through a link that was swapped in since the device
// was seen, is refused with ENODEV. Returns the descriptor, or -1 with errno set.
int File_OpenDevice(const char *path);

// Whether both paths lead to one existing file, under whatever names.
bool File_Same(const char *a, const char *b);

// Replaces the file's content all at once, keeping its permissions, owner and a link to it. Returns
// 0, or the system's error number (errno) that says why it failed, and then `reason` says it in
// words. After a failure, a kill or a power cut the earlier content is whole, unless the folder
// takes no new file and the file was written in place.
int File_SaveSafely(const char *path, std::string_view content, std::string *reason = nullptr);

// Makes the folder, and those on the way, unless it is there. Returns 0 when we may make files in
// it, or the system's error number that says why not.
int File_MakeWritableFolder(const char *path);
