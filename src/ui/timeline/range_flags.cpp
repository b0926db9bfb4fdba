/*
 * Finds, moves and draws the two flags of the marked range. The range is in milliseconds and the
 * view in microseconds, so column_of converts a time before it meets a pointer position or a
 * canvas column. A drag starts from marked_range, picks its flag with flag_at and gets each new
 * range from drag_flag, which returns a copy and leaves the edit alone.
 */
#include "ui/timeline/range_flags.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr Rgb kRangeColor = 0x2e8bc0;
constexpr Rgb kBandColor = 0x9ccbe6;
constexpr int kBandRows = 3;
constexpr int kPennantRows = 12;
constexpr int kPennantWidth = 10;

// How far from its line a flag is taken: on the side its pennant points to, and on the other.
constexpr int kReachInward = 11;
constexpr int kReachOutward = 4;

int64_t column_of(const ZT_View *view, int64_t ms)
{
    return ZT_ViewTimeToX(view, ms * kUsPerMs);
}

// `direction` is 1 for a pennant that points right, and -1 for one that points left.
void draw_flag(Canvas *canvas, const Box &content, int64_t x, int direction)
{
    // A flag goes by its line: once that is out of the content, the pennant is left out too, even
    // where it would reach in.
    if (x < content.x0 || x > content.x1)
        return;
    const auto fill_from_line = [&](int width, int64_t top, int64_t bottom) {
        const int64_t tip = x + direction * width;
        Track_FillClipped(canvas, content, {std::min(x, tip), top, std::max(x, tip), bottom});
    };
    const int64_t top = content.y1 - kFlagRows + 1;
    fill_from_line(1, top, content.y1);
    // The rows narrow from 10 columns beyond the line at the top to 1 at the last, since 10 - 10 *
    // 11 / 12 is 1 in whole numbers.
    for (int i = 0; i < kPennantRows; i++)
        fill_from_line(kPennantWidth - kPennantWidth * i / kPennantRows, top + i, top + i);
}

} // namespace

MarkedRange marked_range(const ZT_Timeline *tl)
{
    MarkedRange range;
    ZT_TimelineRange(tl, &range.start, &range.end);
    return range;
}

std::optional<RangeFlag> flag_at(const ZT_View *view, MarkedRange range, int x)
{
    // Both count toward the inside of the range.
    const int64_t from_start = x - column_of(view, range.start);
    const int64_t from_end = column_of(view, range.end) - x;
    // With the start's line at column 100 and the end's at 200, the flags are taken from 96 to 111
    // and from 189 to 204.
    const auto in_reach = [](int64_t d) { return d >= -kReachOutward && d <= kReachInward; };

    if (!in_reach(from_start))
        return in_reach(from_end) ? std::optional(RangeFlag::End) : std::nullopt;
    if (!in_reach(from_end))
        return RangeFlag::Start;
    // Outside a narrow range, what shows is the pennant of the flag on its far side.
    if (from_start < 0 && from_end >= 0)
        return RangeFlag::End;
    if (from_start >= 0 && from_end < 0)
        return RangeFlag::Start;
    // The nearer line wins, and a tie goes to the start: with lines at 100 and 110, column 107
    // takes the end and 105 the start.
    return std::abs(from_end) < std::abs(from_start) ? RangeFlag::End : RangeFlag::Start;
}

MarkedRange drag_flag(const Timebase *tb, const ZT_Timeline *tl, MarkedRange range, RangeFlag flag,
                      int x)
{
    const int64_t t = Timebase_FrameMsAt(tb, x);
    const int64_t frame_ms = Timebase_Frame(tb) / kUsPerMs;
    const int64_t duration = ZT_TimelineDuration(tl);
    // With frames of 40 ms and the end at 1000, a pointer at 1200 leaves the start at 960.
    if (flag == RangeFlag::Start)
        range.start = std::clamp<int64_t>(std::min(t, range.end - frame_ms), 0, duration);
    else
        range.end = std::clamp<int64_t>(std::max(t, range.start + frame_ms), 0, duration);
    return range;
}

void draw_range_lines(Canvas *canvas, const Box &content, const ZT_View *view, MarkedRange range)
{
    Track_SetRGB(canvas, kRangeColor);
    for (const int64_t ms : {range.start, range.end}) {
        const int64_t x = content.x0 + column_of(view, ms);
        Track_FillClipped(canvas, content, content.columns(x, x));
    }
}

void draw_range_flags(Canvas *canvas, const Box &content, const ZT_View *view, MarkedRange range)
{
    const int64_t start_x = content.x0 + column_of(view, range.start);
    const int64_t end_x = content.x0 + column_of(view, range.end);
    // The band is drawn first, so that the lines and pennants lie over it.
    Track_SetRGB(canvas, kBandColor);
    Track_FillClipped(canvas, content, {start_x, content.y1 - kBandRows + 1, end_x, content.y1});
    draw_range_lines(canvas, content, view, range);
    draw_flag(canvas, content, start_x, 1);
    draw_flag(canvas, content, end_x, -1);
}
