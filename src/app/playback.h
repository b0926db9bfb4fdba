// Showing the edit in the program: playback with sound, and the frame at the playhead.
#pragma once

#include "engine/job.h"
#include "engine/picture.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---- Playback

// From the edit's start when `from` lies outside it. Refused while a render runs.
int App_PlayStart(int64_t from);
void App_PlayStop();
bool App_Playing();
// Works for one slice and returns the picture to show now, or null; it is valid until the next
// App_ call. `hint` gets the milliseconds that the caller may sleep.
const ZT_Picture *App_PollPlay(int *hint);
// The size of the pictures played; 0 when it is not known.
void App_PlaySize(int *width, int *height);
int64_t App_PlayPosition();
std::string App_PlayTimeText();

// ---- The frame at the playhead

// Asks for the frame at `t`. While one is being made only the latest further request waits.
int App_StillShow(int64_t t);
bool App_StillBusy();
// Works for one slice and returns a finished frame, or null; it is valid until the next App_ call.
const ZT_Picture *App_PollStill();
std::string App_StillTimeText();

// Saves the frame as PNG or ILBM, by the name's suffix, before it returns. Returns the time of the
// frame, which is kept inside the edit, or -1.
int64_t App_GrabFrame(int64_t t, ZT_JobQuality quality, std::string_view path);
