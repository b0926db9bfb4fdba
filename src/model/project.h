// The project file: an edit as text. The format is described in docs/project-file.md.
#pragma once

#include "model/timeline.h"

#include <span>
#include <string_view>

// The first bytes of every project file.
constexpr std::string_view kProjectMagic = "ZELTOVAR-PROJECT";
// The number after them: the format that is written, and the newest that is read.
constexpr int kProjectFormat = 2;
constexpr std::string_view kProjectSuffix = "vindelk";

enum class ZT_ProjectError {
    Ok = 0,
    NotAProject = 1,
    NewerVersion = 2,
    BadLine = 3,
    MissingSource = 4,
    TooMany = 5,
};

// Writes the edit, with the sources in or below `dir` relative to it. Returns the length of the
// text, or -1 when it does not fit.
int ZT_ProjectWrite(const ZT_Timeline *tl, std::string_view dir, std::span<char> buf);

// Empties `tl` and reads the text into it, joining relative paths to `dir`. Of the sources only
// the paths are known afterwards. On failure `tl` is partly filled and `line` gets the number of
// the line, counted from 1 (0 when the text ends before its header).
ZT_ProjectError ZT_ProjectParse(ZT_Timeline *tl, std::string_view text, std::string_view dir,
                                int *line = nullptr);

const char *ZT_ProjectErrorString(ZT_ProjectError error);

// Whether these would read back from a project file as they were written. An edit must take in
// nothing else, or its file would not open again.
bool ZT_ProjectHoldsPath(std::string_view path);
bool ZT_ProjectHoldsParam(std::string_view name, double value);
