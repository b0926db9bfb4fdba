// The marked range in the timeline widgets: its lines, and the two flags that drag it.
#pragma once

#include "ui/timeline/canvas.h"
#include "ui/timeline/timebase.h"

#include <cstdint>
#include <optional>

// The flags stand in this many rows at the ruler's bottom.
constexpr int kFlagRows = 15;

enum class RangeFlag { Start, End };

struct MarkedRange {
    int64_t start = 0, end = 0; // milliseconds

    bool operator==(const MarkedRange &) const = default;
};

MarkedRange marked_range(const ZT_Timeline *tl);

// The flag within reach of a column of the view.
std::optional<RangeFlag> flag_at(const ZT_View *view, MarkedRange range, int x);
// The range with that flag on the frame under `x`: a frame from the other flag, within the edit.
MarkedRange drag_flag(const Timebase *tb, const ZT_Timeline *tl, MarkedRange range, RangeFlag flag,
                      int x);

void draw_range_lines(Canvas *canvas, const Box &content, const ZT_View *view, MarkedRange range);
// The lines with their flags, and a band between them.
void draw_range_flags(Canvas *canvas, const Box &content, const ZT_View *view, MarkedRange range);
