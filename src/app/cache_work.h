// Work for idle time: the fingerprints of new files first, then their proxies, thumbnails and
// waveforms, then pieces of the edit. A folder's first work clears it of files of earlier names.
#pragma once

bool App_CacheBusy();
// Cache files still to be made, and files still being read for their fingerprints.
int App_CacheFilesLeft();
// Works for one slice, unless a render or playback runs. Returns whether anything visible changed.
bool App_PollCache();
void App_RenderedPieces(int *done, int *total);

// ---- The thumbnail and waveform stores

// Sets the thumbnail store up; until then it answers that there are no thumbnails.
int App_ThumbSize(int width, int height);
// Whether drawing has missed a thumbnail or a waveform that is still to be loaded.
bool App_ThumbsWanted();
// Load what was missed and return how many; call both.
int App_LoadThumbs();
int App_LoadWaves();

// ---- Switches. Each is stored at once and takes effect at once, also on a job in flight.

bool App_ProxiesEnabled();
void App_SetProxies(bool on);
int App_ProxyWidthSetting(); // 0 = automatic
int App_ProxyWidth();        // the width in use
void App_SetProxyWidth(int width);
bool App_BackgroundRender();
void App_SetBackgroundRender(bool on);
bool App_ThumbsEnabled(); // waveforms too
void App_SetThumbnails(bool on);
