// The hooks that draw thumbnails and waveforms from the application's stores. They never read a
// file: what a store lacks, it asks the main loop for.
#pragma once

#include "ui/timeline/filmstrip.h"
#include "ui/timeline/lane_paint.h"

bool draw_thumb(const ThumbDrawRequest &request);
bool draw_wave(const WaveDrawRequest &request);
