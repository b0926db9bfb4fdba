/*
 * Drives the sound output through SDL's disk and dummy drivers, so that no sound card is needed.
 * One test follows a tone along the whole way: a backend job decodes each step into the player
 * through a sink, Audio_Feed draws it out again, and what the disk driver wrote is compared with
 * the source. The others check how much is kept queued, what the log says when a device can't be
 * opened, and the return after a lost one. The driver is chosen by environment variables, which
 * have to be set before Audio_Open.
 */
#include "engine/audio.h"

#include "engine/backend.h"
#include "engine/player.h"
#include "engine/render.h"
#include "model/log.h"
#include "support/media.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

namespace {

using testing::HasSubstr;
using Samples = std::vector<int16_t>;

class Audio : public testing::Test {
protected:
    Audio()
    {
        use_as_home(dir);
        ZT_BackendQuiet();
        ZT_LogOpen((dir / "log").c_str(), ZT_LogLevel::Info);
    }
    // The scratch folder, being a member, goes only after this body, so it is still there while
    // the device and then the log are closed.
    ~Audio() override
    {
        Audio_Close();
        ZT_LogClose();
    }

    // SDL's disk driver writes what would be heard, and waits this long after each of its blocks.
    void record(const char *delay_ms) const
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir / "heard").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", delay_ms, 1);
    }

    Samples heard() const { return raw_samples(read_file(dir / "heard")); }

    const ScratchDir dir;
};

TEST_F(Audio, AToneComesOutSampleForSampleAcrossTwoSteps)
{
    // It never touches zero, so that no sample of it can be taken for silence.
    const std::string movie =
        make_movie(dir / "tone.mov", {.length = 3000,
                                      .sound = TestSound::Tone,
                                      .level = 0.25,
                                      .acodec = "pcm_s16le",
                                      .arguments = "-af aresample=44100,dcshift=0.5"});
    const Samples tone = decode_samples(movie);
    record("5");
    ASSERT_EQ(Audio_Open(0), 0);

    ZT_Player player;
    ASSERT_EQ(ZT_PlayerInit(&player, true), 0);
    int64_t real_frames = 0;
    // Time follows the device here, and the device gets only what is there, however slow the job.
    const auto serve_device = [&] {
        // The player's clock is worked out from what has been played, in microseconds after a
        // start at 1000000: half a second played gives 1500000.
        ZT_PlayerFrame(&player, (player.play_pos * 1000000 / kPlayRate) + 1000000);
        // A fifth of a second is 8820 frames at 44100 Hz, the two buffers of 4410 that one feed
        // asks for at most. So the ring never runs dry while a job is still decoding. Once the end
        // is set, the rest is taken however little it is.
        if (player.ended || player.ring_fill >= kPlayRate / 5)
            Audio_Feed([&](int16_t *buffer, int frames) {
                real_frames += ZT_PlayerTakeAudio(&player, buffer, frames);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    ZT_PlayerStart(&player, 0);
    const auto runner = ZT_CreateLocalBackend();
    // The cut at 1237 ms falls between two samples, as 1237 x 44.1 is 54551.7. The rounding on
    // both sides must agree, or a sample would be lost or doubled at the seam.
    for (const auto &[start, length] : {std::pair(0, 1237), std::pair(1237, 1763)}) {
        ZT_Job job;
        ZT_RenderPlayJob(&job, movie.c_str(), start, length, true);
        const ZT_Feed feed = {&player, start};
        const ZT_Sink sink = ZT_PlayerFeedSink(&feed);
        ASSERT_EQ(runner->play(&job, &sink), 0);
        while (runner->progress().state == ZT_JobState::Running)
            serve_device();
    }
    ZT_PlayerSetEnded(&player);
    // Runs a second past the tone's three, so that its last buffers reach the file before the
    // device is closed.
    while (player.play_pos < 4 * kPlayRate)
        serve_device();
    Audio_Close();

    EXPECT_EQ(real_frames * kPlayChannels, std::ssize(tone));
    EXPECT_TRUE(without_silence(heard()) == tone);
}

TEST_F(Audio, KeepsTwoBuffersAheadAndDropsThemWhenStopped)
{
    ASSERT_EQ(Audio_Open(0), 0);
    // Device 99 doesn't exist, but one is open already, so the call succeeds and changes nothing.
    EXPECT_EQ(Audio_Open(99), 0);
    for (int playback = 0; playback < 2; ++playback) {
        std::vector<int> asked;
        Audio_Feed([&](int16_t *buffer, int frames) {
            std::fill_n(buffer, frames * kPlayChannels, 0);
            asked.push_back(frames);
        });
        // The second round asks for two full buffers again only because Audio_Stop dropped those
        // of the first.
        EXPECT_THAT(asked, testing::ElementsAre(4410, 4410));
        Audio_Stop();
    }
    EXPECT_THAT(read_file(dir / "log"),
                HasSubstr("Sound through the default sound device (dummy), 44100 Hz\n"));
    // signal returns the handler it replaces. The default one shows that SDL, which can install
    // its own, has not taken over SIGTERM.
    EXPECT_EQ(signal(SIGTERM, SIG_DFL), SIG_DFL);
}

TEST_F(Audio, WithoutADeviceItWarnsInTheLogOnlyAndCanTryAgain)
{
    EXPECT_EQ(Audio_Open(99), -1);
    Audio_Feed([](int16_t *, int) { ADD_FAILURE(); });
    Audio_Stop();

    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "no such card", 1);
    // The ALSA library prints its errors to stderr by itself, so this checks that they are kept
    // from there and reach the log alone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Audio_Open(0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Each names the device and gives the sound library's reason.
    EXPECT_THAT(read_file(dir / "log"),
                testing::AllOf(
                    HasSubstr("Can't open sound device 99 (dummy): No such device; no sound\n"),
                    testing::ContainsRegex(
                        "Can't open the default sound device \\(alsa\\): ALSA: .+; no sound\n")));

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(Audio_Open(1), 0);
}

TEST_F(Audio, ALostDeviceIsReportedOnceAndCanBeOpenedAnew)
{
    // The disk driver gives its device up when a write fails.
    record("1");
    // Held in an optional so that the shortage can be ended by reset while the test goes on.
    std::optional<FullDisk> full(std::in_place, 1 << 16);
    ASSERT_EQ(Audio_Open(0), 0);
    const auto feed = [](int16_t level) {
        Audio_Feed([level](int16_t *buffer, int frames) {
            std::fill_n(buffer, frames * kPlayChannels, level);
        });
    };
    const std::string refusal = "Sound refused by the default sound device (disk): ";
    ASSERT_TRUE(wait_until([&] {
        feed(1);
        return read_file(dir / "log").find(refusal) != std::string::npos;
    }));
    EXPECT_THAT(read_file(dir / "log"), HasSubstr(refusal + "The device has gone\n"));
    // Stopping, feeding and closing must all cope with a device that is already lost, and must not
    // report it a second time.
    Audio_Stop();
    feed(1);
    Audio_Close();

    full.reset();
    ASSERT_EQ(Audio_Open(0), 0);
    EXPECT_THAT(read_file(dir / "log"), testing::Not(HasSubstr("repeated")));
    EXPECT_TRUE(wait_until([&] {
        feed(7);
        // Looks for 7, as the samples fed before the loss were all 1, so only sound from the newly
        // opened device can match.
        return std::ranges::count(heard(), 7) > 0;
    }));
}

} // namespace
