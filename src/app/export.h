// Renders that write files: the export of the edit or its range, and the preview run.
// Each stops playback first, and is refused while another one renders.
#pragma once

#include "engine/backend.h"
#include "engine/job.h"

#include <cstdint>
#include <string>
#include <string_view>

// Full: from the sources, with the project's export settings. Quick: small, from the proxies.
int App_Export(std::string_view path, ZT_JobQuality quality);
// A movie, a GIF or else an IFF ANIM, by the name's suffix. 0 asks for the default width or rate.
int App_ExportRange(std::string_view path, int width, int fps);
// The name to offer for an export, without a folder.
std::string App_ExportFileName();

bool App_Rendering();
// Whether an export of the edit or of its range runs; a preview run does not count.
bool App_Exporting();
// How far the render has come. Without a render it tells how the last one ended, or, during
// playback, how far that has come.
ZT_JobProgress App_RenderStatus();
// The same, after one slice of work. The call that sees the end reports it in the status line.
ZT_JobProgress App_PollRender();
// The next App_PollRender reports the end.
void App_CancelRender();

// The user's text for a job that can't be built.
const char *App_JobErrorString(ZT_JobError error);

// ---- The preview run: windows of ten seconds in a playlist, for the user's own player

int App_PreviewStart(int64_t from);
void App_PreviewStop();
bool App_Previewing();
// Whether the run is between two windows.
bool App_PreviewWaiting();
// Between windows: starts the next when it is due and deletes those long played.
void App_PollPreview();
std::string App_PreviewPlaylist();
