/*
 * Plays small edits through App_PlayStart and App_PollPlay and checks which pictures come out and
 * which samples reach the sound device. SDL's disk driver writes the sound to heard.raw, which is
 * compared with the decoded source. Each poll records the picture it got with its time in the
 * edit, then let_time_pass moves the player's clock on, so that a silent edit plays without real
 * waiting. Pictures carry a stamp of movie id and picture number, and picture_of works out the one
 * due at a given time.
 */
#include "render_fixture.h"

#include "app/prefs.h"
#include "engine/audio.h"

#include <filesystem>
#include <thread>

using testing::ElementsAre;
using testing::StartsWith;
namespace fs = std::filesystem;

namespace {

class Playback : public RenderTest {
protected:
    struct Shown {
        int64_t t; // in the edit
        Stamp stamp;
        uint32_t color;
    };

    void SetUp() override
    {
        // Both variables must be in place before SDL opens its sound device, so they are set ahead
        // of the fixture's own set-up.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir / "heard.raw").c_str(), 1);
        RenderTest::SetUp();
    }

    // Moves the player's clock in place of sleeping. With sound it is kept behind the device, so
    // that a busy machine can't end playback before all has been heard.
    static void let_time_pass(int ms)
    {
        ZT_Player &player = App.play.player;
        if (!ZT_PlayerStarted(&player))
            return;
        if (!player.sound_on) {
            // An earlier start makes the player's time later, so a hint of 40 ms costs no real
            // waiting.
            player.clock_start = std::max<int64_t>(player.clock_start - ms * kUsPerMs, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // play_pos counts the sound frames given to the device. When it stands at one second, 700
        // ms count as heard, and the clock is set to read just that. During the first 300 ms
        // heard_us is negative and the start lies in the future.
        const int64_t heard_us = player.play_pos * kUsPerSecond / kPlayRate - 300 * kUsPerMs;
        player.clock_start = ZT_BackendClockUs() - heard_us;
    }

    void poll_play()
    {
        int hint = 0;
        const ZT_Picture *picture = App_PollPlay(&hint);
        polls++;
        if (picture) {
            // The picture's time counts from where playback began, so play_from is added.
            shown.push_back({App.play.play_from + picture->time_ms, stamp_of(*picture),
                             center_color(*picture)});
        }
        // Copied while playback runs, so that the count outlasts it. It is assigned and not added
        // up, so a second run in the same test needs no reset.
        if (App_Playing())
            pictures = App.play.player.shown + App.play.player.skipped;
        let_time_pass(hint);
    }

    void play_on()
    {
        poll_until([] { return !App_Playing(); }, [&] { poll_play(); });
    }

    // Leaves play_stopped_at at the end of the edit, so a test that goes by it afterwards has to
    // set it back. A failed ASSERT returns from this helper only, and the calling test goes on.
    void play_to_end(int64_t from)
    {
        shown.clear();
        polls = 0;
        ASSERT_EQ(App_PlayStart(from), 0) << status();
        play_on();
        EXPECT_EQ(status(), "Played to the end");
        EXPECT_EQ(App.play_stopped_at, ZT_TimelineDuration(&App.timeline));
    }

    // A busy machine may skip pictures, but each is the right one and none is lost on its way.
    void expect_pictures(int count, const std::function<Stamp(int64_t t)> &stamp_at) const
    {
        // Skipped pictures are counted too, so this number must be exact on a slow machine as
        // well, while shown may hold fewer.
        EXPECT_EQ(pictures, count);
        EXPECT_FALSE(shown.empty());
        EXPECT_TRUE(std::ranges::is_sorted(shown, {}, &Shown::t));
        for (const Shown &picture : shown) {
            EXPECT_EQ(picture.stamp, stamp_at(picture.t)) << "at " << picture.t;
            // A gap has no stamp to read, so its colour is compared instead. The test must have
            // set the pad colour to kBarColor.
            if (picture.stamp == kNoStamp) {
                EXPECT_TRUE(similar_color(picture.color, kBarColor)) << "at " << picture.t;
            }
        }
    }

    // A rising tone, so that no stretch of it equals another.
    std::vector<int16_t> add_sound_track(int64_t start, int seconds)
    {
        const std::string path = dir / "sound.wav";
        run_ffmpeg("-f lavfi -i 'aevalsrc=sin(1000*t*t)/2|cos(900*t*t)/2:s=44100:d=" +
                   std::to_string(seconds) + "' " + shell_word(path));
        EXPECT_EQ(App_AddFile(path), 1);
        // The clip just added is the last one in the list.
        EXPECT_EQ(App_MoveClip(App.timeline.nclips - 1, start), 0);
        return decode_samples(path);
    }

    static void expect_device_closed()
    {
        // Passes if Audio_Feed never calls the function, since an open device would ask it for
        // samples.
        Audio_Feed([](int16_t *, int) { FAIL() << "The sound device is still open"; });
    }

    void expect_heard(std::span<const int16_t> samples)
    {
        // Comes first, because the recording is complete only once the device is closed.
        expect_device_closed();
        const std::vector<int16_t> recorded = raw_samples(read_file(dir / "heard.raw"));
        const std::vector<int16_t> heard = without_silence(recorded);
        const std::vector<int16_t> expected = without_silence(samples);
        EXPECT_EQ(heard.size(), expected.size());
        // Reports the index of the first sample that differs. A recording that merely stops early
        // passes this line, so the sizes are compared as well.
        EXPECT_EQ(std::ranges::mismatch(heard, expected).in1 - heard.begin(), std::ssize(heard));
        EXPECT_EQ(App.play.late_ms_total, 0);
    }

    static Stamp picture_of(int id, int64_t t, int rate = 25)
    {
        // Rounds down: 9050 ms at 25 pictures a second is 226.25, so picture 226.
        return {id, static_cast<int>(t * rate / kMsPerSecond)};
    }

    std::vector<Shown> shown;
    int pictures = 0; // shown or skipped
    int polls = 0;
};

TEST_F(Playback, LiveFromPiecesAndMixedAllShowAndSoundTheSame)
{
    add_movie("a.mp4", {.id = 1, .length = 11000});
    const std::vector<int16_t> sound = add_sound_track(0, 11);
    // Indexed by the number of rendered pieces. A piece covers 10 s, so the stretch from 9000 to
    // 11000 ms crosses from piece 0 into piece 1. Live playback runs over that border in one step,
    // while rendered pieces take a step each.
    const std::vector<std::string> kSteps[] = {
        {"2000 ms from 9000 ms: live"},
        {"1000 ms from 9000 ms: rendered piece 0", "1000 ms from 10000 ms: live"},
        {"1000 ms from 9000 ms: rendered piece 0", "1000 ms from 10000 ms: rendered piece 1"},
    };
    for (int pieces = 0; pieces <= 2; pieces++) {
        SCOPED_TRACE(pieces);
        // The run before has left this at 11000. From 0, piece 0 is the first to be rendered, as
        // kSteps expects.
        App.play_stopped_at = 0;
        render_pieces(pieces);
        App_StartLog();
        play_to_end(9000);
        expect_pictures(50, [](int64_t t) { return picture_of(1, t); });
        // The samples of the channels are interleaved, so nine seconds are 9 * rate * channels
        // values.
        expect_heard(std::span(sound).subspan(9 * kPlayRate * kPlayChannels));
        for (const std::string &step : kSteps[pieces])
            EXPECT_THAT(log_text(), testing::HasSubstr(step));
    }
}

TEST_F(Playback, SilentPieceBeforeSoundPlaysThrough)
{
    ASSERT_EQ(App_AddFile(make_still(dir / "title.png", {.id = 7})), 0);
    // At 10 s the still fills piece 0, which has no sound. The film and the tone begin exactly
    // with piece 1.
    ASSERT_EQ(App_TrimClip(0, 0, 10000), 0);
    add_movie("film.mp4", {.id = 1, .length = 1000});
    const std::vector<int16_t> sound = add_sound_track(10000, 1);
    fill_cache();
    ASSERT_EQ(rendered_pieces(), 2);

    play_to_end(9000);
    // One second of the still, whose picture number stays 0, and one of the film make 25 + 25
    // pictures.
    expect_pictures(50, [](int64_t t) {
        return t < 10000 ? Stamp{7, 0} : picture_of(1, t - 10000);
    });
    expect_heard(sound);
}

TEST_F(Playback, GoesOnThroughALongGap)
{
    add_movie("a.mp4", {.id = 1, .rate_num = 5});
    add_movie("b.mp4", {.id = 2, .rate_num = 5});
    ASSERT_EQ(App_MoveClip(1, 31000), 0);
    ASSERT_EQ(App_SetPadColor(kBarColor), 0);
    // With 0 pieces all is live, with 1 playback turns live inside the gap, and with 4 all 33 s
    // are rendered. At 5 pictures a second that makes 165.
    for (const int pieces : {0, 1, 4}) {
        SCOPED_TRACE(pieces);
        App.play_stopped_at = 0;
        render_pieces(pieces);
        // With -1 playback begins at play_stopped_at, set to 0 above.
        play_to_end(-1);
        expect_pictures(165, [](int64_t t) {
            return t < 2000    ? picture_of(1, t, 5)
                   : t < 31000 ? kNoStamp
                               : picture_of(2, t - 31000, 5);
        });
    }
    // The edit has no sound, so the device must not have been opened, which would have created the
    // file.
    EXPECT_FALSE(fs::exists(dir / "heard.raw"));
}

TEST_F(Playback, StartsAndLetsTheLoopSleepAtAnyPictureRate)
{
    add_movie("a.mp4", {.id = 1});
    const std::vector<int16_t> sound = add_sound_track(0, 3);
    for (const int rate : {1, 100}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(App_SetFrameRate(rate, 1), 0);
        play_to_end(0);
        EXPECT_EQ(pictures, 3 * rate);
        expect_heard(sound);
        // A loop that is never told to sleep polls millions of times.
        EXPECT_LT(polls, 20000);
    }
}

TEST_F(Playback, PicturesWaitForTheSoundAfterAHoldUp)
{
    add_movie("a.mp4", {.length = 10000, .sound = TestSound::Tone});
    const ZT_Player &player = App.play.player;
    ASSERT_EQ(App_PlayStart(0), 0);
    poll_until([&] { return player.play_pos > 0; }, [&] { poll_play(); });
    const int64_t given = player.play_pos;
    // Nothing is polled for a second, so the device gets no new sound while the clock runs on.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    int hint = 0;
    int64_t now = 0;
    // App_PollPlay is called directly, because let_time_pass in poll_play would set the clock
    // itself and hide what the player does. The time is taken before the poll, so the time spent
    // in it doesn't count.
    poll_until([&] { return player.play_pos > given; },
               [&] {
                   now = ZT_BackendClockUs();
                   App_PollPlay(&hint);
               });
    EXPECT_LE(ZT_PlayerTime(&player, now), player.play_pos * kMsPerSecond / kPlayRate);
}

TEST_F(Playback, NeverShowsAPieceOfAnEarlierEditOrOneThatHasGone)
{
    add_movie("a.mp4", {.id = 1, .rate_num = 5, .length = 40000});
    fill_cache();
    ASSERT_EQ(App_PlayStart(0), 0);
    // The step under way still plays the old piece 0, and later steps follow the new edit. At 9800
    // ms picture 49 is due, at 10000 ms source time 25000 and so picture 125. The 25 s left make
    // 125 pictures.
    ASSERT_EQ(App_TrimClip(0, 15000, 40000), 0);
    play_on();
    EXPECT_EQ(status(), "Played to the end");
    expect_pictures(125, [](int64_t t) { return picture_of(1, t < 10000 ? t : t + 15000, 5); });

    fill_cache();
    shown.clear();
    ASSERT_EQ(App_PlayStart(0), 0);
    // The pieces vanish after the start, yet all 125 pictures are still due.
    fs::remove_all(App.cache.dir.view());
    play_on();
    expect_pictures(125, [](int64_t t) { return picture_of(1, t + 15000, 5); });

    render_pieces(3);
    ASSERT_EQ(App_PlayStart(0), 0);
    App_NewProject();
    play_on();
    EXPECT_EQ(status(), "Played to the end");
    // The step already begun is played out although the edit is empty: 10 s at 5 pictures a
    // second.
    EXPECT_EQ(pictures, 50);
}

TEST_F(Playback, PlaysOnBeyondTheTrackedPieces)
{
    // The 720 tracked pieces of 10 s end at 7,200,000 ms, but the clip runs on to 7,212,000. One
    // step plays the last 2 s of the rendered piece and one the 12 s beyond: 10 + 60 = 70
    // pictures.
    add_movie("a.mp4", {.id = 1, .rate_num = 5, .length = 22000});
    ASSERT_EQ(App_MoveClip(0, 7'190'000), 0);
    App.play_stopped_at = 7'190'000;
    render_pieces(1);
    play_to_end(7'198'000);
    expect_pictures(70, [](int64_t t) { return picture_of(1, t - 7'190'000, 5); });
    EXPECT_THAT(logged("1 of 720 pieces rendered; "), ElementsAre("2 steps"));
}

TEST_F(Playback, FirstStepThatFailsLeavesTheSoundDeviceClosed)
{
    fs::remove(add_movie("a.mp4", {.sound = TestSound::Tone}));
    EXPECT_EQ(App_PlayStart(0), -1);
    EXPECT_THAT(status(), StartsWith("Render failed: "));
    expect_device_closed();
}

TEST_F(Playback, LaterStepThatFailsStopsIt)
{
    // Without proxies the step after the rendered piece has to read the source, which is removed
    // below.
    App_SetProxies(false);
    const std::string source = add_movie("a.mp4", {.rate_num = 5, .length = 12000});
    render_pieces(1);
    fs::remove(source);
    ASSERT_EQ(App_PlayStart(0), 0);
    play_on();
    EXPECT_THAT(status(),
                testing::AllOf(StartsWith("Render failed: "), testing::HasSubstr(source)));
}

TEST_F(Playback, IsNotTakenForTheOutcomeOfARender)
{
    add_movie("a.mp4", {.id = 1});
    // The folder doesn't exist, so the export fails, and playback must leave that outcome in
    // place.
    ASSERT_EQ(App_ExportRange(dir / "missing/r.anim", 0, 0), 0);
    ASSERT_EQ(finish_render(), ZT_JobState::Failed);

    ASSERT_EQ(App_PlayStart(0), 0);
    poll_until([] { return !App_Playing(); },
               [&] {
                   EXPECT_EQ(App_PollRender().state, ZT_JobState::Running);
                   // Cancelling a render must not stop playback, so all 50 pictures still come.
                   App_CancelRender();
                   poll_play();
               });
    EXPECT_EQ(pictures, 50);
    EXPECT_EQ(App_PollRender().state, ZT_JobState::Failed);

    ASSERT_EQ(App_ExportRange(dir / "r.gif", 0, 0), 0);
    finish_render();
    ASSERT_EQ(App_PlayStart(0), 0);
    App_PlayStop();
    EXPECT_EQ(App_PollRender().state, ZT_JobState::Done);
}

TEST_F(Playback, PlaysWithoutASoundDevice)
{
    add_movie("a.mp4", {.id = 1, .width = 120, .height = 96, .sound = TestSound::Tone});
    Prefs_SetString("AHIUnit", "99");
    ASSERT_EQ(App_PlayStart(1000), 0);
    EXPECT_EQ(status(), "Playing from 0:01, without sound (the sound device can't be opened)");
    play_on();
    expect_pictures(25, [](int64_t t) { return picture_of(1, t); });

    int width = 0, height = 0;
    App_PlaySize(&width, &height);
    // The size keeps the movie's shape but not its scale: 120 to 96 is 5 to 4, as is 320 to 256.
    EXPECT_EQ(std::pair(width, height), std::pair(320, 256));
}

} // namespace

TEST_F(Playback, AMovieCutIntoAHundredPiecesAndRearrangedPlaysFromAnyPoint)
{
    add_movie("a.mp4", {.id = 1, .length = 20'000});
    // The last cut, at 20000 ms, falls on the movie's end, so 99 cuts inside it make 100 pieces of
    // 200 ms.
    for (int i = 0; i < 100; i++)
        App_Split(0, (i + 1) * 200);
    for (int i = 0; i < 100; i++)
        App_MoveClipTo(App.timeline.nclips - 1, 0, i * 200);
    play_to_end(12'360);
    // The timeline is asked for the source time, so the test needn't know the new order. The
    // remaining 7640 ms at 40 ms a picture make 191.
    expect_pictures(191, [](int64_t t) {
        int64_t source_t = 0;
        ZT_TimelineClipAt(&App.timeline, t, &source_t);
        return picture_of(1, source_t);
    });
}
