// Where the lanes' rows and clips lie, and what a point hits. Positions count from the top left
// corner of the lanes' content.
#pragma once

#include "model/timeline.h"
#include "model/timeview.h"
#include "ui/timeline/lane_drag.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// What a row adds to the font's height.
constexpr int kPictureRowPadding = 12;
constexpr int kLanesTopMargin = 2;

enum class RowType {
    Picture, // of a video track
    Sound,   // of a video track, below its picture row
    Audio,   // an audio track
};

struct LaneRow {
    int track = 0;
    RowType type = RowType::Picture;
    int y = 0, height = 0;
};

struct LaneRows {
    std::array<LaneRow, 2 * kMaxTracks> table;
    int count = 0;
    int total_height = 0;

    std::span<const LaneRow> all() const { return std::span(table).first(count); }
};

// The video tracks, the topmost first, then the audio tracks.
LaneRows make_rows(const ZT_Timeline *tl, int font_height);
// The gap below a row counts as part of it.
std::optional<LaneRow> row_at(const LaneRows &rows, int y);

// "Video 2": each kind of track is counted on its own, from the lowest index. "" for no track.
QString track_name(const ZT_Timeline *tl, int track);

// The first and the last column.
struct ClipSpan {
    int64_t x0 = 0, x1 = 0;
};

ClipSpan time_span(const ZT_View *view, int64_t start_ms, int64_t length_ms);
// As the drag shows it: trimmed with its content in place, or closed up behind the moved clip.
ClipSpan clip_span(const ZT_View *view, const ZT_Timeline *tl, int clip, const LaneDrag &drag = {});
// Whether the clip exists and shows a crossfade from the one before it.
bool fades_over(const ZT_Timeline *tl, int clip, const LaneDrag &drag = {});

enum class ClipPart { Body, InEdge, OutEdge };

struct ClipHit {
    int clip = 0;
    ClipPart part = ClipPart::Body;

    bool operator==(const ClipHit &) const = default;
};

// A crossfade belongs to the clip that fades in, but for the other clip's out edge.
std::optional<ClipHit> clip_at(const ZT_View *view, const ZT_Timeline *tl, int track, int x);
