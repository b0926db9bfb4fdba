/*
 * Probes real media files, most of them made on the spot with ffmpeg in a scratch directory, and
 * compares the facts, the result and the log with what went into each file. Some are then damaged
 * or given false headers by changing their bytes in place, which keeps their size. Two tests also
 * play a job by hand, to see that playback agrees with the probe.
 */
#include "engine/probe.h"

#include "engine/runner_fixture.h"

#include <sys/stat.h>

using testing::HasSubstr;

namespace {

using ProbeTest = RunnerTest;

// Overwrites the first pictures of an MJPEG movie, as far as their ends.
std::string wipe_pictures(const std::string &path, int count)
{
    std::string bytes = read_file(path);
    size_t at = 0;
    // A JPEG picture starts with FF D8 FF and ends with FF D9. Filling wipes the start mark as
    // well, so the next search from the same place finds the following picture. The loop ends
    // early when none is left.
    for (int n = 0; n < count && (at = bytes.find("\xFF\xD8\xFF", at)) != std::string::npos; n++)
        std::fill(bytes.begin() + at, bytes.begin() + bytes.find("\xFF\xD9", at), 'x');
    write_file(path, bytes);
    return path;
}

TEST_F(ProbeTest, AMovieGivesItsFacts)
{
    // 1001 ms at 30000/1001 pictures a second are exactly 30 pictures, so the length comes out
    // whole.
    const std::string path = make_movie(dir / "a.mov", {.rate_num = 30000,
                                                        .rate_den = 1001,
                                                        .length = 1001,
                                                        .sar = "16/15",
                                                        .vcodec = "mjpeg",
                                                        .sound = TestSound::Tone,
                                                        .acodec = "pcm_s16le"});
    ZT_Source src;
    // Both are filled beforehand to show that a probe clears what an earlier one left.
    src.path = "left over";
    ZT_ProbeError error = "left over";
    ASSERT_EQ(ZT_ProbeMedia(path.c_str(), &src, &error), ZT_ProbeResult::Ok);
    EXPECT_TRUE(src.path.empty() && error.empty());
    EXPECT_THAT(log_text(), HasSubstr(path + ": 1001 ms, picture 128x72 (pixel shape 16:15) at "
                                             "30000/1001 fps, keyframes only, sound\n"));
}

TEST_F(ProbeTest, StillsAnimationsMoviesAndSoundAreToldApart)
{
    // This copies a picture into a sound file as its cover. It also makes a.jpg, which the table
    // below probes, so it has to come first.
    run_ffmpeg("-i " + shell_word(make_sound(dir / "plain.mp3")) + " -i " +
               shell_word(make_still(dir / "a.jpg")) + " -map 0 -map 1 -c copy " +
               shell_word(dir / "cover.mp3"));
    // A few pictures still count as a still, with length 0: a movie of 120 ms does, one of 160 ms
    // doesn't. The cover of a sound file doesn't count as video.
    const struct {
        std::string path;
        int64_t length;
        bool video, audio, still, anim;
    } cases[] = {
        {dir / "a.jpg", 0, true, false, true, false},
        {make_still(dir / "a.png"), 0, true, false, true, false},
        {make_movie(dir / "blink.mp4", {.length = 120}), 0, true, false, true, false},
        {make_movie(dir / "short.mp4", {.length = 160}), 160, true, false, false, false},
        {make_gif(dir / "blink.gif", {.length = 80}), 0, true, false, true, false},
        {make_gif(dir / "a.gif"), 2000, true, false, false, true},
        {make_movie(dir / "a.apng", {.vcodec = "apng", .arguments = "-pix_fmt rgb24"}), 2000, true,
         false, false, true},
        {make_sound(dir / "a.wav"), 2000, false, true, false, false},
        {dir / "cover.mp3", 2000, false, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ZT_Source src;
        ASSERT_EQ(ZT_ProbeMedia(c.path.c_str(), &src), ZT_ProbeResult::Ok);
        // Sound codecs work in blocks and may add some padding, so sound gets 80 ms of tolerance.
        // Pictures must match exactly.
        EXPECT_NEAR(src.length, c.length, c.audio ? 80 : 0);
        EXPECT_EQ(std::tuple(src.has_video, src.has_audio, src.is_still, src.is_anim),
                  std::tuple(c.video, c.audio, c.still, c.anim));
        EXPECT_EQ(src.width, c.video ? 128 : 0);
    }

    Recorder recorder;
    // The runner has to agree with the probe and not offer the cover as a picture.
    EXPECT_EQ(play(hand_job({dir / "cover.mp3"}, "[0:v]null[outv]"), &recorder),
              dir / "cover.mp3" + " has no video stream");
}

// Puts a 32-bit little-endian number at the offset from the first `field`.
void put_after(std::string *bytes, const char *field, size_t offset, uint32_t value)
{
    // The offset counts from the first letter of the name, not from its end.
    const size_t at = bytes->find(field) + offset;
    for (int i = 0; i < 4; i++)
        (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(ProbeTest, ALengthIsWhatTheFileHolds)
{
    // Where a header begins: its name, its size, then its fields. The main one gives the period of
    // the pictures; the picture stream's gives their rate and their count.
    constexpr size_t kPeriod = 8, kRate = 32, kCount = 40;
    const std::string avi = read_file(make_movie(dir / "a.avi"));
    const auto patched = [&](const std::string &name, uint32_t rate, uint32_t count) {
        std::string bytes = avi;
        // The period is in microseconds, so a rate of 25 gives 40'000. A rate of 0 is written as
        // 0, as it can't be divided by.
        put_after(&bytes, "avih", kPeriod, rate == 0 ? 0 : 1'000'000 / rate);
        put_after(&bytes, "strh", kRate, rate);
        put_after(&bytes, "strh", kCount, count);
        write_file(dir / name, bytes);
        return dir / name;
    };
    // The header of long.avi claims 22'325 / 25 = 893 s for a movie of 2 s.
    const struct {
        std::string path;
        int64_t length;
    } cases[] = {
        // These count their length from time stamp 0, and not from their first.
        {make_movie(dir / "late.mkv", {.length = 20'000, .first_stamp = 90'000'000}), 20'000},
        {make_movie(dir / "late.mp4", {.first_stamp = 1'000'000}), 2000},
        {make_movie(dir / "late.ts", {.first_stamp = 1'000'000}), 2000},
        // The index lists the pictures that the header doesn't count, or counts wrongly.
        {patched("no rate.avi", 0, 0), 2000},
        {patched("long.avi", 25, 22'325), 2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ZT_Source src;
        ASSERT_EQ(ZT_ProbeMedia(c.path.c_str(), &src), ZT_ProbeResult::Ok);
        EXPECT_NEAR(src.length, c.length, 40);
        EXPECT_FALSE(src.is_still);
        // Time stamps that start late must not push the end of the timing past the length.
        EXPECT_LE(src.timing.end, src.length);
    }
}

TEST_F(ProbeTest, SoundThatDoesNotGiveItsLengthIsMeasured)
{
    // By the bit rate of its noisy start, it would be less than half as long. It ends in a beep.
    const std::string path = dir / "a.aac";
    // Noise takes many bits and the silence after it few, so a guess from the first seconds goes
    // wrong. The beep at 39.5 s marks a known place near the end.
    run_ffmpeg("-f lavfi -i \"aevalsrc='random(0)*lt(t,5)+sin(4000*t)*gt(t,39.5)':d=40:s=16000\" " +
               shell_word(path));
    ZT_Source src;
    ASSERT_EQ(ZT_ProbeMedia(path.c_str(), &src), ZT_ProbeResult::Ok);
    EXPECT_NEAR(src.length, 40'000, 150);

    ZT_Job job = hand_job({path}, "color=d=1[outv];" + clip_sound(39, 40));
    // Only the last second is played. Its beep is due 500 ms in, so quiet up to 450 and sound from
    // 600 show that the seek landed in the right place.
    job.seek[0] = 39'000;
    Recorder recorder;
    ASSERT_EQ(play(job, &recorder), "");
    EXPECT_LT(sound_level(recorder.samples, 0, 450), 0.1);
    EXPECT_GT(sound_level(recorder.samples, 600, 620), 0.5);
}

TEST_F(ProbeTest, WhatCannotBeUsedIsRefusedWithItsReason)
{
    write_file(dir / "garbage.mp4", std::string(5000, 'x'));
    write_file(dir / "words.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    // A live Matroska file is written without its length, though it has both picture and sound.
    make_movie(dir / "live.mkv", {.sound = TestSound::Tone, .arguments = "-live 1"});
    // Nobody writes to this pipe. A plain open for reading would wait for a writer, and the test
    // would hang instead of failing.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        const char *name;
        ZT_ProbeResult result;
        const char *logged;
    } cases[] = {
        {"missing.mp4", ZT_ProbeResult::CantOpen, ": can't open: No such file or directory"},
        {"garbage.mp4", ZT_ProbeResult::CantOpen, ": can't open: Invalid data"},
        {"pipe", ZT_ProbeResult::CantOpen, ": can't open: "},
        {"words.srt", ZT_ProbeResult::NoMedia, ": no picture or sound"},
        {"live.mkv", ZT_ProbeResult::NoLength, ": no length"},
        {"damaged.png", ZT_ProbeResult::BadPictures, ": can't decode its pictures: "},
        {"huge.png", ZT_ProbeResult::BadPictures, ": can't decode its pictures: "},
        {"moving.webp", ZT_ProbeResult::BadPictures, ": can't decode its pictures: "},
        {"cut photo.jpg", ZT_ProbeResult::BadPictures, ": can't decode its pictures: Invalid data"},
        {"all wiped.mov", ZT_ProbeResult::BadPictures, ": can't decode its pictures: Invalid data"},
    };
    make_undecodable_pictures(dir.path());
    // The count is only an upper limit. It has to cover the whole movie, since one with some good
    // pictures left is accepted, as the end of this test shows.
    wipe_pictures(make_movie(dir / "all wiped.mov", {.vcodec = "mjpeg"}), 50);
    for (const auto &c : cases) {
        ZT_Source src;
        ZT_ProbeError error;
        EXPECT_EQ(ZT_ProbeMedia((dir / c.name).c_str(), &src, &error), c.result) << c.name;
        // Only these two results come with an error text. For the others it stays empty, and the
        // log alone gives the reason.
        const bool told =
            c.result == ZT_ProbeResult::CantOpen || c.result == ZT_ProbeResult::BadPictures;
        EXPECT_NE(error.empty(), told) << c.name;
        EXPECT_THAT(log_text(), HasSubstr(dir / c.name + c.logged));
    }
    // A movie may begin with damage, as where it was cut from a longer one.
    const std::string wiped_start =
        wipe_pictures(make_movie(dir / "wiped start.mov", {.vcodec = "mjpeg"}), 5);
    // These are the counterparts of the refused files: whole pictures, and a movie with only its
    // first five wiped.
    for (const std::string &path : {dir / "good.png", dir / "photo.jpg", wiped_start}) {
        ZT_Source src;
        EXPECT_EQ(ZT_ProbeMedia(path.c_str(), &src), ZT_ProbeResult::Ok) << path;
    }
}

TEST(HaveEncoderTest, AsksTheLibraries)
{
    EXPECT_TRUE(ZT_HaveEncoder("mpeg4"));
    EXPECT_FALSE(ZT_HaveEncoder("no_such_encoder"));
}

} // namespace
