// The receiver of a play job's pictures and sound.
#pragma once

#include "engine/picture.h"
#include "model/timeline.h"

#include <cstdint>
#include <functional>

// All sound that is played is signed 16-bit, left and right in turn; a frame is one of each.
constexpr int kPlayRate = 44100;
constexpr int kPlayChannels = 2;

// Between milliseconds and frames of that sound, dropping what is left over.
constexpr int64_t ZT_SoundFrames(int64_t ms)
{
    return ms * kPlayRate / kMsPerSecond;
}
constexpr int64_t ZT_SoundMs(int64_t frames)
{
    return frames * kMsPerSecond / kPlayRate;
}

enum class ZT_SinkAnswer {
    Taken = 0, // copied or dropped
    Full = 1,  // the same data is offered again later, before any newer of its kind
};

// The data is valid only during the call, and `ms` is its time in the job. Pictures and sound are
// offered independently, each in time order.
struct ZT_Sink {
    std::function<ZT_SinkAnswer(ZT_PictureView picture, int64_t ms)> video;
    std::function<ZT_SinkAnswer(const int16_t *samples, int frames, int64_t ms)> sound;
};
