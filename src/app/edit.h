// Every change of the edit. Each marks the project as modified and what was rendered as stale.
#pragma once

#include "model/timeline.h"

#include <cstdint>
#include <string_view>

// In place of a clip index: the clip that shows at the given time.
constexpr int kClipAtTime = -1;
// In place of a fade's length: leave it as it is.
constexpr int64_t kKeepFade = -1;

// ---- Files and tracks

// Puts the whole file on a new top track and returns that track.
int App_AddFile(std::string_view path);
int App_AppendFile(int track, std::string_view path);
int App_RemoveTrack(int track);
int App_SetTrackMuted(int track, bool on);
int App_SetTrackHidden(int track, bool on);

// ---- Clips

// `track` may be kAllTracks.
int App_Split(int track, int64_t t);
int App_RemoveClip(int clip);
// Along its track, with the clips after it.
int App_MoveClip(int clip, int64_t start);
// To its drop point on a track; `ntracks` makes a new one. Returns the clip's new index.
int App_MoveClipTo(int clip, int track, int64_t start);
// A null `kind` keeps the clip's. Returns the length set, which may be less than asked.
int64_t App_SetCrossfade(int clip, int64_t length, const char *kind);
// In source time.
int App_TrimClip(int clip, int64_t in, int64_t out);
// Make the clip (or kClipAtTime) begin or end with what it shows at `t` of the edit.
int App_SetIn(int clip, int64_t t);
int App_SetOut(int clip, int64_t t);
// Kept within 0 and 4.
int App_SetVolume(int clip, double factor);
int App_SetClipFit(int clip, ZT_Fit fit);

// ---- Effects

// With the module's defaults. Returns the effect's index.
int App_AddEffect(int clip, std::string_view module);
// Refuses a name or value that the project file can't hold; the module's limits are not applied.
int App_SetEffectParam(int clip, int effect, std::string_view name, double value);
int App_RemoveEffect(int clip, int effect);
void App_GetFades(int clip, int64_t *in, int64_t *out);
// Shortened so that they do not overlap.
int App_SetFades(int clip, int64_t in, int64_t out);

// ---- The project's settings. Their refusals leave no status text.

int App_SetDefaultFit(ZT_Fit fit);
// 0 and 0: as the first clip.
int App_SetFrameSize(int width, int height);
int App_SetFrameRate(int num, int den);
int App_SetPadColor(uint32_t rgb);
int App_SetExport(const ZT_ExportSettings *settings);
// Makes nothing stale, as no render depends on the marks.
void App_SetRange(int64_t from, int64_t to);
