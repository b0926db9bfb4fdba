// How the runner reads its inputs, also odd, damaged and hostile ones.
#include "engine/runner_fixture.h"
#include "support/surroundings.h"

#include <filesystem>
#include <regex>

#include <sys/stat.h>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

using RunnerInputTest = RunnerTest;

// The marks from `first` on, of a source whose time 0 is heard at `shift` ms.
void expect_marks(const std::vector<int16_t> &samples, int64_t first, size_t count, double shift,
                  double tolerance = 3)
{
    const std::vector<SoundMark> marks = read_sound_marks(samples);
    // Ends the check on a wrong count, since the loop below indexes the marks up to `count`.
    ASSERT_EQ(marks.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(marks[i].source, first + static_cast<int64_t>(i) * kSoundMarkMs);
        EXPECT_NEAR(marks[i].at, marks[i].source + shift, tolerance);
    }
}

// Plays each clip twice, first reading from the start of the file and then with a seek point, and
// expects the same pictures both times. The containers differ in how they index and time their
// packets.
TEST_F(RunnerInputTest, ASeekPointSavesReadingAndChangesNothing)
{
    const std::pair<const char *, const char *> sources[] = {{"a.mp4", "libx264"},
                                                             {"a.mkv", ""},
                                                             {"a.avi", ""},
                                                             {"a.ts", "libx264"},
                                                             {"a.mpg", "mpeg2video"}};
    for (const auto &[name, vcodec] : sources) {
        const std::string source = make_movie(
            dir / name,
            {.length = 8000, .vcodec = vcodec, .sound = TestSound::Marks, .arguments = "-g 50"});
        // With -g 50 keyframes may lie up to 2 s apart at 25 pictures a second, so a jump can land
        // well before the clip, and the pictures in between must not show up in the result.
        for (const int64_t in : {10, 1100, 4000, 5900}) {
            SCOPED_TRACE(std::string(name) + " from " + std::to_string(in));
            ZT_Job job = hand_job({source}, clip_graph(in / 1000.0, in / 1000.0 + 1));
            Recorder read_through, jumped;
            ASSERT_EQ(play(job, &read_through), "");
            job.seek[0] = in;
            ASSERT_EQ(play(job, &jumped), "");
            EXPECT_EQ(jumped.stamps, read_through.stamps);
            EXPECT_EQ(jumped.stamps.size(), 25u);
            EXPECT_NEAR(sound_length_ms(jumped.samples), 1000, 1);
            // A mark close to the clip's start or end may be cut, so only 1100 and 5900 are
            // checked. From 1100 the four marks are 1250 to 2000, heard from 150 ms on.
            if (in % kSoundMarkMs >= 100)
                expect_marks(jumped.samples, (in / kSoundMarkMs + 1) * kSoundMarkMs, 4, -in, 40);
        }
    }
    // Without this the test would also pass if the seek point were ignored, since both ways give
    // the same result.
    EXPECT_THAT(log_text(), HasSubstr("Input 0: jumped to 5900 ms"));
}

// AVI stores no presentation times, so with B-pictures the order of the packets is not the order
// of display, and the times have to be worked out after a jump too.
TEST_F(RunnerInputTest, ReorderedPicturesWithoutTimesOfTheirOwnAreInTheirPlace)
{
    const std::pair<const char *, const char *> sources[] = {
        {"a.avi", "libx264"}, {"b.avi", "mpeg4"}, {"a.mpg", "mpeg2video"}};
    for (const auto &[name, vcodec] : sources) {
        const std::string source =
            make_movie(dir / name, {.length = 3000, .vcodec = vcodec, .arguments = "-bf 2 -g 12"});
        // From the start, from just before a keyframe that is decoded ahead of its time, to the
        // end.
        for (const int first : {0, 46, 47, 65}) {
            ZT_Job job = hand_job({source}, clip_pictures(first / 25.0, (first + 10) / 25.0));
            job.seek[0] = first * 40;
            Recorder recorder;
            ASSERT_EQ(play(job, &recorder), "");
            EXPECT_EQ(recorder.stamps, stamp_run(0, first, 10)) << name;
        }
    }
}

// An MP3 frame can need data from the frames before it. A decoder that starts exactly at the clip
// would begin with silence or damaged sound, so reading has to start a little earlier.
TEST_F(RunnerInputTest, CompressedSoundIsWholeFromAKeyframeOn)
{
    const MovieOptions options = {
        .length = 6000, .sound = TestSound::Tone, .acodec = "libmp3lame", .arguments = "-g 50"};
    for (const std::string name : {"a.mov", "a.mkv"}) {
        ZT_Job job = hand_job({make_movie(dir / name, options)}, clip_graph(4, 5));
        // With -g 50 picture 100, at 4000 ms, is where a keyframe falls, so nothing in the
        // pictures themselves calls for an earlier start.
        job.seek[0] = 4000;
        Recorder recorder;
        ASSERT_EQ(play(job, &recorder), "");
        // Slices of 5 ms show even a short dropout, which the level of the whole second would
        // hide.
        for (int ms = 0; ms < 100; ms += 5)
            EXPECT_GT(sound_level(recorder.samples, ms, ms + 5), 0.4) << name << " at " << ms;
    }
}

// The same file is given as two inputs, but the graph uses only the first. Of its 30 s the clip
// needs the second from 20 on, and the unused input must not be read at all.
TEST_F(RunnerInputTest, OnlyWhatAClipNeedsIsRead)
{
    const std::string source =
        make_movie(dir / "long.mkv", {.length = 30000, .sound = TestSound::Tone});
    // The endless second part keeps the job running, so that cancelling logs its counts.
    ZT_Job job = hand_job({source, source},
                          clip_pictures(20, 21, "a") + ";color=s=128x72[b];[a][b]concat[outv]");
    job.seek[0] = 20000;
    Recorder recorder;
    // The sink is full after the clip's 25 pictures and 175 of the colour, so work() returns with
    // the job still waiting.
    recorder.picture_room = 200;
    const ZT_Sink sink = recorder.sink();
    // Calls the runner directly, because play() expects the job to reach its end.
    ASSERT_EQ(runner->play(&job, &sink), 0);
    work();
    runner->cancel();

    std::smatch counts;
    // Read after the cancel, which is what writes the counts.
    const std::string log = log_text();
    ASSERT_TRUE(std::regex_search(log, counts,
                                  std::regex("input 0 \\(ended\\): (\\d+) packets, (\\d+) pict")));
    // The file holds 750 pictures and their sound, so reading it from the start or on to its end
    // would far exceed these limits.
    EXPECT_LT(std::stoi(counts[1]), 150);
    EXPECT_LE(std::stoi(counts[2]), 12 + 25 + 1);
    EXPECT_THAT(log, HasSubstr("input 1 (ended): 0 packets"));
}

TEST_F(RunnerInputTest, AStreamThatStartsLateOrEndsEarlyKeepsItsPlace)
{
    const std::string pictures = shell_word(make_movie(dir / "v.mkv", {.length = 4000}));
    const std::string sound =
        shell_word(make_sound(dir / "a.wav", {.length = 4000, .sound = TestSound::Marks}));

    // The options stand before the second input and apply to the sound alone: 2 s of it, moved to
    // begin at 1 s. The file has pictures for 4 s and sound from 1 to 3 s.
    run_ffmpeg("-i " + pictures + " -t 2 -itsoffset 1 -i " + sound + " -c copy " +
               shell_word(dir / "short-sound.mkv"));
    Recorder first;
    ASSERT_EQ(play(hand_job({dir / "short-sound.mkv"}, clip_graph(0.4, 4)), &first), "");
    EXPECT_EQ(first.stamps, stamp_run(0, 10, 90));
    // The clip begins at 0.4 s, so its sound is silent for 600 ms and the mark at source time 0 is
    // heard there. The last second is filled up as well, which makes 3600 ms in all.
    EXPECT_NEAR(sound_length_ms(first.samples), 3600, 1);
    EXPECT_EQ(sound_level(first.samples, 0, 590), 0);
    EXPECT_NEAR(read_sound_marks(first.samples).at(0).at, 600, 3);

    // The pictures begin at 1 s and only 0 to 9 and 30 to 49 are kept. Passthrough leaves the gap
    // between them open instead of filling it with copies.
    run_ffmpeg("-itsoffset 1 -i " + pictures + " -i " + sound +
               " -vf 'select=lt(n\\,10)+between(n\\,30\\,49)' -vsync passthrough -c:v mjpeg" +
               " -c:a copy " + shell_word(dir / "few-pictures.mkv"));
    std::vector<Stamp> expected;
    // n is 25 less than the position in the file, because of the second before the first picture.
    // Picture 0 stands in for that second, 9 is held through the gap up to 30, and 49 is held to
    // the end.
    for (int n = -25; n < 75; ++n)
        expected.push_back({0, n < 30 ? std::clamp(n, 0, 9) : std::min(n, 49)});
    // The clips begin and end before, between and after the pictures.
    for (const auto &[in, out] : {std::pair{0, 100}, {10, 45}, {45, 90}, {80, 100}}) {
        ZT_Job job = hand_job({dir / "few-pictures.mkv"}, clip_pictures(in / 25.0, out / 25.0));
        job.seek[0] = in * 40;
        Recorder second;
        ASSERT_EQ(play(job, &second), "");
        EXPECT_EQ(second.stamps, std::vector(expected.begin() + in, expected.begin() + out));
    }
}

// After half a second of output the sound comes from 4.1 s while the pictures are still near the
// start. Reading both in one pass would mean keeping several seconds of uncompressed pictures in
// memory.
TEST_F(RunnerInputTest, SoundThatLiesFarFromItsPicturesIsReadApart)
{
    const std::string source = make_movie(dir / "big.mkv", {.width = 640,
                                                            .height = 360,
                                                            .length = 5000,
                                                            .vcodec = "rawvideo",
                                                            .sound = TestSound::Marks,
                                                            .acodec = "pcm_s16le"});
    Recorder recorder;
    ASSERT_EQ(
        play(hand_job({source}, clip_pictures(0, 5) + ";" + clip_sound(0.1, 0.6, "a") + ";" +
                                    clip_sound(4.1, 4.6, "b") + ";[a][b]concat=v=0:a=1[outa]"),
             &recorder),
        "");
    EXPECT_THAT(log_text(), HasSubstr("reading the audio apart"));
    EXPECT_EQ(recorder.stamps, stamp_run(0, 0, 125));
    std::vector<int64_t> heard;
    for (const SoundMark &mark : read_sound_marks(recorder.samples))
        heard.push_back(mark.source);
    // The first part holds the marks of 0.1 to 0.6 s and the second those of 4.1 to 4.6 s, so a
    // part read from the wrong place would show here.
    EXPECT_THAT(heard, testing::ElementsAre(250, 500, 4250, 4500));
}

// Size, pixel format, sample rate and channel count all change halfway through one file, while the
// graph has been set up for the first half.
TEST_F(RunnerInputTest, AChangeOfFormatMidwayIsConverted)
{
    const MovieOptions first = {.id = 1,
                                .width = 640,
                                .height = 360,
                                .length = 1000,
                                .vcodec = "libx264",
                                .sound = TestSound::Tone,
                                .arguments = "-bf 0"};
    const MovieOptions second = {.id = 2,
                                 .length = 1000,
                                 .vcodec = "libx264",
                                 .first_stamp = 1000,
                                 .sound = TestSound::Tone,
                                 .arguments = "-bf 0 -pix_fmt yuv444p -ar 32000 -ac 1"};
    // MPEG-TS files can be joined byte by byte. The second starts its times at 1000 ms, where the
    // first ends, so the times run on.
    write_file(dir / "both.ts", read_file(make_movie(dir / "1.ts", first)) +
                                    read_file(make_movie(dir / "2.ts", second)));

    ZT_Job job = hand_job({dir / "both.ts"}, "[0:v]null[outv];[0:a]anull[outa]", dir / "out.avi");
    ASSERT_EQ(render(job), "");
    std::vector<Stamp> expected = stamp_run(1, 0, 25);
    std::ranges::copy(stamp_run(2, 0, 25), std::back_inserter(expected));
    EXPECT_EQ(decode_stamps(dir / "out.avi"), expected);
    const std::vector<int16_t> samples = decode_samples(dir / "out.avi");
    EXPECT_NEAR(sound_length_ms(samples), 2000, 150);
    // This stretch lies in the second half, so the sound after the change must be audible and not
    // just silence of the right length.
    EXPECT_GT(sound_level(samples, 1500, 1900), 0.2);
}

TEST_F(RunnerInputTest, ThePixelShapeThatOnlyTheContainerGivesIsTheOneUsed)
{
    // With a stream copy, -aspect changes the container and not the coded pictures. A 128x72
    // picture shown at 32:9 has pixels twice as wide as high, so the scaled width is 256.
    run_ffmpeg("-i " + shell_word(make_movie(dir / "a.mkv", {.length = 200})) +
               " -c copy -aspect 32:9 " + shell_word(dir / "wide.mkv"));
    ASSERT_EQ(render(hand_job({dir / "wide.mkv"}, "[0:v]scale=iw*sar:ih,setsar=1[outv]",
                              dir / "out.avi")),
              "");
    EXPECT_EQ(probe_stream(dir / "out.avi", "v", "width"), "256");
}

// A job may fail only if it needs what is gone: after the cut the first second still renders, but
// the whole 6 s do not. With faststart the index of the MOV file lies at its front and survives
// the cut.
TEST_F(RunnerInputTest, AFileThatIsCutOffOrReplacedFailsTheJobsThatNeedTheRest)
{
    for (const std::string name : {"a.mkv", "a.avi", "a.mov", "a.ts"}) {
        SCOPED_TRACE(name);
        const std::string source = make_movie(
            dir / name,
            {.length = 6000, .sound = TestSound::Tone, .arguments = "-movflags faststart"});
        ASSERT_EQ(render(hand_job({source}, clip_graph(0, 6), dir / "out.avi")), "");
        // The file is whole but ends at 6 s, so a clip from 7 s on finds nothing to read.
        EXPECT_THAT(render(hand_job({source}, clip_graph(7, 9), dir / "out.avi")),
                    StartsWith("Can't read " + source));

        std::filesystem::resize_file(source, std::filesystem::file_size(source) / 2);
        EXPECT_EQ(render(hand_job({source}, clip_graph(0, 1), dir / "out.avi")), "");
        // A failed render must leave the earlier output under that name as it was, so its bytes
        // are kept for comparison.
        const std::string earlier = read_file(dir / "out.avi");
        EXPECT_THAT(render(hand_job({source}, clip_graph(0, 6), dir / "out.avi")),
                    StartsWith("Can't read " + source));
        EXPECT_TRUE(read_file(dir / "out.avi") == earlier);
    }
    // This graph has no trim and so needs the file to its end, which the loop above has cut off.
    EXPECT_THAT(render(hand_job({dir / "a.mkv"}, "[0:v]null[outv]", dir / "out.avi")),
                StartsWith("Can't read "));
}

TEST_F(RunnerInputTest, DamagedPicturesAreSkippedWithoutMovingTheRest)
{
    const std::string source = make_movie(dir / "a.mov", {.vcodec = "mjpeg"});
    std::string bytes = read_file(source);
    const std::string frame_start = "\xff\xd8\xff";
    // Overwrites pictures from their start marker up to their end marker. The file keeps its size,
    // so the offsets in its index still point to the right places.
    const auto wipe = [&](int first, int count) {
        size_t at = bytes.find(frame_start);
        // Counts only pictures whose start marker is intact, so a second call passes over those
        // already wiped.
        for (int n = 0; n < first + count; ++n) {
            const size_t end = bytes.find("\xff\xd9", at), next = bytes.find(frame_start, end);
            if (n >= first)
                std::fill(bytes.begin() + at, bytes.begin() + end, 'x');
            at = next;
        }
        write_file(source, bytes);
    };

    wipe(20, 10);
    Recorder recorder;
    ASSERT_EQ(play(hand_job({source}, clip_pictures(1, 2)), &recorder), "");
    ASSERT_EQ(recorder.stamps.size(), 25u);
    // The clip starts at picture 25, and 25 to 29 are damaged. Picture 30 has to stay at position
    // 5 and not move up to the front.
    EXPECT_EQ(recorder.stamps[5], (Stamp{0, 30}));

    // Without a good picture after it, the damage is a missing end.
    wipe(20, 20);
    ZT_Job job = hand_job({source}, clip_pictures(1, 2), dir / "out.avi");
    EXPECT_THAT(render(job), StartsWith("Error decoding"));
    // 1900 ms lies inside the damage, so a jump there must not hide that the end is missing.
    job.seek[0] = 1900;
    EXPECT_THAT(render(job), StartsWith("Error decoding"));
}

TEST_F(RunnerInputTest, PicturesThatTheDecoderHeldBackDoNotHideAMissingEnd)
{
    const std::string source = make_movie(
        dir / "a.mp4", {.length = 6000, .vcodec = "libx264", .arguments = "-movflags faststart"});
    // Like a download that has its full size from the start.
    const auto size = std::filesystem::file_size(source);
    // Growing the file again fills the last third with zeros. Reading then meets no early end of
    // file, and only the decoder can notice that the data is missing.
    std::filesystem::resize_file(source, size * 2 / 3);
    std::filesystem::resize_file(source, size);
    EXPECT_THAT(render(hand_job({source}, clip_pictures(0, 6), dir / "out.avi")),
                StartsWith("Error decoding"));
}

// One AAC packet in twelve is spoilt or left out. If the gaps were closed up, about 325 of the
// 3900 ms would be lost, far more than the tolerances allow.
TEST_F(RunnerInputTest, LostBlocksOfSoundDoNotMoveTheRest)
{
    const std::string sound =
        shell_word(make_sound(dir / "a.wav", {.length = 4000, .sound = TestSound::Marks}));
    const std::tuple<std::string, std::string, double> cases[] = {
        {"damaged.mov", "amount='eq(mod(n\\,12)\\,6)'", 3},
        // Only the time stamps tell of these, and one alone might be merely imprecise.
        {"dropped.mkv", "amount=0:drop='eq(mod(n\\,12)\\,6)'", 50},
    };
    for (const auto &[name, noise, tolerance] : cases) {
        SCOPED_TRACE(name);
        run_ffmpeg("-i " + sound + " -c:a aac -bsf:a \"noise=" + noise + "\" " +
                   shell_word(dir / name));
        Recorder recorder;
        const ZT_Job job = hand_job({dir / name}, "color=d=1[outv];" + clip_sound(0, 3.9));
        ASSERT_EQ(play(job, &recorder), "");
        EXPECT_NEAR(sound_length_ms(recorder.samples), 3900, tolerance);
    }
}

TEST_F(RunnerInputTest, AFileThatIsWrittenOverWhileItIsReadFailsTheJob)
{
    const std::string first = read_file(make_movie(dir / "1.ts", {.id = 1}));
    const std::string second = read_file(make_movie(dir / "2.ts", {.id = 2}));
    const std::string source = dir / "source.ts";
    const ZT_Job job = hand_job({source}, clip_pictures(0, 2), dir / "out.avi");
    // The change comes after submit() and before work() asks for progress, so it hits a job that
    // has already been handed its input.
    const auto render_after = [&](const auto &change) {
        write_file(source, first);
        runner->submit(&job);
        change();
        return work().state;
    };

    // Writes other content into the same file in place, so what has yet to be read no longer
    // belongs to what was submitted.
    EXPECT_EQ(render_after([&] { write_file(source, second); }), ZT_JobState::Failed);
    EXPECT_THAT(runner->result().message.c_str(), StartsWith("Can't read " + source));

    // A recording that goes on, or another file under the name, leaves what is read as it was.
    EXPECT_EQ(render_after([&] { write_file(source, first + second); }), ZT_JobState::Done);
    // A rename puts a new file under the name, while a handle that is already open keeps reading
    // the old one. It comes last because it uses up 2.ts.
    EXPECT_EQ(render_after([&] { std::filesystem::rename(dir / "2.ts", source); }),
              ZT_JobState::Done);
    EXPECT_EQ(decode_stamps(dir / "out.avi"), stamp_run(1, 0, 50));
}

// In these files one stream ends long before the other, or both begin late. A clip from 4 to 6 s
// then meets a stretch without data that is no sign of a cut.
TEST_F(RunnerInputTest, AWholeFileIsNotTakenForACutOne)
{
    const MovieOptions short_sound = {
        .length = 6000, .sound = TestSound::Tone, .arguments = "-af atrim=end=1"};
    const std::string sources[] = {
        make_movie(dir / "a.ts", short_sound),
        make_movie(dir / "a.mkv", short_sound),
        make_movie(dir / "late.mkv",
                   {.length = 6000, .first_stamp = 5000, .sound = TestSound::Tone}),
        make_movie(dir / "long-last-picture.mp4",
                   {.length = 6000,
                    .vcodec = "libx264",
                    .sound = TestSound::Tone,
                    .arguments = "-vf trim=end=1 -bsf:v 'setts=pts=PTS:dts=DTS:"
                                 "duration=if(eq(N\\,24)\\,5/TB\\,DURATION)'"}),
    };
    for (const std::string &source : sources) {
        // One graph takes only the pictures and the other only the sound, so each stream is tried
        // without the other's data to show that the file goes on.
        for (const std::string &graph :
             {clip_pictures(4, 6), "color=d=2[outv];" + clip_sound(4, 6)}) {
            ZT_Job job = hand_job({source}, graph);
            job.seek[0] = 4000;
            Recorder recorder;
            EXPECT_EQ(play(job, &recorder), "") << graph;
            EXPECT_EQ(recorder.stamps.size(), 50u) << source;
            EXPECT_NEAR(sound_length_ms(recorder.samples), job.aout.empty() ? 0 : 2000, 1)
                << source;
        }
    }
}

TEST_F(RunnerInputTest, NeitherALateStartNorALongLastPictureIsAMissingEnd)
{
    // The pictures begin at 2 s and run to 6 s, so the clip's first two seconds have none of their
    // own.
    const std::string late =
        make_movie(dir / "late.wmv", {.length = 4000, .vcodec = "wmv2", .first_stamp = 2000});
    // One picture every 2 s makes three of them. The last begins at 4 s, so nothing is left to
    // read for the final two seconds of the clip.
    const std::string slow = make_movie(
        dir / "slow.flv", {.rate_num = 1, .rate_den = 2, .length = 6000, .vcodec = "flv"});
    for (const std::string &source : {late, slow}) {
        Recorder recorder;
        EXPECT_EQ(play(hand_job({source}, clip_pictures(0, 6)), &recorder), "");
    }
}

TEST_F(RunnerInputTest, OnlyPlainFilesAreOpened)
{
    // The names below are relative, so the files have to be in the working directory for a refusal
    // to be about their kind and not their absence.
    const WorkingDir inside(dir.path());
    make_movie(dir / "a.ts", {.length = 400});
    write_file(dir / "garbage.mp4", std::string(5000, 'x'));
    write_file(dir / "list.txt", "ffconcat version 1.0\nfile pipe\n");
    write_file(dir / "list.m3u8",
               "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n");
    // Opening a named pipe for reading normally blocks until somebody writes to it, so a runner
    // that simply opened it would hang here.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    // a.ts is a good file, so the forms with "concat:" and "file:" and the playlist would open if
    // ffmpeg's protocols and list formats were allowed.
    for (const std::string path : {"missing.mp4", "garbage.mp4", ".", "pipe", "pipe:0",
                                   "concat:a.ts|a.ts", "file:a.ts", "list.txt", "list.m3u8"}) {
        EXPECT_THAT(render(hand_job({path}, "[0:v]null[outv]", "out.mp4")),
                    StartsWith("Can't open " + path + ": "));
    }

    const std::string picture = read_file(make_still(dir / "plain.jpg", {.id = 7}));
    // As a pattern, shot%d.jpg would find this file. Its id is 1 and the plain picture's is 7, so
    // the stamp tells which of them was read.
    make_still(dir / "shot1.jpg", {.id = 1});
    for (const std::string name : {"shot%d.jpg", "http:what?*.jpg"}) {
        write_file(dir / name, picture);
        for (const std::string suffix : {".mkv", ".png"}) {
            // The output name holds the same special characters and must be taken literally too.
            ASSERT_EQ(render(hand_job({name}, "[0:v]null[outv]", name + suffix)), "");
            // The result gets a plain name first, so that decoding it does not depend on how those
            // characters are read.
            std::filesystem::rename(name + suffix, "out" + suffix);
            EXPECT_EQ(decode_stamps(dir / ("out" + suffix)), stamp_run(7, 0, 1));
        }
    }
}

// In the doubled file the times start again from 0 halfway through. Sound that was simply appended
// would come out at about 4000 ms instead of the clip's 2100.
TEST_F(RunnerInputTest, SoundThatGoesBackInTimeDoesNotLengthenItsClip)
{
    const std::string once = read_file(make_movie(dir / "a.mkv", {.sound = TestSound::Tone}));
    write_file(dir / "twice.mkv", once + once);
    Recorder recorder;
    ASSERT_EQ(play(hand_job({dir / "twice.mkv"}, clip_graph(0, 2.1)), &recorder), "");
    EXPECT_NEAR(sound_length_ms(recorder.samples), 2100, 50);
}

} // namespace
