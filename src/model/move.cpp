// Moving clips along their track and between tracks.
#include "model/timeline.h"

#include "model/ripple.h"

#include <algorithm>

namespace {

// What it takes to put a moved clip back, without a copy of the whole edit.
class MoveUndo {
public:
    // Must be built before the edit is changed: it keeps the clip itself, the number of tracks,
    // and the start and crossfade of every clip under its present index.
    MoveUndo(const ZT_Timeline *tl, int clip)
        : clip_(tl->clips[clip]), index_(clip), ntracks_(tl->ntracks)
    {
        std::ranges::transform(ZT_Clips(tl), places_, [](const ZT_Clip &each) {
            return Place{each.start, each.crossfade, each.crossfade_kind};
        });
    }

    const ZT_Clip &clip() const { return clip_; }

    // For an edit that the clip has been removed from.
    void put_back(ZT_Timeline *tl) const
    {
        // The clip goes back to its old index first, so that the places line up with the table
        // again.
        insert_clip(tl, index_, clip_);
        // A track that was added for the move is the last one, so the old count drops it.
        tl->ntracks = ntracks_;
        for (int i = 0; i < tl->nclips; i++) {
            tl->clips[i].start = places_[i].start;
            tl->clips[i].crossfade = places_[i].crossfade;
            tl->clips[i].crossfade_kind = places_[i].crossfade_kind;
        }
    }

private:
    struct Place {
        int64_t start = 0;
        int64_t crossfade = 0;
        ZT_Name crossfade_kind;
    };

    ZT_Clip clip_;
    int index_;
    int ntracks_;
    Place places_[kMaxClips];
};

bool span_is_free(const ZT_Timeline *tl, int track, int64_t t, int64_t length, int without)
{
    for (int i = 0; i < tl->nclips; i++) {
        if (tl->clips[i].track != track || i == without)
            continue;
        const int64_t start = ZT_TimelineStartWithout(tl, i, without);
        // Spans that only touch don't collide: a clip from 0 to 1000 leaves the time from 1000 on
        // free.
        if (t + length > start && start + ZT_ClipLength(&tl->clips[i]) > t)
            return false;
    }
    return true;
}

// Opens a gap at `t`, which is a clip's start or the end of its crossfade.
void make_room(ZT_Timeline *tl, int track, int64_t t, int64_t length)
{
    for (int i = 0; i < tl->nclips; i++) {
        const ZT_Clip &clip = tl->clips[i];
        if (clip.track == track && clip.start + clip.crossfade >= t) {
            // The new clip comes between the two that overlapped, so their crossfade can't stay.
            resize_crossfade(tl, i, 0);
            shift_from(tl, i, length);
            return;
        }
    }
}

// On -1 other clips may have moved.
int drop_clip(ZT_Timeline *tl, ZT_Clip clip, int track, int64_t t)
{
    const int64_t length = ZT_ClipLength(&clip);
    bool snapped = false;
    clip.track = track;
    // The clip is already out of the table, so there is none to leave out.
    clip.start = ZT_TimelineDropPoint(tl, track, t, length, -1, &snapped);
    clear_crossfade(&clip);
    // Only a snapped clip lands in front of another. Otherwise the span is free or lies after the
    // last clip, and nothing has to move.
    if (snapped)
        make_room(tl, track, clip.start, length);
    // Tested after the gap is made, since that may push the track's last clip over the limit.
    if (ZT_TimelineTrackEnd(tl, track) > kMaxTimeMs)
        return -1;
    const int added = ZT_TimelineAddClip(tl, track, clip.source, clip.in, clip.out, clip.start);
    // The new entry was made from the source and the span alone; this brings back the rest, such
    // as volume, fit and effects.
    if (added >= 0)
        tl->clips[added] = clip;
    return added;
}

} // namespace

int64_t ZT_TimelineEarliestStart(const ZT_Timeline *tl, int clip)
{
    if (!ZT_TimelineHasClip(tl, clip))
        return 0;
    // Only a clip that already has a crossfade may reach into the one before it. If that ends at
    // 5000 and the room is 2000, the earliest start is 3000; without a crossfade it is 5000.
    return previous_end(tl, clip) - (tl->clips[clip].crossfade > 0 ? xfade_room(tl, clip) : 0);
}

int ZT_TimelineMoveClip(ZT_Timeline *tl, int clip, int64_t start)
{
    if (!ZT_TimelineHasClip(tl, clip))
        return -1;
    ZT_Clip *moved = &tl->clips[clip];
    if (start == moved->start)
        return 0;
    if (start < ZT_TimelineEarliestStart(tl, clip))
        return -1;
    // An overlap is kept as a crossfade: a start of 4400 after an end of 5000 makes one of 600.
    const int64_t overlap = previous_end(tl, clip) - start;
    if (overlap > 0)
        return ZT_TimelineSetCrossfade(tl, clip, overlap, nullptr) < 0 ? -1 : 0;
    // Asked before anything is changed, so a refusal leaves the edit as it was.
    if (!can_shift(tl, moved->track, start - moved->start))
        return -1;
    clear_crossfade(moved);
    shift_from(tl, clip, start - moved->start);
    return 0;
}

int64_t ZT_TimelineStartWithout(const ZT_Timeline *tl, int clip, int without)
{
    if (!ZT_TimelineHasClip(tl, clip))
        return 0;
    // Removing a clip affects only later clips on its own track.
    const bool follows = ZT_TimelineHasClip(tl, without) && clip > without &&
                         tl->clips[clip].track == tl->clips[without].track;
    return tl->clips[clip].start - (follows ? removal_shift(tl, without) : 0);
}

int64_t ZT_TimelineDropPoint(const ZT_Timeline *tl, int track, int64_t t, int64_t length,
                             int without, bool *snapped)
{
    // The limits also keep the sums of time and length below from overflowing.
    t = std::clamp<int64_t>(t, 0, kMaxTimeMs);
    length = std::clamp<int64_t>(length, 0, kMaxTimeMs);
    *snapped = false;
    if (span_is_free(tl, track, t, length, without))
        return t;

    int64_t last_end = 0;
    for (int i = 0; i < tl->nclips; i++) {
        const ZT_Clip &clip = tl->clips[i];
        if (clip.track != track || i == without)
            continue;
        const int64_t start = ZT_TimelineStartWithout(tl, i, without);
        // The middles decide the order. A drop at 1000 with length 400 has its middle at 1200: it
        // goes before a clip from 0 to 3000, but after one from 0 to 2000.
        if (start + ZT_ClipLength(&clip) / 2 > t + length / 2) {
            *snapped = true;
            // A crossfade with the clip that is left out goes away with it, so the start itself is
            // the boundary. Otherwise the boundary is where the crossfade ends.
            const bool loses_crossfade = i - 1 == without;
            return loses_crossfade ? start : start + clip.crossfade;
        }
        last_end = start + ZT_ClipLength(&clip);
    }
    return last_end;
}

int ZT_TimelineMoveClipTo(ZT_Timeline *tl, int clip, int track, int64_t t)
{
    if (!ZT_TimelineHasClip(tl, clip))
        return -1;
    // Taken before a track may be added, so that it holds the old number of tracks.
    const MoveUndo undo(tl, clip);
    const ZT_Source *source = &tl->sources[undo.clip().source];
    // One past the last track asks for a new one, of the kind that the source needs.
    const bool has_place = track == tl->ntracks
                               ? ZT_TimelineAddTrack(tl, ZT_SourceTrackKind(source)) >= 0
                               : ZT_TrackFits(tl, track, source);
    if (!has_place)
        return -1;
    // From here on the index may mean another clip, so the copy in `undo` is used.
    ZT_TimelineRemoveClip(tl, clip);
    const int moved = drop_clip(tl, undo.clip(), track, t);
    if (moved < 0)
        undo.put_back(tl);
    return moved;
}
