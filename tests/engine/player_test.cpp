/*
 * Drives the player by hand: pictures and sound go in through its sink, and the tests pull sound
 * as a device would and pass in the clock's time as a number, so nothing depends on real time.
 * Sound advances by the frames taken, pictures by the clock since ZT_PlayerStart. A sink that
 * answers Full must be offered the same block again after some sound has been taken.
 */
#include "engine/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Answer = ZT_SinkAnswer;
using Samples = std::vector<int16_t>;

constexpr int64_t kStart = 5000000; // of the clock

// The clock counts microseconds, while pictures and sound are timed in ms: at_ms(85) is 5085000.
constexpr int64_t at_ms(int64_t ms)
{
    return kStart + ms * 1000;
}

// Rounds down to a whole frame: at 44100 Hz, 3337 ms are 147161.7 frames and give 147161.
constexpr int frames_in(int ms)
{
    return ms * kPlayRate / 1000;
}

// Stretches of sound, each of one level and so many milliseconds.
Samples levels(std::initializer_list<std::pair<int16_t, int>> stretches)
{
    Samples samples;
    for (const auto &[level, ms] : stretches)
        samples.insert(samples.end(), frames_in(ms) * kPlayChannels, level);
    return samples;
}

// Sound in which a lost, repeated or silent sample shows.
Samples ramp(int frames)
{
    // The values run from 1 to 30011, so they never equal silence, 0, or the -1 that take() fills
    // in beforehand.
    Samples samples(frames * kPlayChannels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(1 + i % 30011);
    return samples;
}

class Player : public testing::Test {
protected:
    Player() { EXPECT_EQ(ZT_PlayerInit(&player, true), 0); }

    // One pixel, whose alpha is the time's low byte.
    Answer push_picture(int64_t ms)
    {
        const uint8_t pixel[kBytesPerPixel] = {static_cast<uint8_t>(ms)};
        // The pixel is gone when this returns, so the player has to keep a copy.
        return ZT_PlayerSink(&player).video({pixel, 1, 1, kBytesPerPixel}, ms);
    }

    Answer push_sound(const Samples &samples, int64_t ms)
    {
        return ZT_PlayerSink(&player).sound(samples.data(), samples.size() / kPlayChannels, ms);
    }

    // Adds to `heard` and returns the real frames.
    int take(int frames)
    {
        heard.resize(heard.size() + frames * kPlayChannels, -1);
        return ZT_PlayerTakeAudio(&player, &*(heard.end() - frames * kPlayChannels), frames);
    }

    ZT_Player player;
    Samples heard;
};

TEST_F(Player, ShowsTheNewestDuePictureAndSkipsOlderOnes)
{
    EXPECT_EQ(ZT_PlayerNextDue(&player, kStart), -1);
    for (int i = 0; i < kPlayerPictures; ++i)
        ASSERT_EQ(push_picture(40 * i), Answer::Taken);
    EXPECT_EQ(push_picture(480), Answer::Full);
    EXPECT_EQ(ZT_PlayerFrame(&player, at_ms(85)), nullptr);

    ZT_PlayerStart(&player, kStart);
    const ZT_Picture *picture = ZT_PlayerFrame(&player, at_ms(85));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(ZT_PlayerFrame(&player, at_ms(119)), nullptr);
    // At 85 ms the pictures of 0 and 40 were skipped for that of 80, and the one of 120 is 35 ms
    // away. Once it is overdue the wait is 0, not negative.
    EXPECT_EQ(ZT_PlayerNextDue(&player, at_ms(85)), 35);
    EXPECT_EQ(ZT_PlayerNextDue(&player, at_ms(130)), 0);
    EXPECT_EQ(std::pair(player.shown, player.skipped), std::pair(1, 2));

    for (const int ms : {480, 520, 560})
        EXPECT_EQ(push_picture(ms), Answer::Taken);
    // Three pictures have left the queue and three more fit in, yet the one being shown must not
    // be overwritten.
    EXPECT_EQ(picture->pixels[0], 80);
    for (int ms = 120; ms <= 560; ms += 40) {
        picture = ZT_PlayerFrame(&player, at_ms(ms));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->time_ms, ms);
        EXPECT_EQ(picture->pixels[0], ms % 256);
    }
}

TEST_F(Player, BlocksAndStepsTimedInWholeMillisecondsJoinSeamlessly)
{
    // The second step starts between two frames.
    constexpr int kSecondStepMs = 3337;
    const int step_starts[] = {0, frames_in(kSecondStepMs), frames_in(10000)};
    const Samples sound = ramp(step_starts[2]);

    // With an eager device the ring is empty before every block.
    for (const bool eager : {false, true}) {
        ASSERT_EQ(ZT_PlayerInit(&player, true), 0);
        heard.clear();
        for (const int step : {0, 1}) {
            const ZT_Feed feed = {&player, step * kSecondStepMs};
            const ZT_Sink sink = ZT_PlayerFeedSink(&feed);
            for (int at = step_starts[step]; at < step_starts[step + 1]; at += 1024) {
                const int frames = std::min(1024, step_starts[step + 1] - at);
                // Rounding to whole ms moves a block by up to half a ms, some 22 frames at 44100
                // Hz. The player must join the blocks all the same, without a gap or a lost frame.
                const int64_t ms = std::lround((at - step_starts[step]) * 1000.0 / kPlayRate);
                while (sink.sound(&sound[at * kPlayChannels], frames, ms) == Answer::Full)
                    take(4410);
                if (eager)
                    take(frames);
            }
        }
        if (!eager)
            take(player.ring_fill);
        EXPECT_TRUE(heard == sound) << eager;
    }
}

TEST_F(Player, AGapIsSilentAndBufferedSoundWinsAnOverlap)
{
    // The second block loses its first 100 ms to the sound already there, and the third is covered
    // entirely. The 500 ms counted as real run from 100 to 600, with the gap at 450 but without
    // the silence before and after.
    push_sound(levels({{1, 300}}), 100);
    push_sound(levels({{9, 100}, {2, 50}}), 300);
    push_sound(levels({{9, 100}}), 200);
    push_sound(levels({{3, 100}}), 500);
    EXPECT_EQ(take(frames_in(700)), frames_in(500));
    EXPECT_TRUE(heard == levels({{0, 100}, {1, 300}, {2, 50}, {0, 50}, {3, 100}, {0, 100}}));
}

TEST_F(Player, LateSoundIsDroppedNotDelayed)
{
    // The position moves on even when there is nothing to play, so sound for the first 200 ms now
    // comes too late.
    EXPECT_EQ(take(frames_in(200)), 0);
    push_sound(levels({{9, 100}}), 0);
    push_sound(levels({{9, 100}, {1, 100}}), 100);
    EXPECT_EQ(take(frames_in(200)), frames_in(100));
    EXPECT_TRUE(heard == levels({{0, 200}, {1, 100}, {0, 100}}));
}

TEST_F(Player, GapsAndBlocksLongerThanTheRingGetThrough)
{
    push_sound(levels({{1, 100}}), 0);
    const Samples late = ramp(frames_in(5000));
    // The block is longer than the ring, so it goes in piece by piece under the same time. The
    // assertion stops the loop if the sink never takes it all.
    while (push_sound(late, 3000) == Answer::Full) {
        ASSERT_LT(player.play_pos, frames_in(8000));
        take(frames_in(100));
    }
    take(player.ring_fill);

    Samples expected = levels({{1, 100}, {0, 2900}});
    expected.insert(expected.end(), late.begin(), late.end());
    EXPECT_TRUE(heard == expected);
}

TEST_F(Player, IsReadyWithThreePicturesAndSomeSound)
{
    for (const int ms : {0, 40, 80})
        push_picture(ms);
    // One frame short of 300 ms at 44100 Hz; the single frame pushed next completes them.
    push_sound(ramp(13229), 0);
    EXPECT_FALSE(ZT_PlayerReady(&player));
    push_sound(ramp(1), 300);
    EXPECT_TRUE(ZT_PlayerReady(&player));

    ASSERT_EQ(ZT_PlayerInit(&player, false), 0);
    for (const int ms : {0, 40, 80}) {
        EXPECT_FALSE(ZT_PlayerReady(&player));
        // Without sound output the samples are accepted and dropped, so they neither fill the ring
        // nor count towards being ready.
        EXPECT_EQ(push_sound(levels({{1, 1500}}), ms), Answer::Taken);
        push_picture(ms);
    }
    EXPECT_TRUE(ZT_PlayerReady(&player));
    EXPECT_EQ(take(100), 0);
}

TEST_F(Player, FinishesAfterTheLastPictureAndTheLastSound)
{
    ZT_PlayerSetEnded(&player);
    EXPECT_TRUE(ZT_PlayerReady(&player));
    EXPECT_TRUE(ZT_PlayerFinished(&player, kStart));

    // The picture at 1000 ms lasts until 1040; with 1500 ms of sound, the sound decides.
    for (const auto &[sound_ms, end_ms] : {std::pair(0, 1040), std::pair(1500, 1500)}) {
        ASSERT_EQ(ZT_PlayerInit(&player, true), 0);
        push_picture(1000);
        push_sound(levels({{1, sound_ms}}), 0);
        ZT_PlayerStart(&player, kStart);
        ZT_PlayerSetEnded(&player);
        // However late it is, the player isn't finished while a picture waits to be fetched.
        EXPECT_FALSE(ZT_PlayerFinished(&player, at_ms(9000)));
        ZT_PlayerFrame(&player, at_ms(1000));
        // The device is given the sound before it is heard.
        take(frames_in(1600));
        EXPECT_FALSE(ZT_PlayerFinished(&player, at_ms(end_ms - 1)));
        EXPECT_TRUE(ZT_PlayerFinished(&player, at_ms(end_ms)));
    }
}

} // namespace
