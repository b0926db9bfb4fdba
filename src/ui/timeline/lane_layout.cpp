/*
 * Turns the edit and the view into rows and column spans, and a point back into the row or clip
 * under it. row_at reads the table that make_rows stacks up, and clip_at measures with clip_span,
 * which also places clips during a drag. The clips of a track are taken to have consecutive
 * indices in order of time, which is how a neighbour or a crossfade is found.
 */
#include "ui/timeline/lane_layout.h"

#include "ui/common/text.h"

#include <algorithm>

namespace {

constexpr int kSoundRowPadding = 4;
constexpr int kAudioRowPadding = 14;
constexpr int kTrackGap = 3;
constexpr int kMaxTrackName = 31;

// Columns at either end of a clip that trim it, so that a press a few pixels inside still takes
// the edge; as many right of it do so too.
constexpr int64_t kEdgeColumns = 7;
// Each edge of a narrow clip takes at most this part of its width, so that some of its body is
// left to move it by.
constexpr int64_t kEdgeShare = 3;

bool track_has_sound(const ZT_Timeline *tl, int track)
{
    return std::ranges::any_of(ZT_Clips(tl), [&](const ZT_Clip &clip) {
        return clip.track == track && tl->sources[clip.source].has_audio;
    });
}

// False for index 0 and for nclips, so callers may ask about clip + 1 without a range check of
// their own.
bool follows_on_track(const ZT_Timeline *tl, int clip)
{
    return clip > 0 && clip < tl->nclips && tl->clips[clip - 1].track == tl->clips[clip].track;
}

std::optional<ClipPart> part_at(ClipSpan span, int x)
{
    if (x < span.x0 || x > span.x1 + kEdgeColumns)
        return std::nullopt;
    // A clip 12 columns wide gives 4 to each edge and keeps 4 of body. Below 3 columns the share
    // is 0, and just the columns right of the clip trim it.
    const int64_t edge = std::min(kEdgeColumns, (span.x1 - span.x0 + 1) / kEdgeShare);
    if (x - span.x0 < edge)
        return ClipPart::InEdge;
    return x > span.x1 || span.x1 - x < edge ? ClipPart::OutEdge : ClipPart::Body;
}

} // namespace

LaneRows make_rows(const ZT_Timeline *tl, int font_height)
{
    LaneRows rows;
    int y = kLanesTopMargin;
    const auto add = [&](int track, RowType type, int padding) {
        rows.table[rows.count++] = {track, type, y, font_height + padding};
        y += font_height + padding;
    };
    for (int track = tl->ntracks - 1; track >= 0; track--) {
        if (tl->tracks[track].kind != ZT_TrackKind::Video)
            continue;
        add(track, RowType::Picture, kPictureRowPadding);
        if (track_has_sound(tl, track))
            add(track, RowType::Sound, kSoundRowPadding);
        y += kTrackGap;
    }
    for (int track = 0; track < tl->ntracks; track++) {
        if (tl->tracks[track].kind != ZT_TrackKind::Audio)
            continue;
        add(track, RowType::Audio, kAudioRowPadding);
        y += kTrackGap;
    }
    // Takes in the gap below the last row, where row_at still answers, so aim_at_track can read
    // any y from here down as a new track.
    rows.total_height = y;
    return rows;
}

std::optional<LaneRow> row_at(const LaneRows &rows, int y)
{
    for (const LaneRow &row : rows.all()) {
        if (y >= row.y && y < row.y + row.height + kTrackGap)
            return row;
    }
    return std::nullopt;
}

QString track_name(const ZT_Timeline *tl, int track)
{
    if (!ZT_TimelineHasTrack(tl, track))
        return {};
    const ZT_TrackKind kind = tl->tracks[track].kind;
    const auto number = std::ranges::count(ZT_Tracks(tl).first(track + 1), kind, &ZT_Track::kind);
    return ui_text(kind == ZT_TrackKind::Video ? Msg::VideoTrack : Msg::AudioTrack, number)
        .left(kMaxTrackName);
}

ClipSpan time_span(const ZT_View *view, int64_t start_ms, int64_t length_ms)
{
    // Both ends are converted as times, not the length as a width, so a clip that starts where
    // another ends gets the very next column, whatever the rounding.
    const int64_t end_x = ZT_ViewTimeToX(view, (start_ms + length_ms) * kUsPerMs);
    return {ZT_ViewTimeToX(view, start_ms * kUsPerMs), end_x - 1};
}

ClipSpan clip_span(const ZT_View *view, const ZT_Timeline *tl, int clip, const LaneDrag &drag)
{
    const ZT_Clip *c = &tl->clips[clip];
    // With start 1000, in 500 and trim_in 700 the span starts at 1200: the left edge moves while
    // the content stays put.
    if (drag.trimming() && drag.clip == clip)
        return time_span(view, c->start + drag.trim_in - c->in, drag.trim_out - drag.trim_in);
    return time_span(view, ZT_TimelineStartWithout(tl, clip, drag.moved_clip()), ZT_ClipLength(c));
}

bool fades_over(const ZT_Timeline *tl, int clip, const LaneDrag &drag)
{
    return follows_on_track(tl, clip) && tl->clips[clip].crossfade > 0 &&
           drag.moved_clip() != clip && drag.moved_clip() != clip - 1;
}

std::optional<ClipHit> clip_at(const ZT_View *view, const ZT_Timeline *tl, int track, int x)
{
    for (int clip = 0; clip < tl->nclips; clip++) {
        if (tl->clips[clip].track != track)
            continue;
        const ClipSpan span = clip_span(view, tl, clip);
        const std::optional<ClipPart> part = part_at(span, x);
        if (!part)
            continue;
        const int next = clip + 1;
        const bool on_next = follows_on_track(tl, next) && x >= clip_span(view, tl, next).x0;
        // Right of its last column the clip yields to a next one that has begun there. Inside a
        // crossfade it yields too, unless its own out edge is hit; the loop then tries the next
        // clip.
        if (on_next && (x > span.x1 || (part != ClipPart::OutEdge && fades_over(tl, next))))
            continue;
        return ClipHit{clip, *part};
    }
    return std::nullopt;
}
