// The preview window: the edit playing, or the frame at the playhead. It opens without taking the
// keyboard, at its saved place or else sized for its first picture.
#pragma once

#include "engine/picture.h"

#include <cstdint>
#include <string_view>

// Opens it or brings it to the front, showing that a picture of that size is on its way.
void PlayWindow_Prepare(int width, int height);
// The same, but an open window keeps its picture.
void PlayWindow_Open(int width, int height);
// Prepares it and starts playback. When that is refused (-1) the window says why.
int PlayWindow_Play(int64_t from);
// Keeps a copy of the picture, and opens the window when it is closed.
void PlayWindow_Show(const ZT_Picture *picture);
// Takes the picture and its time away.
void PlayWindow_Clear();
// Shown while there is no picture.
void PlayWindow_SetMessage(std::string_view text);
// The time under the picture.
void PlayWindow_SetText(std::string_view text);
bool PlayWindow_IsOpen();
bool PlayWindow_HasPicture();
void PlayWindow_Close();
