// The program's one sound output, fed in buffers of 100 ms, two ahead.
#pragma once

#include <cstdint>
#include <functional>

// Writes all `frames` frames in the format of engine/sink.h.
using AudioFill = std::function<void(int16_t *buffer, int frames)>;

// Unit 0 is the default device, unit n the n-th one listed. Returns 0 at once when the output is
// open; without a device it logs a warning and returns -1.
int Audio_Open(int unit);
// Tops the device up. Call it at least every 100 ms; it never waits.
void Audio_Feed(const AudioFill &fill);
// Drops what has not been heard yet.
void Audio_Stop();
void Audio_Close();
