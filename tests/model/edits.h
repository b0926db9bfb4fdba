// Small edits for the model's tests, written and read as text.
#pragma once

#include "model/timeline.h"

#include <memory>
#include <string>
#include <string_view>

using Edit = std::unique_ptr<ZT_Timeline>;

// An edit of one source of unknown length, with pictures and sound, and of video tracks.
// "0-100 80-200x | 50-60" is two tracks with the start and end of each clip; an "x" marks a
// crossfade, which is as long as the overlap. Every in point is 0.
Edit make_edit(std::string_view tracks = "");

// The tracks as make_edit takes them.
std::string layout(const ZT_Timeline &tl);
// All that a project file stores, for comparing two edits.
std::string describe(const ZT_Timeline &tl);
// The first invariant that does not hold, or "".
std::string broken_invariant(const ZT_Timeline &tl);

std::string project_text(const ZT_Timeline &tl, std::string_view dir = "");
