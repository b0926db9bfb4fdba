// Adding, splitting, removing, trimming and finding clips.
#include "model/timeline.h"

#include "model/ripple.h"

#include <algorithm>

namespace {

bool on_track(const ZT_Clip &clip, int track)
{
    return track == kAllTracks || clip.track == track;
}

// A split inside a crossfade keeps only the part of it after `t`, so the clip that fades in moves
// on to `t` and its track grows.
bool split_overruns(const ZT_Timeline *tl, int track, int64_t t)
{
    // With a clip at 1000 that fades in for 400, a split at 1300 needs room for 300 ms more on its
    // track. All clips are tested before any is cut, so a refused split changes nothing.
    return std::ranges::any_of(ZT_Clips(tl), [&](const ZT_Clip &clip) {
        return on_track(clip, track) && clip.start < t && t < clip.start + clip.crossfade &&
               !can_shift(tl, clip.track, t - clip.start);
    });
}

// Needs `t` strictly inside the clip, so that neither piece is empty. A clip at 1000 that plays
// 200 to 1200 of its source, split at 1400, becomes 200 to 600 and, from 1400 on, 600 to 1200.
void split_clip(ZT_Timeline *tl, int i, int64_t t)
{
    ZT_Clip *first = &tl->clips[i];
    ZT_Clip second = *first;
    second.id = ZT_NewClipId();
    first->out = first->in + (t - first->start);
    second.start = t;
    second.in = first->out;
    clear_crossfade(&second);
    insert_clip(tl, i + 1, second);
    fit_crossfades(tl, second.track);
}

} // namespace

ZT_ClipId ZT_NewClipId()
{
    // Counted for the whole program, so that an id that outlives its edit, as a selection may when
    // another project is opened, can never name a clip of the next one.
    static ZT_ClipId last = kNoClipId;
    // Raised before it is returned, so kNoClipId itself is never given out.
    return ++last;
}

int ZT_TimelineFindClip(const ZT_Timeline *tl, ZT_ClipId id)
{
    if (id == kNoClipId)
        return -1;
    const auto clips = ZT_Clips(tl);
    const auto found = std::ranges::find(clips, id, &ZT_Clip::id);
    return found == clips.end() ? -1 : static_cast<int>(found - clips.begin());
}

int ZT_TimelineAddClip(ZT_Timeline *tl, int track, int source, int64_t in, int64_t out,
                       int64_t start)
{
    // The end is tested by subtracting the length from the limit, as adding it to a huge `start`
    // could overflow.
    if (tl->nclips == kMaxClips || !ZT_TimelineHasTrack(tl, track) ||
        !ZT_TimelineHasSource(tl, source) || !valid_span(in, out) || start < 0 ||
        start > kMaxTimeMs - (out - in))
        return -1;
    const ZT_Clip added = plain_clip(track, source, in, out, start);
    int place = 0;
    for (const ZT_Clip &clip : ZT_Clips(tl)) {
        // Clips may touch but not overlap: one that ends at 1000 leaves room for another that
        // starts at 1000.
        if (clip.track == track && clip.start < ZT_ClipEnd(&added) && ZT_ClipEnd(&clip) > start)
            return -1;
        // Counts the clips that come before the new one, which keeps the array ordered by track
        // and then by start.
        if (clip.track < track || (clip.track == track && clip.start < start))
            place++;
    }
    insert_clip(tl, place, added);
    return place;
}

int ZT_TimelineAppendToTrack(ZT_Timeline *tl, int track, int source, int64_t in, int64_t out)
{
    if (!ZT_TimelineHasSource(tl, source))
        return -1;
    const int ntracks = tl->ntracks;
    // A track number equal to the count asks for a new track, of the kind that suits the source.
    // The source was checked first because it is used as an index here.
    if (track == ntracks && ZT_TimelineAddTrack(tl, ZT_SourceTrackKind(&tl->sources[source])) < 0)
        return -1;
    const int added =
        ZT_TimelineAddClip(tl, track, source, in, out, ZT_TimelineTrackEnd(tl, track));
    // Takes back the track that may have been added above, so a failed call leaves no empty track
    // behind.
    if (added < 0)
        tl->ntracks = ntracks;
    return added;
}

int ZT_TimelineAppendClip(ZT_Timeline *tl, int source, int64_t in, int64_t out)
{
    // On a timeline without tracks, 0 equals the track count, so this makes the first track too.
    return ZT_TimelineAppendToTrack(tl, 0, source, in, out);
}

int ZT_TimelineSplit(ZT_Timeline *tl, int track, int64_t t)
{
    if (split_overruns(tl, track, t))
        return -1;
    int second_piece = -1;
    for (int i = 0; i < tl->nclips && tl->nclips < kMaxClips; i++) {
        const ZT_Clip &clip = tl->clips[i];
        if (on_track(clip, track) && clip.start < t && t < ZT_ClipEnd(&clip)) {
            split_clip(tl, i, t);
            // Steps over the piece just inserted and notes its index. With kAllTracks the last one
            // cut is returned, and -1 if `t` is inside no clip.
            second_piece = ++i;
        }
    }
    return second_piece;
}

int ZT_TimelineRemoveClip(ZT_Timeline *tl, int clip)
{
    if (!ZT_TimelineHasClip(tl, clip))
        return -1;
    // Read now, since after the shift this index holds another clip or none.
    const int track = tl->clips[clip].track;
    if (has_next(tl, clip)) {
        // The gap is closed while the removed clip is still in place, because the shift is worked
        // out from it and `clip + 1` still names its follower.
        shift_from(tl, clip + 1, -removal_shift(tl, clip));
        clear_crossfade(&tl->clips[clip + 1]);
    }
    std::shift_left(tl->clips + clip, tl->clips + tl->nclips, 1);
    tl->nclips--;
    fit_crossfades(tl, track);
    return 0;
}

int ZT_TimelineTrimClip(ZT_Timeline *tl, int clip, int64_t in, int64_t out)
{
    if (!ZT_TimelineHasClip(tl, clip) || !valid_span(in, out))
        return -1;
    ZT_Clip *trimmed = &tl->clips[clip];
    // A limit of 0 or less sets no bound on `out`.
    const int64_t limit = ZT_SourceLimit(&tl->sources[trimmed->source]);
    // Going from 0-1000 to 200-1500 gives a growth of 300: the clip keeps its start, and those
    // after it on the track move 300 ms later.
    const int64_t growth = (out - in) - ZT_ClipLength(trimmed);
    // The crossfades give up no more than the clip has lost, so only growth can overrun.
    if ((limit > 0 && out > limit) || !can_shift(tl, trimmed->track, growth))
        return -1;
    trimmed->in = in;
    trimmed->out = out;
    if (has_next(tl, clip))
        shift_from(tl, clip + 1, growth);
    fit_crossfades(tl, trimmed->track);
    return 0;
}

int64_t ZT_TimelineDuration(const ZT_Timeline *tl)
{
    int64_t end = 0;
    for (const ZT_Clip &clip : ZT_Clips(tl))
        end = std::max(end, ZT_ClipEnd(&clip));
    return end;
}

int ZT_TimelineClipAt(const ZT_Timeline *tl, int64_t t, int64_t *source_t)
{
    // Goes backwards through the order by track and start, so the highest track wins and, inside a
    // crossfade, the clip that fades in.
    for (int i = tl->nclips - 1; i >= 0; i--) {
        const ZT_Clip &clip = tl->clips[i];
        const ZT_Track &track = tl->tracks[clip.track];
        if (track.kind == ZT_TrackKind::Audio || track.hidden || t < clip.start ||
            t >= ZT_ClipEnd(&clip))
            continue;
        if (source_t)
            *source_t = t - clip.start + clip.in;
        return i;
    }
    return -1;
}
