#include "engine/audio.h"

#include "engine/sink.h"
#include "model/arithmetic.h"
#include "model/log.h"
#include "platform/sound_device.h"

#include <array>
#include <memory>

namespace {

constexpr const char *kArea = "audio";
// What the log calls the sound output, as the status line does.
constexpr const char *kDeviceName = "the sound device";
constexpr int kOpenError = -1;

constexpr int kBufferFrames = ZT_SoundFrames(100);
constexpr int kBuffersAhead = 2;

std::unique_ptr<SoundDevice> Device;
bool Reported = false; // a refusal has been logged since the device was opened

void log_reason()
{
    ZT_Log(ZT_LogLevel::Debug, kArea, "The reason: %s", SoundDevice_Error());
}

} // namespace

int Audio_Open(int unit)
{
    if (Device)
        return 0;
    Device = SoundDevice_Open(unit, kPlayRate, kPlayChannels);
    if (!Device) {
        ZT_Log(ZT_LogLevel::Warning, kArea, "Can't open %s unit %d (error %d): no sound",
               kDeviceName, unit, kOpenError);
        log_reason();
        return -1;
    }
    Reported = false;
    ZT_Log(ZT_LogLevel::Info, kArea, "Sound through %s unit %d, %d Hz", kDeviceName, unit,
           kPlayRate);
    return 0;
}

void Audio_Feed(const AudioFill &fill)
{
    if (!Device)
        return;
    const int busy = divide_up(Device->queued_frames(), kBufferFrames);
    for (int i = busy; i < kBuffersAhead; ++i) {
        std::array<int16_t, kBufferFrames * kPlayChannels> buffer;
        fill(buffer.data(), kBufferFrames);
        const int error = Device->queue(buffer);
        if (error != 0 && !Reported) {
            Reported = true;
            ZT_Log(ZT_LogLevel::Warning, kArea, "The sound device refused the sound (error %d)",
                   error);
            log_reason();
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
