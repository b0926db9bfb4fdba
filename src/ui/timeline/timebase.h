// What the timeline widgets share, so that they scroll and zoom together. Times are microseconds.
#pragma once

#include "model/timeline.h"
#include "model/timeview.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

struct Timebase {
    ZT_View view;
    int64_t playhead = 0;     // within 0 and the view's length
    int64_t frame = 0;        // the duration of an output frame; 0 = unknown
    int pixels_per_frame = 0; // at the finest zoom
    bool keep_length = false; // set during a drag, which may stand in room that it made itself
    std::vector<QPointer<QWidget>> attached;
};

void Timebase_Init(Timebase *tb, int pixels_per_frame);
// Adds the widget to those that Timebase_Redraw repaints.
void Timebase_Attach(Timebase *tb, QWidget *widget);
void Timebase_Redraw(const Timebase *tb, const QWidget *except = nullptr);

// Reads the frame duration and the length again. The first content of an edit is shown whole.
void Timebase_SetTimeline(Timebase *tb, const ZT_Timeline *tl);
// An edit that came before the view had a width is shown whole now.
void Timebase_SetWidth(Timebase *tb, int width);
void Timebase_SetPlayhead(Timebase *tb, int64_t t);
// Zooms around the playhead, or around the middle when the playhead is out of view.
void Timebase_SetZoomLevel(Timebase *tb, int level);

// The frame duration, or the default one while it is unknown.
int64_t Timebase_Frame(const Timebase *tb);
// The start, in milliseconds, of the frame under a column of the view.
int64_t Timebase_FrameMsAt(const Timebase *tb, int x);
