#include "platform/sound_device.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// What SDL holds beyond the queue is how far the sound lags behind the picture: this is 23 ms at
// 44100 Hz, less than one picture lasts.
constexpr Uint16 kDeviceFrames = 1024;

std::string LastName;

// Only once SDL's sound has started does it know the devices' names and its driver. Asked before,
// it would put its complaint in the place of the reason why it did not start.
std::string name_of(int unit, bool started)
{
    std::string name =
        unit == 0 ? "the default sound device" : "sound device " + std::to_string(unit);
    if (!started)
        return name;
    const bool listed = unit > 0 && unit <= SDL_GetNumAudioDevices(SDL_FALSE);
    if (const char *device = listed ? SDL_GetAudioDeviceName(unit - 1, SDL_FALSE) : nullptr)
        name += " \"" + std::string(device) + "\"";
    if (const char *driver = SDL_GetCurrentAudioDriver())
        name += " (" + std::string(driver) + ")";
    return name;
}

// On a machine without sound, ALSA and the sound servers' libraries each print their complaints,
// and they share no switch for it.
class QuietConsole {
public:
    QuietConsole() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int nowhere = saved_ >= 0 ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        if (nowhere >= 0) {
            dup2(nowhere, STDERR_FILENO);
            close(nowhere);
        }
    }
    ~QuietConsole()
    {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietConsole(const QuietConsole &) = delete;
    QuietConsole &operator=(const QuietConsole &) = delete;

private:
    int saved_;
};

class SdlSoundDevice final : public SoundDevice {
public:
    SdlSoundDevice() = default;
    SdlSoundDevice(const SdlSoundDevice &) = delete;
    SdlSoundDevice &operator=(const SdlSoundDevice &) = delete;

    ~SdlSoundDevice() override
    {
        if (id_ != 0)
            SDL_CloseAudioDevice(id_);
        if (started_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(int unit, int rate, int channels)
    {
        // SDL would turn Ctrl-C into an event of its own, which nobody here reads.
        SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Zeltovar");
        started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        LastName = name_of(unit, started_);
        if (!started_)
            return false;
        if (unit < 0 || (unit > 0 && unit > SDL_GetNumAudioDevices(SDL_FALSE))) {
            SDL_SetError("No such device");
            return false;
        }

        SDL_AudioSpec format = {};
        format.freq = rate;
        format.format = AUDIO_S16SYS;
        format.channels = static_cast<Uint8>(channels);
        format.samples = kDeviceFrames;
        const char *name = unit > 0 ? SDL_GetAudioDeviceName(unit - 1, SDL_FALSE) : nullptr;
        id_ = SDL_OpenAudioDevice(name, SDL_FALSE, &format, nullptr, 0);
        if (id_ == 0)
            return false;
        frame_size_ = channels * sizeof(int16_t);
        SDL_PauseAudioDevice(id_, SDL_FALSE);
        return true;
    }

    int queue(std::span<const int16_t> samples) override
    {
        // SDL goes on emptying the queue of a lost device, so the caller keeps its pace.
        const int error =
            SDL_QueueAudio(id_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
        if (error == 0 && SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED)
            return SDL_SetError("The device has gone");
        return error;
    }

    int queued_frames() const override
    {
        return static_cast<int>(SDL_GetQueuedAudioSize(id_) / frame_size_);
    }

    void clear() override { SDL_ClearQueuedAudio(id_); }

private:
    bool started_ = false;
    SDL_AudioDeviceID id_ = 0;
    size_t frame_size_ = 0;
};

} // namespace

std::unique_ptr<SoundDevice> SoundDevice_Open(int unit, int rate, int channels)
{
    const QuietConsole quiet;
    auto device = std::make_unique<SdlSoundDevice>();
    if (!device->open(unit, rate, channels))
        return nullptr;
    return device;
}

const char *SoundDevice_Name()
{
    return LastName.c_str();
}

const char *SoundDevice_Error()
{
    const char *reason = SDL_GetError();
    return *reason != '\0' ? reason : "no reason given";
}
