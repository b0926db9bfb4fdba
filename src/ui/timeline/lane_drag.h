// Trimming and moving a clip with the pointer: where it would end up. Nothing here changes the
// edit. Times are milliseconds, and positions count from the top left corner of the lanes' content.
#pragma once

#include "ui/timeline/timebase.h"

#include <QPoint>

#include <cstdint>

// In place of a track index: one that the move would make.
constexpr int kNewTrack = -1;

enum class DragState {
    Idle,
    TrimIn,
    TrimOut,
    Pressed, // on a clip's body, and not moved far enough yet
    Moving,
};

// Where a moved clip would land.
struct ClipDrop {
    int track = kNewTrack;
    int64_t start = 0;
    bool fits = false;
    bool push = false; // later clips would make room

    bool operator==(const ClipDrop &) const = default;
};

// What tells a clip from another that has come to have its index.
struct ClipIdentity {
    ZT_Path path;
    int track = 0;
    int64_t start = 0, in = 0, out = 0;

    bool operator==(const ClipIdentity &) const = default;
};

struct LaneDrag {
    DragState state = DragState::Idle;
    int clip = -1;
    ClipIdentity identity;
    QPoint press;
    int64_t grab_offset = 0;  // from the grabbed edge, or the start for a move, to the press
    bool edge_pulled = false; // the pointer has left the column of the press
    int64_t trim_in = 0, trim_out = 0;
    int64_t move_start = 0; // snapped, before the rules for dropping apply
    ClipDrop drop;

    bool trimming() const { return state == DragState::TrimIn || state == DragState::TrimOut; }
    // Whether it has become more than a click.
    bool under_way() const { return state == DragState::Moving || edge_pulled; }
    // The clip that is off its track, or -1.
    int moved_clip() const { return state == DragState::Moving ? clip : -1; }
};

LaneDrag grab_clip(const Timebase *tb, const ZT_Timeline *tl, int clip, DragState state, QPoint at);
// Whether the edit still has the clip as it was grabbed. The functions below rely on that.
bool drag_holds(const LaneDrag &drag, const ZT_Timeline *tl);

// Moves the dragged end as far as the pointer has come from the press, onto a frame, within the
// source and a frame from the other end.
void trim_to(LaneDrag *drag, const Timebase *tb, const ZT_Timeline *tl, int x);
// Finds the track under the pointer, and snaps either end of the clip to the edit's start, the
// playhead and the clips of that track.
void move_to(LaneDrag *drag, const Timebase *tb, const ZT_Timeline *tl, int font_height, QPoint at);
// Lengthens the view when the dragged end comes near its end. Returns whether it did.
bool make_room(const LaneDrag &drag, ZT_View *view, const ZT_Timeline *tl);
