#include "ui/timeline/lane_drag.h"

#include "ui/timeline/lane_layout.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kSnapPixels = 8;

ClipIdentity identity_of(const ZT_Timeline *tl, int clip)
{
    const ZT_Clip &c = tl->clips[clip];
    return {tl->sources[c.source].path, c.track, c.start, c.in, c.out};
}

// Finds the landmark nearest to one end of the moved clip. Of equally near ones the first wins.
struct Snap {
    int64_t from;
    int64_t distance;      // of the best so far, or just out of reach
    int64_t landmark = -1; // none

    void offer(int64_t t)
    {
        if (std::abs(t - from) < distance) {
            distance = std::abs(t - from);
            landmark = t;
        }
    }
};

int64_t snapped_start(const LaneDrag &drag, const Timebase *tb, const ZT_Timeline *tl,
                      int64_t start)
{
    const int64_t length = ZT_ClipLength(&tl->clips[drag.clip]);
    // The clip moves by whole frames, so a shorter reach could be stepped over.
    const int64_t reach =
        std::max(tb->view.zoom * kSnapPixels / kUsPerMs, Timebase_Frame(tb) / kUsPerMs + 1);
    Snap head{start, reach + 1};
    Snap tail{start + length, reach + 1};

    head.offer(0);
    head.offer(tb->playhead / kUsPerMs);
    tail.offer(tb->playhead / kUsPerMs);
    for (int i = 0; i < tl->nclips; i++) {
        if (tl->clips[i].track != drag.drop.track || i == drag.clip)
            continue;
        const int64_t other_start = ZT_TimelineStartWithout(tl, i, drag.clip);
        const int64_t other_end = other_start + ZT_ClipLength(&tl->clips[i]);
        head.offer(other_end);
        head.offer(other_start);
        tail.offer(other_start);
        tail.offer(other_end);
    }

    if (head.landmark >= 0 && head.distance <= tail.distance)
        return head.landmark;
    if (tail.landmark >= length)
        return tail.landmark - length;
    return start;
}

// Above the first row the clip stays with its last track, but may not be dropped.
void aim_at_track(LaneDrag *drag, const ZT_Timeline *tl, const LaneRows &rows, int y)
{
    ClipDrop *drop = &drag->drop;
    if (const std::optional<LaneRow> row = row_at(rows, y)) {
        drop->track = row->track;
        drop->fits = ZT_TrackFits(tl, row->track, &tl->sources[tl->clips[drag->clip].source]);
    } else {
        drop->fits = y >= rows.total_height;
        if (drop->fits)
            drop->track = kNewTrack;
    }
}

} // namespace

LaneDrag grab_clip(const Timebase *tb, const ZT_Timeline *tl, int clip, DragState state, QPoint at)
{
    const ZT_Clip &c = tl->clips[clip];
    const int64_t edge = state == DragState::TrimOut ? ZT_ClipEnd(&c) : c.start;
    return {.state = state,
            .clip = clip,
            .identity = identity_of(tl, clip),
            .press = at,
            .grab_offset = ZT_ViewXToTime(&tb->view, at.x()) / kUsPerMs - edge,
            .trim_in = c.in,
            .trim_out = c.out,
            .move_start = c.start,
            .drop = {.track = c.track, .start = c.start}};
}

bool drag_holds(const LaneDrag &drag, const ZT_Timeline *tl)
{
    return ZT_TimelineHasClip(tl, drag.clip) && identity_of(tl, drag.clip) == drag.identity;
}

void trim_to(LaneDrag *drag, const Timebase *tb, const ZT_Timeline *tl, int x)
{
    // An edge is several pixels wide, which can be many seconds. A mere click must not cut them.
    drag->edge_pulled |= x != drag->press.x();
    if (!drag->edge_pulled)
        return;

    // The edge keeps its distance from the pointer, so that it does not jump to where it was taken,
    // and goes to the nearest frame, so that it comes back to a frame where it was taken.
    const ZT_Clip &clip = tl->clips[drag->clip];
    const int64_t frame = Timebase_Frame(tb);
    const int64_t t = std::max<int64_t>(
        ZT_ViewXToTime(&tb->view, x) - drag->grab_offset * kUsPerMs + frame / 2, 0);
    const int64_t edge = (t - t % frame) / kUsPerMs;
    const int64_t shortest = std::max<int64_t>(frame / kUsPerMs, 1);
    const int64_t source_t = clip.in + edge - clip.start;
    if (drag->state == DragState::TrimIn) {
        drag->trim_in = std::min(std::max<int64_t>(source_t, 0), clip.out - shortest);
        return;
    }
    drag->trim_out = std::max(source_t, clip.in + shortest);
    if (const int64_t limit = ZT_SourceLimit(&tl->sources[clip.source]); limit > 0)
        drag->trim_out = std::min(drag->trim_out, limit);
}

void move_to(LaneDrag *drag, const Timebase *tb, const ZT_Timeline *tl, int font_height, QPoint at)
{
    const ZT_Clip *clip = &tl->clips[drag->clip];
    const int64_t start = std::max<int64_t>(Timebase_FrameMsAt(tb, at.x()) - drag->grab_offset, 0);
    aim_at_track(drag, tl, make_rows(tl, font_height), at.y());
    drag->move_start = snapped_start(*drag, tb, tl, start);

    ClipDrop *drop = &drag->drop;
    drop->start = drag->move_start;
    drop->push = false;
    if (drop->fits && drop->track != kNewTrack) {
        drop->start = ZT_TimelineDropPoint(tl, drop->track, drag->move_start, ZT_ClipLength(clip),
                                           drag->clip, &drop->push);
    }
}

bool make_room(const LaneDrag &drag, ZT_View *view, const ZT_Timeline *tl)
{
    const ZT_Clip *clip = &tl->clips[drag.clip];
    if (drag.state == DragState::Moving)
        return ZT_ViewMakeRoom(view, (drag.drop.start + ZT_ClipLength(clip)) * kUsPerMs);
    if (drag.state == DragState::TrimOut)
        return ZT_ViewMakeRoom(view, (clip->start + drag.trim_out - clip->in) * kUsPerMs);
    return false;
}
