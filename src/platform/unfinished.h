// Files that are written beside the file that they replace, under a name of our own, and take its
// name only once they are whole and closed. A failure, a cancel or a kill so leaves the earlier
// file as it was. Each is noted in the program's folder while it is written, so that a later start
// can remove what a killed writer left.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UnfinishedFile {
    std::string target; // the file to replace, where links lead
    std::string path;   // in the target's folder
    std::string note;   // empty when no note could be made
    int fd = -1;        // open for writing, until the file is committed or dropped
};

// Removes the unfinished file and its note, and frees the record.
void Unfinished_Drop(UnfinishedFile *file);

struct UnfinishedDropper {
    void operator()(UnfinishedFile *file) const { Unfinished_Drop(file); }
};
// Dropped without Unfinished_Commit, the file is gone and the target is untouched.
using UnfinishedPtr = std::unique_ptr<UnfinishedFile, UnfinishedDropper>;

// Makes a new, empty file beside `path` with the permissions that a new file gets. Null, with errno
// set, when the target is a folder, a pipe, a device, protected against writing, or a ring of
// links, or when its folder takes no new file.
UnfinishedPtr Unfinished_Create(const char *path);

// Gives the file the target's permissions and owner, as far as we may, and then its name. Returns 0
// or the system's error number; after a failure the file is gone and the target is as it was. The
// data is not synced here: a caller that needs it on the disk syncs `fd` first.
int Unfinished_Commit(UnfinishedPtr file);

// Whether a file's name is one that Unfinished_Create gives.
bool Unfinished_IsOurName(std::string_view name);

// Removes the unfinished files of our own user whose writers no longer run, and their notes.
// Returns how many files went.
int Unfinished_Sweep();
