// Drawing the lanes: track names, clips, crossfades and the outline of a moved clip.
#pragma once

#include "ui/timeline/canvas.h"
#include "ui/timeline/lane_drag.h"

#include <QString>

#include <functional>

// Column x of the box shows the source around source_us + (x - base_x) * us_per_pixel.
struct WaveDrawRequest {
    int source = 0;
    int64_t source_us = 0;
    int64_t us_per_pixel = 1;
    int64_t base_x = 0;
    int64_t centre_y = 0;
    int half_height = 0;
    double volume = 1;
    Rgb color = 0;
    Canvas *canvas = nullptr;
    Box box;
};

// Returns false when it has no waveform, or none yet.
using WaveDrawHook = std::function<bool(const WaveDrawRequest &)>;

struct LaneScene {
    Canvas *canvas;
    Box content; // the name column lies left of it
    const ZT_View *view;
    const ZT_Timeline *tl;
    int selected_clip, selected_track;
    const LaneDrag &drag;
    const WaveDrawHook &wave_hook;
    const QString &hint;
};

void draw_lanes(const LaneScene &scene);
