/*
 * Keeps the one open sound device supplied. Each call of Audio_Feed() tops the queue up to two
 * buffers with sound pulled from the caller's callback, so it has to be called again before those
 * run out. Without a device, feeding and stopping do nothing.
 */
#include "engine/audio.h"

#include "engine/sink.h"
#include "model/arithmetic.h"
#include "model/log.h"
#include "platform/sound_device.h"

#include <array>
#include <memory>

namespace {

constexpr const char *kArea = "audio";

constexpr int kBufferFrames = ZT_SoundFrames(100);
constexpr int kBuffersAhead = 2;

std::unique_ptr<SoundDevice> Device;
std::string DeviceName;
bool Reported = false; // a refusal has been logged since the device was opened

} // namespace

int Audio_Open(int unit)
{
    // An open device is kept, whatever `unit` asks for.
    if (Device)
        return 0;
    Device = SoundDevice_Open(unit, kPlayRate, kPlayChannels);
    DeviceName = SoundDevice_Name();
    if (!Device) {
        ZT_Log(ZT_LogLevel::Warning, kArea, "Can't open %s: %s; no sound", DeviceName.c_str(),
               SoundDevice_Error());
        return -1;
    }
    Reported = false;
    ZT_Log(ZT_LogLevel::Info, kArea, "Sound through %s, %d Hz", DeviceName.c_str(), kPlayRate);
    return 0;
}

void Audio_Feed(const AudioFill &fill)
{
    if (!Device)
        return;
    // A partly played buffer counts as a whole one: with one and a half queued, nothing is added.
    const int busy = divide_up(Device->queued_frames(), kBufferFrames);
    for (int i = busy; i < kBuffersAhead; ++i) {
        std::array<int16_t, kBufferFrames * kPlayChannels> buffer;
        fill(buffer.data(), kBufferFrames);
        const int error = Device->queue(buffer);
        // Logged once per opening, or a device that keeps refusing would fill the log.
        if (error != 0 && !Reported) {
            Reported = true;
            ZT_Log(ZT_LogLevel::Warning, kArea, "Sound refused by %s: %s", DeviceName.c_str(),
                   SoundDevice_Error());
        }
    }
}

void Audio_Stop()
{
    if (Device)
        Device->clear();
}

void Audio_Close()
{
    Audio_Stop();
    Device.reset();
}
