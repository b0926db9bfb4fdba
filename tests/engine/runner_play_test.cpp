// How the runner hands pictures and sound to a sink.
#include "engine/runner_fixture.h"

#include <regex>

namespace {

using RunnerPlayTest = RunnerTest;

// Counts the values of all channels together, as Recorder's sample_room does.
constexpr size_t kSecondOfSound = kPlayRate * kPlayChannels;

TEST_F(RunnerPlayTest, WhatAFullSinkRefusesIsOfferedAgainAndNothingIsLost)
{
    const std::string source =
        make_movie(dir / "a.mov", {.length = 3000, .sound = TestSound::Marks});
    const ZT_Job job = hand_job({source}, clip_graph(0, 3));
    // A missing sink is refused before the job begins, so the state stays Idle and doesn't become
    // Failed.
    EXPECT_EQ(runner->play(&job, nullptr), -1);
    EXPECT_EQ(runner->result().state, ZT_JobState::Idle);

    Recorder at_once, bit_by_bit;
    ASSERT_EQ(play(job, &at_once), "");
    EXPECT_EQ(runner->result().message, "Played");
    // Three seconds at 25 pictures a second are 75 pictures, 40 ms apart, so the last one is due
    // at 74 * 40 = 2960 ms.
    EXPECT_EQ(at_once.stamps, stamp_run(0, 0, 75));
    EXPECT_EQ(at_once.picture_times.back(), 2960);
    EXPECT_NEAR(sound_length_ms(at_once.samples), 3000, 1);

    // With no room at all, the very first picture and the very first sound are refused as well.
    bit_by_bit.picture_room = bit_by_bit.sample_room = 0;
    const ZT_Sink sink = bit_by_bit.sink();
    ASSERT_EQ(runner->play(&job, &sink), 0);
    // Each pass makes room for 80 ms of pictures but 100 ms of sound, so the two run full at
    // different places, and a mix-up between their leftovers would show below.
    while (work().state == ZT_JobState::Running) {
        bit_by_bit.picture_room += 2;
        bit_by_bit.sample_room += kSecondOfSound / 10;
    }
    EXPECT_EQ(bit_by_bit.stamps, at_once.stamps);
    EXPECT_EQ(bit_by_bit.picture_times, at_once.picture_times);
    EXPECT_TRUE(bit_by_bit.samples == at_once.samples);
}

TEST_F(RunnerPlayTest, APlayerGetsEnoughOfBothToStart)
{
    // In the third graph only 0.1 s of sound comes out before the crossfade begins, and the filter
    // needs the next 5 s of its first input before it gives more.
    const std::string graphs[] = {
        // Its twelve pictures are over long before the cut, and the cut comes before enough sound.
        "color=r=120:d=0.2[a];sine=d=0.2[b];color=r=120:d=9[c];sine=d=9[d];"
        "[a][b][c][d]concat=v=1:a=1[outv][outa]",
        // Its sound is full before the third picture.
        "color=r=1/2:d=2[a];sine=d=2[b];color=r=1/2:d=20[c];sine=d=20[d];"
        "[a][b][c][d]concat=v=1:a=1[outv][outa]",
        // The crossfade is longer than it has room for.
        "color=d=9[outv];sine=d=5.1[a];sine=d=9[b];[a][b]acrossfade=d=5[outa]",
    };
    for (const std::string &graph : graphs) {
        const ZT_Job job = hand_job({}, graph);
        Recorder player;
        // Twelve pictures at 120 a second last 0.1 s, while the 300 ms of sound asked for reach
        // beyond the first graph's cut at 0.2 s. The runner therefore has to go on working after
        // the sink has refused a picture. In the second graph the third picture is due at 4 s,
        // when the sound's room of 2 s is long full.
        player.picture_room = 12;
        player.sample_room = 2 * kSecondOfSound;
        const ZT_Sink sink = player.sink();
        ASSERT_EQ(runner->play(&job, &sink), 0);
        EXPECT_TRUE(work().waiting);
        EXPECT_GE(player.stamps.size(), 3u) << graph;
        EXPECT_GE(sound_length_ms(player.samples), 300) << graph;
        runner->cancel();
    }
}

TEST_F(RunnerPlayTest, SoundGoesOnBehindARefusedPictureAsFarAsItsRoomButPicturesDoNotPileUp)
{
    // The graph can tell that no more sound comes only when it has had all of the clip's pictures.
    const std::string source =
        make_movie(dir / "a.mkv",
                   {.length = 20000, .sound = TestSound::Tone, .arguments = "-af atrim=end=0.1"});
    const ZT_Job job = hand_job({source}, clip_pictures(0, 20, "v") + ";" + clip_sound(0, 20, "a") +
                                              ";[v][a]concat=n=1:v=1:a=1[outv][outa]");
    Recorder player;
    player.picture_room = 12;
    // The source has sound for 0.1 s only, so nearly all of these three seconds is silence that
    // the graph adds. To get it, the graph has to be fed about 75 pictures, though the sink takes
    // 12.
    player.sample_room = 3 * kSecondOfSound;
    const ZT_Sink sink = player.sink();
    ASSERT_EQ(runner->play(&job, &sink), 0);
    EXPECT_TRUE(work().waiting);
    // The sound may stop just short of its room, but never go beyond it.
    EXPECT_THAT(sound_length_ms(player.samples),
                testing::AllOf(testing::Ge(2950), testing::Le(3000)));
    runner->cancel();

    std::smatch count;
    const std::string log = log_text();
    // The log gets its count when the job is cancelled, so it is read after that. In this regex
    // dialect [^] matches line breaks too.
    ASSERT_TRUE(std::regex_search(log, count, std::regex("cancel at[^]* (\\d+) pictures,")));
    EXPECT_LT(std::stoi(count[1]), 100) << "of 500";
}

TEST_F(RunnerPlayTest, LargePicturesHoldTheSoundBackSoonerThanItsRoomDoes)
{
    constexpr int kWidth = 1920, kHeight = 1080;
    constexpr int64_t kPictureBytes = kWidth * kHeight * 3 / 2; // as MPEG-4 decodes to
    // The first figure has to match the runner's own limit. The second is the time at which the
    // sink's twelve pictures end, 480 ms.
    constexpr int64_t kMostBytesKept = 128 << 20, kHeldAtMs = 12 * 40;
    const std::string source =
        make_movie(dir / "a.mkv",
                   {.width = kWidth, .height = kHeight, .length = 8000, .sound = TestSound::Tone});
    Recorder player;
    player.picture_room = 12;
    const ZT_Job job = hand_job({source}, clip_graph(0, 8));
    const ZT_Sink sink = player.sink();
    ASSERT_EQ(runner->play(&job, &sink), 0);
    EXPECT_TRUE(work().waiting);
    // One picture takes 3110400 bytes, so 128 MiB hold about 43 of them, or 1726 ms. Sound is thus
    // expected to stop near 480 + 1726 = 2206 ms, far from the clip's end at 8000.
    const int64_t lead_ms = kMostBytesKept * 40 / kPictureBytes; // at 25 pictures a second
    EXPECT_NEAR(sound_length_ms(player.samples), kHeldAtMs + lead_ms, 50);
    runner->cancel();
}

TEST_F(RunnerPlayTest, RowsThatRunUpwardReachTheSinkDownward)
{
    // The still is stored upside down and the graph turns it back. ffmpeg's vflip doesn't move any
    // rows but points at the last one and steps backwards, so a sink that got the rows as they lie
    // in memory would see the stamp upside down.
    const std::string source = make_still(dir / "a.png", {.id = 3, .arguments = "-vf vflip"});
    Recorder recorder;
    ASSERT_EQ(play(hand_job({source}, "[0:v]format=argb,vflip[outv]"), &recorder), "");
    EXPECT_EQ(recorder.stamps, stamp_run(3, 0, 1));
}

} // namespace
