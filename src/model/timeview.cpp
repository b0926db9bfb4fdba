/*
 * Keeps a scrollable, zoomable window on a stretch of time, and converts between times and pixel
 * columns inside it. A change of frame, length or width passes through relimit, which works out
 * the zoom limits again and then pulls zoom and start back inside them; scrolling and zooming end
 * in scroll_to, which bounds the start. The queries for ruler steps, strip cells and zoom levels
 * derive their answers from the view without changing it. Arithmetic runs in 128 bits and is
 * narrowed at the end. The last functions put a timeline's millisecond data into terms the view
 * can use.
 */
#include "model/timeview.h"

#include "model/arithmetic.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Holds any sum or product of two times exactly; only results are cut down to size.
using Wide = __int128;

constexpr int64_t kFirstZoom = 833;
// Each zoom level is coarser than the last by one part in this many.
constexpr int kZoomStepParts = 4;
constexpr int64_t kRoomUs = 10 * kUsPerSecond;
constexpr int64_t kLeastRoomMs = kRoomUs / kUsPerMs;

constexpr int kLeastScrollPx = 4;
// One step of edge scrolling covers at most this part of the width.
constexpr int kScrollStepsPerWidth = 4;

// At most 18 entries come from the tables; doubling fills the rest. Even with just the 12 second
// steps, 28 doublings of 1800 s stay within 64 bits.
constexpr int kRulerSteps = 40;
constexpr int64_t kLongestSubSecondStep = 500'000;
constexpr int64_t kFrameSteps[] = {1, 2, 5, 10, 20, 50};
constexpr int64_t kFractionSteps[] = {100'000, 200'000, 500'000};
constexpr int64_t kSecondSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800};
constexpr int kMostSubdivisions = 5;
constexpr int kLeastSubdivisionPx = 5;

template <typename Number>
Number saturate(Wide value)
{
    using Limits = std::numeric_limits<Number>;
    return static_cast<Number>(std::clamp<Wide>(value, Limits::min(), Limits::max()));
}

// Also below zero. The divisor is positive.
Wide divide_down(Wide value, Wide divisor)
{
    // Division truncates towards zero, so -1 / 4 gives 0 and the remainder of -1 lowers it to -1;
    // -4 / 4 is exact and stays -1.
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

Wide duration_of(const ZT_View *view, Wide pixels)
{
    return pixels * view->zoom;
}

Wide time_at(const ZT_View *view, Wide x)
{
    return view->start + duration_of(view, x);
}

// Returns whether the view moved.
bool scroll_to(ZT_View *view, Wide start)
{
    // When the whole length fits in the width this is 0, which pins the start to 0.
    const Wide latest = std::max<Wide>(view->length - duration_of(view, view->width), 0);
    const int64_t before = view->start;
    view->start = static_cast<int64_t>(std::clamp<Wide>(start, 0, latest));
    return view->start != before;
}

int64_t allowed_zoom(const ZT_View *view, int64_t zoom)
{
    return std::min(std::max(zoom, view->min_zoom), view->max_zoom);
}

// The order matters: the coarsest zoom may not fall below the finest, the zoom needs both limits,
// and the latest start depends on the zoom. A finest zoom of at least 1 also keeps later divisions
// by the zoom defined.
void relimit(ZT_View *view)
{
    const int64_t whole_length = view->width > 0 ? divide_up(view->length, view->width) : 0;
    view->min_zoom = std::max<int64_t>(view->min_zoom, 1);
    view->max_zoom = std::max(whole_length, view->min_zoom);
    view->zoom = allowed_zoom(view, view->zoom);
    scroll_to(view, view->start);
}

// Never coarser than the view allows.
int64_t next_level(const ZT_View *view, int64_t zoom)
{
    // From 1000 the next level is 1250. The loops over levels end only because each level is
    // larger than the one before, until the coarsest is reached.
    const Wide next = zoom + Wide{divide_up(zoom, kZoomStepParts)};
    return std::min(saturate<int64_t>(next), view->max_zoom);
}

// In ascending order.
std::array<int64_t, kRulerSteps> ruler_steps(int64_t frame)
{
    std::array<int64_t, kRulerSteps> steps;
    auto next = steps.begin();
    if (frame <= 0)
        next = std::ranges::copy(kFractionSteps, next).out;
    // Dividing the limit avoids overflow in the product. A 40,000 µs frame allows 1, 2, 5 and 10
    // frames, up to 400,000 µs, so the list still ascends into the whole seconds.
    for (int64_t frames : kFrameSteps)
        if (frame > 0 && frame <= kLongestSubSecondStep / frames)
            *next++ = frames * frame;
    for (int64_t seconds : kSecondSteps)
        *next++ = seconds * kUsPerSecond;
    // Doubling goes on from half an hour.
    for (; next != steps.end(); ++next)
        *next = next[-1] * 2;
    return steps;
}

} // namespace

void ZT_ViewInit(ZT_View *view, int width)
{
    *view = {.zoom = kFirstZoom,
             .width = std::max(width, 0),
             .min_zoom = kFirstZoom,
             .max_zoom = kFirstZoom};
}

void ZT_ViewSetFrame(ZT_View *view, int64_t frame, int pixels)
{
    // Comes to 0 when there are more pixels than microseconds in the frame; relimit raises that to
    // 1.
    view->min_zoom = (frame > 0 ? frame : kDefaultFrameUs) / std::max(pixels, 1);
    relimit(view);
}

void ZT_ViewSetLength(ZT_View *view, int64_t length)
{
    view->length = std::max<int64_t>(length, 0);
    relimit(view);
}

void ZT_ViewSetWidth(ZT_View *view, int width)
{
    view->width = std::max(width, 0);
    relimit(view);
}

void ZT_ViewSetZoom(ZT_View *view, int64_t zoom, int anchor_x)
{
    // Must be taken before the zoom changes. With start 0, column 100 and zoom going from 1000 to
    // 500, the anchor is 100,000 and the new start 50,000. Near either end scroll_to may still
    // shift the anchor.
    const Wide anchor = time_at(view, anchor_x);
    view->zoom = allowed_zoom(view, zoom);
    scroll_to(view, anchor - duration_of(view, anchor_x));
}

void ZT_ViewZoomToFit(ZT_View *view)
{
    view->start = 0;
    view->zoom = view->max_zoom;
}

void ZT_ViewSetStart(ZT_View *view, int64_t t)
{
    scroll_to(view, t);
}

void ZT_ViewScrollPx(ZT_View *view, int pixels)
{
    scroll_to(view, time_at(view, pixels));
}

bool ZT_ViewEnsureVisible(ZT_View *view, int64_t t)
{
    const Wide page = duration_of(view, view->width);
    if (page <= 0)
        return false;
    // Rounding down gives 0 pages for a time already in view and -1 for one just left of it. With
    // start 0 and a page of 800, time 2000 moves the start to 1600, unless the length stops it
    // sooner.
    return scroll_to(view, view->start + divide_down(Wide{t} - view->start, page) * page);
}

bool ZT_ViewMakeRoom(ZT_View *view, int64_t t)
{
    const int64_t needed = saturate<int64_t>(Wide{t} + kRoomUs);
    // The view never shrinks here, so repeated calls during a drag are harmless.
    if (view->length >= needed)
        return false;
    ZT_ViewSetLength(view, needed);
    return true;
}

bool ZT_ViewEdgeScroll(ZT_View *view, int x, int margin)
{
    const int64_t into_right = int64_t{x} - (int64_t{view->width} - margin);
    const bool forward = into_right >= 0;
    if (view->width <= 0 || margin <= 0 || (!forward && x >= margin))
        return false;
    // Half the depth into the margin plus the least step: at width 800 and margin 40, x = 780 is
    // 20 deep and scrolls 14 pixels. Past the edge the depth goes on growing until the cap below.
    int64_t step = (forward ? into_right : int64_t{margin} - x) / 2 + kLeastScrollPx;
    if (const int longest = view->width / kScrollStepsPerWidth; longest >= kLeastScrollPx)
        step = std::min<int64_t>(step, longest);
    return scroll_to(view, time_at(view, forward ? step : -step));
}

int ZT_ViewZoomLevels(const ZT_View *view)
{
    int levels = 1;
    for (int64_t zoom = view->min_zoom; zoom < view->max_zoom; zoom = next_level(view, zoom))
        levels++;
    return levels;
}

int ZT_ViewZoomLevel(const ZT_View *view)
{
    int level = 0;
    for (int64_t zoom = view->min_zoom; zoom < std::min(view->zoom, view->max_zoom); level++) {
        const int64_t next = next_level(view, zoom);
        // Picks the nearer level, and the coarser one on a tie: between 1000 and 1250, a zoom of
        // 1100 stays at the lower level and 1125 moves up.
        if (view->zoom - zoom < next - view->zoom)
            break;
        zoom = next;
    }
    return level;
}

void ZT_ViewSetZoomLevel(ZT_View *view, int level, int anchor_x)
{
    int64_t zoom = view->min_zoom;
    for (; level > 0 && zoom < view->max_zoom; level--)
        zoom = next_level(view, zoom);
    ZT_ViewSetZoom(view, zoom, anchor_x);
}

int ZT_ViewTimeToX(const ZT_View *view, int64_t t)
{
    // Rounding down puts a time just left of the view at -1 instead of in column 0.
    return saturate<int>(divide_down(Wide{t} - view->start, view->zoom));
}

int64_t ZT_ViewXToTime(const ZT_View *view, int x)
{
    return static_cast<int64_t>(std::clamp<Wide>(time_at(view, x), 0, view->length));
}

int64_t ZT_ViewEnd(const ZT_View *view)
{
    return saturate<int64_t>(time_at(view, view->width));
}

int ZT_ViewTotalPx(const ZT_View *view)
{
    return saturate<int>(divide_up(view->length, view->zoom));
}

int ZT_ViewStartPx(const ZT_View *view)
{
    return saturate<int>(view->start / view->zoom);
}

void ZT_ViewRulerSteps(const ZT_View *view, int min_px, int64_t frame, int64_t *major,
                       int64_t *minor)
{
    const auto steps = ruler_steps(frame);
    const int64_t target = saturate<int64_t>(duration_of(view, std::max(min_px, 1)));
    // The search leaves out the last step, so when none is long enough the result is that last
    // step and can still be read.
    const auto labelled = std::lower_bound(steps.begin(), steps.end() - 1, target);
    // Takes the finest step that divides the labelled one evenly into at most five parts of enough
    // pixels. At zoom 10,000 with a labelled second and no frame, 100,000 µs makes ten parts, so
    // 200,000 µs wins.
    const auto subdivision = std::find_if(steps.begin(), labelled, [&](int64_t step) {
        return *labelled % step == 0 && *labelled / step <= kMostSubdivisions &&
               step / view->zoom >= kLeastSubdivisionPx;
    });
    *major = *labelled;
    *minor = subdivision == labelled ? 0 : *subdivision;
}

int ZT_ViewCells(const ZT_View *view, int cell_px, std::span<ZT_ViewCell> cells)
{
    if (cell_px <= 0 || view->width <= 0)
        return 0;
    const Wide cell_length = duration_of(view, cell_px);
    const int64_t limit = std::min(ZT_ViewEnd(view), view->length);
    int count = 0;
    // Cells are aligned to time 0, not to the view, so scrolling keeps their indexes and samples.
    // The first may begin left of the view and have a negative x.
    auto index = static_cast<int64_t>(view->start / cell_length);
    for (; count < std::ssize(cells) && index * cell_length < limit; index++) {
        const auto start = static_cast<int64_t>(index * cell_length);
        const int64_t end = saturate<int64_t>(start + cell_length);
        // The sample is the middle of the part inside the length: a cell from 2 s to 3 s in a
        // length of 2.5 s samples 2.25 s.
        cells[count++] = {.index = index,
                          .start = start,
                          .end = end,
                          .sample = start + (std::min(end, view->length) - start) / 2,
                          .x = ZT_ViewTimeToX(view, start)};
    }
    return count;
}

int64_t ZT_TimelineClipStart(const ZT_Timeline *tl, int clip)
{
    return ZT_TimelineHasClip(tl, clip) ? tl->clips[clip].start * kUsPerMs : 0;
}

int ZT_TimelineLocate(const ZT_Timeline *tl, int64_t t, int64_t *source_t)
{
    int64_t source_ms = 0;
    // Negative times are caught first, because -1 / 1000 truncates to 0 and would look up the
    // start of the edit. The remainder below a millisecond is added back afterwards.
    const int clip = t < 0 ? -1 : ZT_TimelineClipAt(tl, t / kUsPerMs, &source_ms);
    if (clip >= 0 && source_t)
        *source_t = source_ms * kUsPerMs + t % kUsPerMs;
    return clip;
}

int64_t ZT_TimelineViewLength(const ZT_Timeline *tl)
{
    if (tl->nclips == 0)
        return 0;
    const int64_t duration = ZT_TimelineDuration(tl);
    // The room is the largest of half the edit, ten seconds and the longest clip: a 30 s edit with
    // a 20 s clip gets 20 s.
    int64_t room = std::max(duration / 2, kLeastRoomMs);
    for (const ZT_Clip &clip : ZT_Clips(tl))
        room = std::max(room, ZT_ClipLength(&clip));
    return duration + room;
}
