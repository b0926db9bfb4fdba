// What all who start a job share; not for the layers above.
#pragma once

#include "engine/job.h"
#include "engine/sink.h"
#include "model/timeline.h"

#include <cstdint>

// A copy of the edit that reads the finished proxies in place of their sources. The caller may
// change it; it is valid until the next call.
ZT_Timeline *with_proxies();

// Logs the job as text and as an ffmpeg command; with its place in a render of the main runner, as
// its part of the commands that repeat the render.
void log_job(const ZT_Job *job, const ZT_JobPlace *place = nullptr);
// A render of ours, whose jobs are logged as they start.
ZT_SeriesOptions render_options();
void log_build_error(const char *area, ZT_JobError error);

// The sound receiver of a job of which only the pictures are wanted.
ZT_SinkAnswer drop_sound(const int16_t *samples, int frames, int64_t ms);
