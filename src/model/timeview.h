// The mapping between time and pixels that the timeline widgets share. Times are microseconds.
// Nothing here overflows: a time or a pixel position that would, saturates.
#pragma once

#include "model/timeline.h"

#include <cstdint>
#include <span>

// Taken for a frame's duration while the edit's rate is unknown.
constexpr int64_t kDefaultFrameUs = 40'000;

struct ZT_View {
    int64_t start = 0; // time at the left edge
    int64_t zoom = 1;  // time per pixel
    int width = 0;     // pixels
    int64_t length = 0;
    int64_t min_zoom = 1; // the finest
    int64_t max_zoom = 1; // the coarsest: the whole length in the width
};

// One picture of the film strip.
struct ZT_ViewCell {
    int64_t index = 0; // counted from time 0
    int64_t start = 0, end = 0;
    int64_t sample = 0; // the time whose picture it shows
    int x = 0;
};

// The setters keep zoom and start within what the length and the width allow.
void ZT_ViewInit(ZT_View *view, int width);
// Makes one frame `pixels` wide at the finest zoom.
void ZT_ViewSetFrame(ZT_View *view, int64_t frame, int pixels);
void ZT_ViewSetLength(ZT_View *view, int64_t length);
void ZT_ViewSetWidth(ZT_View *view, int width);
// The time under `anchor_x` stays there.
void ZT_ViewSetZoom(ZT_View *view, int64_t zoom, int anchor_x);
void ZT_ViewZoomToFit(ZT_View *view);
void ZT_ViewSetStart(ZT_View *view, int64_t t);
void ZT_ViewScrollPx(ZT_View *view, int pixels);

// These three return whether they changed the view.
// Turns whole pages until `t` shows.
bool ZT_ViewEnsureVisible(ZT_View *view, int64_t t);
// Lengthens the view to ten seconds past `t`.
bool ZT_ViewMakeRoom(ZT_View *view, int64_t t);
// Scrolls one step when `x` is within `margin` of an edge; the further out, the larger the step.
bool ZT_ViewEdgeScroll(ZT_View *view, int x, int margin);

// Level 0 is the finest zoom; each next one is a quarter coarser.
int ZT_ViewZoomLevels(const ZT_View *view);
int ZT_ViewZoomLevel(const ZT_View *view);
void ZT_ViewSetZoomLevel(ZT_View *view, int level, int anchor_x);

// Rounds down.
int ZT_ViewTimeToX(const ZT_View *view, int64_t t);
// Within 0 and the length.
int64_t ZT_ViewXToTime(const ZT_View *view, int x);
int64_t ZT_ViewEnd(const ZT_View *view);
int ZT_ViewTotalPx(const ZT_View *view);
int ZT_ViewStartPx(const ZT_View *view);

// The ruler's labelled step, at least `min_px` wide, and its subdivision (0 for none). `frame` is
// 0 when unknown.
void ZT_ViewRulerSteps(const ZT_View *view, int min_px, int64_t frame, int64_t *major,
                       int64_t *minor);
// Fills in the cells that show, and returns their number.
int ZT_ViewCells(const ZT_View *view, int cell_px, std::span<ZT_ViewCell> cells);

// The edit in microseconds.
int64_t ZT_TimelineClipStart(const ZT_Timeline *tl, int clip);
int ZT_TimelineLocate(const ZT_Timeline *tl, int64_t t, int64_t *source_t = nullptr);
// In milliseconds: the edit and room to drag a clip past its end; 0 when it is empty.
int64_t ZT_TimelineViewLength(const ZT_Timeline *tl);
