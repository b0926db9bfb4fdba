// Renders on the main runner, from their start to the report of their end; not for the layers
// above. A function that refuses has put the reason in the status line.
#pragma once

#include "engine/backend.h"
#include "engine/job.h"
#include "engine/sink.h"
#include "model/text.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Stops playback and notices replaced sources. False while a render has the runner.
bool claim_main_runner();
// The same for playback or a preview run, which also ends an earlier run. A `from` outside the
// edit becomes 0. Returns the edit's length, or -1; an empty edit is refused without a word.
int64_t claim_for_viewing(int64_t *from);

// The host path of a file that the user wants rendered; nothing when it is refused.
std::optional<ZT_Path> render_target(std::string_view path);

// Quick quality, with encoders that every build of FFmpeg has.
ZT_JobOutput quick_output(const ZT_Path &path);

// Logs and reports a job that can't be built, and returns -1.
int refuse_job(const char *area, ZT_JobError error);

// Starts the render into its output file, or into the sink that writes that file as an ANIM. The
// series was built with the options of render_options().
int start_render(ZT_JobSeries *series, const ZT_Sink *anim_sink = nullptr);

// Whether the running render is writing to the host path.
bool is_being_rendered(const ZT_Path &path);

// ---- What the end of a render means to those who started it

// Finishes or abandons the ANIM. Returns the result of the range as a whole.
ZT_JobResult range_finished(const ZT_JobResult &job_result);
void preview_window_finished(const ZT_JobResult &result);
