// The files that a render reads, as its set-up found them. Every file of every window is found
// before anything is written, so that a missing one refuses the render as a missing input refuses
// a job, and a later window notices when it finds another file under one of those names. Only the
// first job's files are opened as media then, and a later window opens its own when it is due, so
// that the start of a render does not wait for the demuxers of all of them.
#pragma once

#include "model/text.h"
#include "platform/files.h"

#include <cstdint>
#include <vector>

namespace runner {

struct ZT_LocalRun;
class InputFile;

// A file as it was found. It is held open, as its name may pass to another file.
struct FoundFile {
    FilePtr file; // none when there was no regular file of that name
    int64_t length = 0;
    ZT_Key key;
};

FoundFile find_file(const char *path);

struct RecordedFile {
    ZT_Path path;
    FoundFile found;
    bool bt709 = false; // its pictures name the BT.709 matrix, as the edit knows them
};

using RenderFiles = std::vector<RecordedFile>;

// With the first job's inputs open: finds and fingerprints every file of the render. Fails as a
// missing or unreadable input of the first job would.
int record_files(ZT_LocalRun &run);

// Whether any file of the render names BT.709 for its pictures: those that the first job reads as
// they say, the others as the probe found when they were added, so that the render's matrix is the
// one that a single job would choose.
bool has_bt709_pictures(const ZT_LocalRun &run);

// Fails when the input's file is another than the one that the render found under its name. It may
// have grown since.
int check_recorded(ZT_LocalRun &run, const InputFile &input);

} // namespace runner
