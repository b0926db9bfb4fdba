// Files that are written beside the file that they replace, under a name of our own, and take its
// name only once they are whole, synced and closed. A failure, a cancel, a kill or a power cut so
// leaves the earlier file as it was. Each is noted in the program's folder while it is written, so
// that a later start can remove what a killed writer left.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Where the notes are kept.
constexpr const char *kUnfinishedNotes = "PROGDIR:Unfinished";

struct UnfinishedFile {
    std::string target; // the file to replace, where links lead
    std::string path;   // what is written: beside the target, or the target itself
    std::string note;   // empty when there is none to remove
    // The target's folder, as it was checked when the file was made: the file is renamed in it, so
    // a folder that is swapped for a link in the meantime changes nothing.
    int folder = -1;
    std::string name;   // of the target in that folder
    std::string hidden; // of the file beside it; empty when it is written in place or committed
    int fd = -1;        // open for writing, until the file is committed or dropped
    // The folder takes no new file, or won't let another file take the target's name (a shared
    // folder, of another user's file), but the target may be written: it is, emptied first, and
    // its earlier content is lost if the writer fails.
    bool in_place = false;
};

// Removes the unfinished file and its note, and frees the record. A file written in place is left
// empty: what it held is gone, and an empty file can't be taken for a whole one.
void Unfinished_Drop(UnfinishedFile *file);

struct UnfinishedDropper {
    void operator()(UnfinishedFile *file) const { Unfinished_Drop(file); }
};
// Dropped without Unfinished_Commit, the file is gone and the target is untouched.
using UnfinishedPtr = std::unique_ptr<UnfinishedFile, UnfinishedDropper>;

// Makes a new, empty file beside `path` with the permissions that a new file gets; no link is ever
// followed to it. Where the folder takes no new file, or keeps the name for another user's file,
// the target is written in place if it may be (`in_place`). Null, with errno set, when the target
// is a folder, a pipe, a device, protected against writing, or a ring of links, when its folder
// takes no new file and the target can't be written in place, or when no note of the file can be
// made. `reason`, when given, then says why in words, the system's own included. The target is
// also refused, with EBUSY, when it is one of `spared` (the files that the writer reads, under any
// of their names): the name that the file takes is settled here, so what a link put in place of
// the path later leads to changes nothing.
UnfinishedPtr Unfinished_Create(const char *path, std::string *reason = nullptr,
                                std::span<const std::string> spared = {});

// Gives the file the target's permissions and owner, as far as we may, syncs it, gives it its name
// and syncs the folder. `length` is where the content ends: a file written in place may hold more
// of its earlier content beyond. Returns 0 or the system's error number, ESTALE when another file
// has taken the place of ours; after a failure the file is gone and the target is as it was.
int Unfinished_Commit(UnfinishedPtr file, int64_t length);

// Whether the file that has the target's name now is the one at `path`, where its links lead: the
// commit would put the new file in its place. The target's name was found when the file was made,
// so a link put in place of the path that was given since changes nothing.
bool Unfinished_Replaces(const UnfinishedFile &file, const char *path);

// The words for an error number of Unfinished_Commit.
std::string Unfinished_ErrorText(int error);

// Whether a file's name is one that Unfinished_Create gives.
bool Unfinished_IsOurName(std::string_view name);

// Removes the unfinished files of our own user whose writers are known to be gone, and their
// notes. A writer on another system, in another process namespace, or that can't be told apart
// from one that runs, keeps its file. Returns how many files went.
int Unfinished_Sweep();
