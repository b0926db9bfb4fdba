// From the paths that people and settings give to the paths of this machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The absolute host path. A relative path is taken from the working directory, and these volumes
// are known, in any case, their folders made on first use:
//   T:        the user's private folder for temporary files
//   PROGDIR:  the program's folder in the user's cache
//   NIL:      /dev/null
// "." and ".." are taken out as far as the path then still leads to the same file.
// Nothing for an empty path or another volume.
//
// T: is $XDG_RUNTIME_DIR/zeltovar, else ${TMPDIR:-/tmp}/zeltovar-<uid>, when that is a folder of
// ours that nobody else may enter. When it is not (somebody else may have made it first, in a
// folder that all users share), a private folder is made in ${TMPDIR:-/tmp} under a name of its
// own, and recorded in the program's folder in the user's cache, so that scripts and a second
// editor find the same one in this boot. Nothing for T: when neither can be had.
std::optional<std::string> Path_Resolve(std::string_view path);
// Why T: is not the usual folder, or not there at all, in words; empty when it is the usual one.
// Like Path_Resolve, it may make that private folder and its record.
std::string Path_TemporaryProblem();
// The record of such a folder, whether or not there is one; nothing when it can't be kept.
std::optional<std::string> Path_TemporaryRecord();

// A file descriptor, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Where a host path leads, found one name after another. Every link on the way is followed as the
// system's protection of shared folders would have it: a link in a folder that others may change
// (one with its sticky bit, or that its group or all may write) only when it is ours or the
// folder owner's, since anyone else may have put it there to have us write where they choose.
struct PathWay {
    std::string real;  // the path with every link taken out; as given past where the walk stopped
    Descriptor folder; // the last folder reached, open only to be searched: that of `name`
    std::string name;  // the last name; empty when the path ends in "/", "." or ".."
    std::string foreign_link; // the link that was not followed, when there is one
};

// Returns 0 when every folder on the way is there (the last name need not be), else the system's
// error number: ELOOP for a ring of links and EACCES for a foreign link, which `way` names. What
// was found up to the failure is in `way`.
int Path_Walk(std::string_view path, PathWay *way);
// Why such a link is not followed, in words.
std::string Path_ForeignLinkText(std::string_view link);
// Where a symbolic link leads in the end, whether or not a file is there; any other path as it is.
// Nothing for links that form a ring.
std::optional<std::string> Path_FollowLinks(const std::string &path);

// The program's folder among the user's settings. It may not exist yet.
std::optional<std::string> Path_ConfigDir();
// The folders that may hold the program's data, the user's own first.
std::vector<std::string> Path_DataDirs();
