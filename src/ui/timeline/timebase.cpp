/*
 * Keeps the shared view, playhead and frame duration in step with the edit. Changing them repaints
 * nothing: that takes a call of Timebase_Redraw.
 */
#include "ui/timeline/timebase.h"

#include <algorithm>

void Timebase_Init(Timebase *tb, int pixels_per_frame)
{
    *tb = {};
    tb->pixels_per_frame = pixels_per_frame;
    ZT_ViewInit(&tb->view, 0);
    ZT_ViewSetFrame(&tb->view, 0, pixels_per_frame);
}

void Timebase_Attach(Timebase *tb, QWidget *widget)
{
    tb->attached.emplace_back(widget);
}

void Timebase_Redraw(const Timebase *tb, const QWidget *except)
{
    // A QPointer turns null when its widget is destroyed, so no widget has to be detached.
    for (QWidget *widget : tb->attached) {
        if (widget && widget != except)
            widget->update();
    }
}

void Timebase_SetTimeline(Timebase *tb, const ZT_Timeline *tl)
{
    const int64_t old_length = tb->view.length;
    int num = 0, den = 0;
    // 25/1 gives 40,000 and 30000/1001 gives 33,366, rounded down. Testing `num` also keeps the
    // division from a zero.
    tb->frame = ZT_TimelineFrameRate(tl, &num, &den) && num > 0 ? kUsPerSecond * den / num : 0;
    ZT_ViewSetFrame(&tb->view, tb->frame, tb->pixels_per_frame);

    const int64_t length = ZT_TimelineViewLength(tl) * kUsPerMs;
    ZT_ViewSetLength(&tb->view, tb->keep_length ? std::max(length, old_length) : length);
    if (old_length == 0 && length > 0)
        ZT_ViewZoomToFit(&tb->view);
    // The length may have shrunk, so the playhead is clamped to it again.
    Timebase_SetPlayhead(tb, tb->playhead);
}

void Timebase_SetWidth(Timebase *tb, int width)
{
    const bool first = tb->view.width == 0;
    ZT_ViewSetWidth(&tb->view, width);
    if (first)
        ZT_ViewZoomToFit(&tb->view);
}

void Timebase_SetPlayhead(Timebase *tb, int64_t t)
{
    tb->playhead = std::clamp<int64_t>(t, 0, tb->view.length);
}

void Timebase_SetZoomLevel(Timebase *tb, int level)
{
    const int x = ZT_ViewTimeToX(&tb->view, tb->playhead);
    const bool in_view = x >= 0 && x < tb->view.width;
    ZT_ViewSetZoomLevel(&tb->view, level, in_view ? x : tb->view.width / 2);
    // That kept the column's left edge in place, which at a deep zoom is pages from the playhead.
    if (in_view)
        ZT_ViewSetStart(&tb->view, tb->playhead - x * tb->view.zoom);
}

int64_t Timebase_Frame(const Timebase *tb)
{
    return tb->frame > 0 ? tb->frame : kDefaultFrameUs;
}

int64_t Timebase_FrameMsAt(const Timebase *tb, int x)
{
    const int64_t t = ZT_ViewXToTime(&tb->view, x);
    // With frames of 40,000, a time of 95,000 falls back to 80,000 and gives 80.
    return (t - t % Timebase_Frame(tb)) / kUsPerMs;
}
