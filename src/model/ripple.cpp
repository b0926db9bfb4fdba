/*
 * Adds clips to the table and moves a track's later clips along when an overlap changes. The
 * overlap of two clips is stored in the later one, so the sums here take both a clip's own
 * crossfade and its follower's. fit_crossfades finds the room and calls resize_crossfade, which
 * moves the followers through shift_from.
 */
#include "model/ripple.h"

#include <algorithm>

namespace {

int64_t next_crossfade(const ZT_Timeline *tl, int i)
{
    return has_next(tl, i) ? tl->clips[i + 1].crossfade : 0;
}

} // namespace

ZT_Clip plain_clip(int track, int source, int64_t in, int64_t out, int64_t start)
{
    ZT_Clip clip;
    clip.id = ZT_NewClipId();
    clip.source = source;
    clip.track = track;
    clip.start = start;
    clip.in = in;
    clip.out = out;
    clip.volume = 1;
    return clip;
}

void insert_clip(ZT_Timeline *tl, int i, const ZT_Clip &clip)
{
    ZT_Clip *const end = tl->clips + tl->nclips;
    // Backward, because the ranges overlap; `clip` must not lie in the part that moves.
    std::copy_backward(tl->clips + i, end, end + 1);
    tl->clips[i] = clip;
    tl->nclips++;
}

bool can_shift(const ZT_Timeline *tl, int track, int64_t d)
{
    // Subtracting from the limit keeps a huge `d` from overflowing a sum.
    return d <= 0 || d <= kMaxTimeMs - ZT_TimelineTrackEnd(tl, track);
}

void shift_from(ZT_Timeline *tl, int i, int64_t d)
{
    do
        tl->clips[i].start += d;
    while (has_next(tl, i++));
}

int64_t removal_shift(const ZT_Timeline *tl, int i)
{
    const ZT_Clip *clip = &tl->clips[i];
    // For a clip of 5000 ms with overlaps of 500 and 1000, the followers move up by 3500.
    return ZT_ClipLength(clip) - clip->crossfade - next_crossfade(tl, i);
}

int64_t xfade_room(const ZT_Timeline *tl, int i)
{
    if (!has_previous(tl, i))
        return 0;
    const ZT_Clip *previous = &tl->clips[i - 1];
    return std::min(ZT_ClipLength(previous) - previous->crossfade,
                    ZT_ClipLength(&tl->clips[i]) - next_crossfade(tl, i));
}

void clear_crossfade(ZT_Clip *clip)
{
    clip->crossfade = 0;
    clip->crossfade_kind = {};
}

void resize_crossfade(ZT_Timeline *tl, int i, int64_t length)
{
    ZT_Clip *clip = &tl->clips[i];
    // Must come before the new length is stored: going from 500 to 800 moves the clips by -300.
    shift_from(tl, i, clip->crossfade - length);
    clip->crossfade = length;
    // A project file has no place for the kind of a crossfade that is gone.
    if (length == 0)
        clear_crossfade(clip);
}

void fit_crossfades(ZT_Timeline *tl, int track)
{
    for (int i = 0; i < tl->nclips; i++) {
        ZT_Clip *clip = &tl->clips[i];
        if (clip->crossfade < 0)
            clear_crossfade(clip);
        const int64_t room = ZT_TimelineMaxCrossfade(tl, i);
        if (clip->track == track && clip->crossfade > room)
            resize_crossfade(tl, i, room);
    }
}
