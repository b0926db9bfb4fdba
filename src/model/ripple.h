// The steps that the edit operations are made of. Private to the model: these check no index, and
// one of them alone may leave the invariants broken.
#pragma once

#include "model/timeline.h"

#include <cstdint>

// Whether the clip has a neighbour on its own track.
inline bool has_previous(const ZT_Timeline *tl, int i)
{
    return i > 0 && tl->clips[i - 1].track == tl->clips[i].track;
}
inline bool has_next(const ZT_Timeline *tl, int i)
{
    return i + 1 < tl->nclips && tl->clips[i + 1].track == tl->clips[i].track;
}

// Where the clip before it on its track ends; 0 for the first.
inline int64_t previous_end(const ZT_Timeline *tl, int i)
{
    return has_previous(tl, i) ? ZT_ClipEnd(&tl->clips[i - 1]) : 0;
}

// Whether a clip can have these in and out points.
constexpr bool valid_span(int64_t in, int64_t out)
{
    return in >= 0 && in < out && out <= kMaxTimeMs;
}

// A clip as it is when newly added, with an id of its own.
ZT_Clip plain_clip(int track, int source, int64_t in, int64_t out, int64_t start);
// Puts the clip at place `i` of a table that is not full. No clip moves in time.
void insert_clip(ZT_Timeline *tl, int i, const ZT_Clip &clip);

// Whether the track's end can move by `d` without being pushed past kMaxTimeMs.
bool can_shift(const ZT_Timeline *tl, int track, int64_t d);
// Moves the clip and the later clips of its track by `d`.
void shift_from(ZT_Timeline *tl, int i, int64_t d);
// How much earlier the later clips of its track start once the clip is removed.
int64_t removal_shift(const ZT_Timeline *tl, int i);

// The longest crossfade that leaves those of the neighbouring clips alone. Negative only in the
// middle of an edit.
int64_t xfade_room(const ZT_Timeline *tl, int i);
// Makes it a plain cut, without moving the clip.
void clear_crossfade(ZT_Clip *clip);
// Gives the clip a crossfade of that length, and moves it and its followers by the difference.
void resize_crossfade(ZT_Timeline *tl, int i, int64_t length);
// Shortens the track's crossfades to their room, first to last.
void fit_crossfades(ZT_Timeline *tl, int track);
