// Stretches of the edit: the time window and the marked range.
#include "model/timeline.h"

#include "model/ripple.h"

#include <algorithm>

namespace {

// The clip that decides the frame may lie outside the window.
void pin_frame(ZT_Timeline *tl)
{
    if (int width, height; ZT_TimelineFrameSize(tl, &width, &height)) {
        tl->out_width = width;
        tl->out_height = height;
    }
    if (int num, den; ZT_TimelineFrameRate(tl, &num, &den)) {
        tl->rate_num = num;
        tl->rate_den = den;
    }
}

void cut_to_window(ZT_Clip *clip, int64_t from, int64_t to)
{
    // Both cuts are measured before the clip changes. For a clip from 2000 to 9000 and a window
    // from 5000 to 8000, head is 3000, tail is 1000 and the new start is 0.
    const int64_t head = std::max<int64_t>(from - clip->start, 0);
    const int64_t tail = std::max<int64_t>(ZT_ClipEnd(clip) - to, 0);
    clip->start += head - from;
    clip->in += head;
    clip->head_cut += head;
    clip->out -= tail;
    clip->tail_cut += tail;
}

void cut_crossfades(ZT_Timeline *tl)
{
    for (int i = 0; i < tl->nclips; i++) {
        ZT_Clip *clip = &tl->clips[i];
        // Runs on clips already cut, so a crossfade of 1000 with 400 of overlap left becomes 400,
        // and one with no overlap is cleared.
        const int64_t overlap = std::min(previous_end(tl, i), ZT_ClipEnd(clip)) - clip->start;
        clip->crossfade = std::min(clip->crossfade, overlap);
        if (clip->crossfade <= 0)
            clear_crossfade(clip);
    }
}

} // namespace

int ZT_TimelineWindow(ZT_Timeline *dst, const ZT_Timeline *src, int64_t from, int64_t length)
{
    if (dst != src)
        *dst = *src;
    // Has to come before clips are removed, since the frame size and rate are worked out from
    // them.
    pin_frame(dst);

    from = std::clamp(from, -kMaxTimeMs, kMaxTimeMs);
    const int64_t to = from + std::clamp<int64_t>(length, 0, kMaxTimeMs);
    // Touching an edge does not count as inside. The test for an empty window is needed because a
    // clip spanning that point would pass the other two and be cut to nothing.
    const auto outside = [&](const ZT_Clip &clip) {
        return from == to || ZT_ClipEnd(&clip) <= from || clip.start >= to;
    };
    // Keeps the remaining clips in order. Removal comes before cutting, which expects clips that
    // overlap the window.
    dst->nclips -= std::ranges::ssize(std::ranges::remove_if(ZT_Clips(dst), outside));
    for (ZT_Clip &clip : ZT_Clips(dst))
        cut_to_window(&clip, from, to);
    cut_crossfades(dst);
    return dst->nclips;
}

int64_t ZT_TimelineRange(const ZT_Timeline *tl, int64_t *from, int64_t *to)
{
    const int64_t duration = ZT_TimelineDuration(tl);
    const int64_t start = std::max<int64_t>(tl->range_start, 0);
    // An end of 0 means the end of the edit. If the edit has become shorter than the start, the
    // whole edit is used instead.
    const int64_t end = tl->range_end > 0 ? std::min(tl->range_end, duration) : duration;
    *from = end > start ? start : 0;
    *to = end > start ? end : duration;
    return *to - *from;
}

void ZT_TimelineSetRange(ZT_Timeline *tl, int64_t start, int64_t end)
{
    // An end of 0 is an open end, not an earlier time, so it is not swapped.
    if (end > 0 && start > end)
        std::swap(start, end);
    tl->range_start = std::clamp<int64_t>(start, 0, kMaxTimeMs);
    // An end at or past the edit's is stored as open, so it follows when the edit grows.
    tl->range_end = end > 0 && end < ZT_TimelineDuration(tl) ? end : 0;
}
