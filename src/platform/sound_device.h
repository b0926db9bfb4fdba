// A sound output that plays what is queued, and silence when the queue is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

// Samples are signed 16-bit, the channels in turn; a frame is one of each. No call waits.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    // Returns 0, or a negative error number, also when the device has been unplugged.
    virtual int queue(std::span<const int16_t> samples) = 0;
    // What has not been played yet.
    virtual int queued_frames() const = 0;
    virtual void clear() = 0;
};

// Unit 0 is the default device, unit n the n-th one listed. Null when it can't be opened. Prints
// nothing.
std::unique_ptr<SoundDevice> SoundDevice_Open(int unit, int rate, int channels);

// The device that the last SoundDevice_Open was asked for, as a person would name it, with the
// sound system that it was sought in: `the default sound device (pulseaudio)`.
const char *SoundDevice_Name();
// Why the last call failed, in English, as the sound library tells it.
const char *SoundDevice_Error();
