// The files that the runner writes: containers, encoders, and care with what is there already.
#include "engine/runner_fixture.h"
#include "support/surroundings.h"

#include <filesystem>

#include <sys/stat.h>

using testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Each test gets its own fixture object, and so its own fresh source, which it may link to, lock
// or try to overwrite without spoiling the next test. The jobs from job_for take the whole source,
// and a test then changes only the fields that it is about.
class RunnerOutputTest : public RunnerTest {
protected:
    // The source lasts 400 ms at 25 pictures a second, which makes 10.
    static constexpr int kPictures = 10;

    ZT_Job job_for(const std::string &name, const char *vcodec = "mpeg4",
                   const char *acodec = "aac") const
    {
        ZT_Job job = hand_job({source}, clip_graph(0, 0.4), dir / name);
        job.out.vcodec = vcodec;
        job.out.acodec = acodec;
        return job;
    }

    // The initializer runs after the base class has set up dir and before the test's body, so the
    // source is there for every job.
    std::string source = make_movie(
        dir / "source.mov", {.length = 400, .sound = TestSound::Tone, .acodec = "pcm_s16le"});
};

// The parameter is the file's suffix without its dot.
class RunnerFileTypeTest : public RunnerOutputTest,
                           public testing::WithParamInterface<std::string> {};

TEST_P(RunnerFileTypeTest, EveryEncoderOnOfferGivesAWholeFileThatPlays)
{
    // Pictures and sound are chosen independently, so each encoder is needed only once.
    const std::pair<const char *, const char *> encoders[] = {{"mpeg4", "aac"},
                                                              {"libx264", "libmp3lame"},
                                                              {"mjpeg", "mp2"},
                                                              {"mpeg4", "flac"},
                                                              {"libx264", "pcm_s16le"}};
    const std::string name = "out." + GetParam();
    // All pairs render to the same name, so from the second pair on the job also replaces a
    // finished file.
    for (const auto &[vcodec, acodec] : encoders) {
        SCOPED_TRACE(std::string(vcodec) + " and " + acodec);
        // Success doesn't mean that the container took the encoder asked for: an mp4 asked for
        // flac gets aac. Here it matters only that the result plays.
        ASSERT_EQ(render(job_for(name, vcodec, acodec)), "");
        // Comparing the stamps themselves finds a picture that is lost, doubled or out of order,
        // which a count of ten could miss.
        EXPECT_EQ(decode_stamps(dir / name), stamp_run(0, 0, kPictures));
        // A GIF has no sound to decode.
        if (GetParam() == "gif")
            continue;
        const std::vector<int16_t> samples = decode_samples(dir / name);
        // Sound encoders work in whole frames, so the length can't be exact: one AAC frame of 1024
        // samples at 48000 Hz is about 21 ms.
        EXPECT_NEAR(sound_length_ms(samples), 400, 60);
        // The level is taken from the middle, away from both ends, where an encoder's padding
        // would lower it.
        EXPECT_NEAR(sound_level(samples, 100, 300), 0.5, 0.1);
    }
}

// The suffix also serves as the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Suffixes, RunnerFileTypeTest,
                         testing::Values("mp4", "mov", "mkv", "avi", "webm", "gif", "mpg", "mpeg",
                                         "m4v"),
                         [](const auto &info) { return info.param; });

TEST_F(RunnerOutputTest, ColoursStayAsTheyAreWhateverTheirMatrixAndRange)
{
    // The same colour is spelled out in the ffmpeg command below, and the two have to change
    // together. Its red, green and blue are 32, 192 and 64, all different, so swapped channels
    // show too.
    constexpr uint32_t kGreen = 0x20C040;
    const auto green = [&](const std::string &name, const std::string &conversion) {
        // The conversion stands after the input and thus applies to the output. The name's suffix
        // lets ffmpeg choose the container and, unless the conversion names one, the encoder.
        run_ffmpeg("-f lavfi -i color=0x20C040:s=64x64,format=rgb24 -frames 1 " + conversion + " " +
                   shell_word(dir / name));
        return dir / name;
    };
    const std::string hd = green(
                          "hd.mkv",
                          "-vf scale=out_color_matrix=bt709,format=yuv420p -colorspace bt709"),
                      full =
                          green("full.mkv",
                                "-vf scale=out_range=pc,format=yuv420p -color_range pc -c:v ffv1"),
                      sd = green("sd.mkv", "-pix_fmt yuv420p"), png = green("a.png", ""),
                      jpeg = green("a.jpg", "");

    // Single inputs show that each kind is read rightly by itself. The mixed lists begin with
    // different kinds, so the result must not depend on which input comes first.
    for (const std::vector<std::string> &inputs :
         {std::vector{hd}, {full}, {png, hd, sd, jpeg, full}, {sd, hd, png}}) {
        std::string graph;
        // Two inputs give "[0:v][1:v]concat=n=2[outv]".
        for (size_t i = 0; i < inputs.size(); ++i)
            graph += "[" + std::to_string(i) + ":v]";
        graph += "concat=n=" + std::to_string(inputs.size()) + "[outv]";
        // The two encoders differ in range: the runner's mjpeg files are full range, so the
        // conversion on the way out is tested as well.
        for (const char *vcodec : {"mpeg4", "mjpeg"}) {
            SCOPED_TRACE(inputs[0] + " as " + vcodec);
            ZT_Job job = hand_job(inputs, graph, dir / "out.mov");
            job.out.vcodec = vcodec;
            ASSERT_EQ(render(job), "");
            const std::vector<DecodedPicture> pictures = decode_pictures(dir / "out.mov");
            EXPECT_EQ(pictures.size(), inputs.size());
            for (const DecodedPicture &picture : pictures) {
                // The shift binds tighter than the mask, so 0, 8 and 16 pick blue, green and red.
                // The margin of 6 covers lossy coding but not a wrong matrix: this green stored as
                // BT.709 and read as BT.601 would come out with a green of about 217 instead of
                // 192.
                for (const int shift : {0, 8, 16})
                    EXPECT_NEAR(picture.rgb(32, 32) >> shift & 0xFF, kGreen >> shift & 0xFF, 6);
            }
        }
    }
}

TEST_F(RunnerOutputTest, TheContainerReplacesOnlyWhatItCannotHold)
{
    // The middle two names are encoders asked for, the last two are codecs found in the file. For
    // a.mp4 only the sound changes, as its pictures fit. For a.unknown both requests are useless,
    // one being an encoder of the wrong kind and the other no encoder at all, and the file becomes
    // a mov with defaults. Empty names, as for a.avi, also give the container's defaults.
    const struct {
        const char *name, *vcodec, *acodec, *format, *video, *audio;
    } cases[] = {
        {"a.mkv", "mjpeg", "flac", "matroska", "mjpeg", "flac"},
        {"a.MOV", "mjpeg", "pcm_s16le", "mov", "mjpeg", "pcm_s16le"},
        {"a.mp4", "mpeg4", "flac", "mov", "mpeg4", "aac"},
        {"a.unknown", "aac", "no_such_encoder", "mov", "h264", "aac"},
        {"a.avi", "", "", "avi", "mpeg4", "mp3"},
        {"a.mpg", "mpeg4", "aac", "mpeg", "mpeg1video", "mp2"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(render(job_for(c.name, c.vcodec, c.acodec)), "") << c.name;
        // ffprobe reports a family of names, such as "mov,mp4,m4a,3gp,3g2,mj2", so a part of it
        // has to do.
        EXPECT_THAT(probe_format(dir / c.name, "format_name"), testing::HasSubstr(c.format));
        EXPECT_EQ(probe_stream(dir / c.name, "v", "codec_name"), c.video) << c.name;
        EXPECT_EQ(probe_stream(dir / c.name, "a", "codec_name"), c.audio) << c.name;
    }
}

TEST_F(RunnerOutputTest, RatesThatAnEncoderRefusesGiveWayToOnesItTakes)
{
    // The counts tell which picture rate was really used over 0.4 s. For f.mpg, 10 a second would
    // give 4 pictures, but MPEG-1 has no rate so low and 10 come out. For g.mpg, 100 a second
    // would give 40, and 24 means 60 a second. For h.gif, 120 would give 48, and 40 means 100 a
    // second, as GIF delays count hundredths of a second. The rate of e.mp4 is a fraction too fine
    // for MPEG-4's time base.
    const struct {
        const char *name, *rate, *acodec;
        int arate, abitrate;
        const char *sample_rate;
        size_t pictures = kPictures;
    } cases[] = {
        {"a.mp4", "25", "aac", 44100, 0, "44100"},
        {"b.mp4", "25", "aac", 44000, 0, "48000"},
        {"c.mkv", "25", "flac", 44100, 0, "44100"},
        {"d.webm", "25", "", 44100, 0, "48000"},
        {"e.mp4", "2500001/100000", "aac", 0, 0, "48000"},
        {"f.mpg", "10", "mp2", 48000, 100, "48000"},
        {"g.mpg", "100", "mp2", 22050, 320, "22050", 24},
        {"h.gif", "120", "", 0, 0, "", 40},
    };
    for (const auto &c : cases) {
        ZT_Job job = job_for(c.name, "mpeg4", c.acodec);
        // This graph replaces the one from job_for, and fps alone sets the rate that the encoder
        // is offered.
        job.filtergraph = std::string("[0:v]fps=") + c.rate + "[outv];[0:a]anull[outa]";
        job.out.arate = c.arate;
        job.out.abitrate = c.abitrate;
        ASSERT_EQ(render(job), "") << c.name;
        // For the GIF the probe finds no sound stream and gives an empty string, although the
        // graph does have an [outa].
        EXPECT_EQ(probe_stream(dir / c.name, "a", "sample_rate"), c.sample_rate) << c.name;
        EXPECT_EQ(decode_stamps(dir / c.name).size(), c.pictures) << c.name;
    }
}

TEST_F(RunnerOutputTest, PicturesInAviStartWithTheSound)
{
    // AVI stores no time with each packet, so a delay from reordered pictures or from the sound
    // encoder's lead-in can't simply be noted in the file.
    for (const char *acodec : {"pcm_s16le", "aac", "libmp3lame"}) {
        ASSERT_EQ(render(job_for("a.avi", "libx264", acodec)), "");
        const std::vector<DecodedPicture> pictures = decode_pictures(dir / "a.avi");
        EXPECT_EQ(pictures.at(0).ms, 0) << acodec;
        // Empty frames put in to fill a gap at the start would raise this count above ten.
        EXPECT_EQ(probe_stream(dir / "a.avi", "v", "nb_frames"), std::to_string(kPictures))
            << acodec;
    }
}

TEST_F(RunnerOutputTest, ABetterQualityMakesALargerFile)
{
    for (const char *vcodec : {"mpeg4", "mjpeg", "libx264"}) {
        // Zero lets the first quality pass with any file that isn't empty. Each later one has to
        // beat the one before by more than 5 percent.
        uintmax_t smaller = 0;
        for (const int quality : {1, 2, 3, 4}) {
            // The noise gives the encoders detail to spend bytes on; on flat pictures the
            // qualities could end up nearly the same size.
            ZT_Job job =
                hand_job({}, "testsrc2=s=160x120:d=0.4,noise=alls=20[outv]", dir / "q.mov");
            job.out.vcodec = vcodec;
            job.out.vquality = static_cast<ZT_VideoQuality>(quality);
            ASSERT_EQ(render(job), "");
            EXPECT_GT(fs::file_size(dir / "q.mov"), smaller * 1.05) << vcodec << " " << quality;
            smaller = fs::file_size(dir / "q.mov");
        }
    }
}

TEST_F(RunnerOutputTest, RawPicturesAreWrittenAsTheGraphMakesThemAndOthersAtTheJobsWidth)
{
    // A row of 86 argb pixels takes 344 bytes, which is no multiple of 16, so padding left at the
    // ends of rows would change the file's size. Scaling to the job's width of 64 would change it
    // too.
    ZT_Job job = hand_job({source}, "[0:v]scale=86:48,format=argb[outv]", dir / "a.rgb");
    job.out.vcodec = "rawvideo";
    job.out.width = 64;
    ASSERT_EQ(render(job), "");
    EXPECT_EQ(fs::file_size(dir / "a.rgb"), kPictures * 86u * 48 * kBytesPerPixel);

    job = job_for("a.mov", "mjpeg");
    job.out.width = 64;
    ASSERT_EQ(render(job), "");
    // Only the width was given, and the height of 36 follows from the picture's shape, 16 to 9.
    const DecodedPicture picture = decode_pictures(dir / "a.mov").at(0);
    EXPECT_EQ(std::pair(picture.width, picture.height), std::pair(64, 36));
    EXPECT_EQ(probe_stream(dir / "a.mov", "v", "color_range"), "pc");
}

TEST_F(RunnerOutputTest, ARunnerHeldToOneThreadStartsNone)
{
    const auto one_thread = ZT_CreateLocalBackend(1);
    // The directory has one entry for each thread of the process. It is counted after the backend
    // is made, so the comparison covers what submitting and working add.
    const size_t before = list_dir("/proc/self/task").size();
    for (const char *name : {"a.mp4", "a.webm"}) {
        // The source has no end, so the job is still running, with its encoder open, when the
        // threads are counted.
        const ZT_Job job = hand_job({}, "testsrc2=s=640x480[outv]", dir / name);
        ASSERT_EQ(one_thread->submit(&job), 0);
        one_thread->progress();
        EXPECT_EQ(list_dir("/proc/self/task").size(), before) << name;
        one_thread->cancel();
    }
}

TEST_F(RunnerOutputTest, ASourceIsNeverOverwrittenUnderAnyName)
{
    // Read before the first render; later on, a damaged source would only be compared with itself.
    const std::string content = read_file(source);
    // The links lead to the same file under names that share nothing with the source's, so
    // comparing paths as text would not find them out.
    fs::create_symlink(source, dir / "soft.mov");
    fs::create_hard_link(source, dir / "hard.mov");
    for (const std::string name : {"source.mov", "./source.mov", "soft.mov", "hard.mov"}) {
        EXPECT_THAT(render(job_for(name)), StartsWith("Can't write " + dir / name));
        EXPECT_EQ(read_file(dir / name), content);
    }
}

TEST_F(RunnerOutputTest, AnOutputThatCannotBeWrittenFailsAndOnlyARegularFileIsRemoved)
{
    fs::create_directory(dir / "folder.mp4");
    // Every write to /dev/full fails as if the disk were full.
    fs::create_symlink("/dev/full", dir / "device.mkv");
    // Opening a pipe for writing normally blocks until somebody reads from it, and nobody does
    // here, so a runner that simply opened it would hang the test.
    ASSERT_EQ(mkfifo((dir / "pipe.mkv").c_str(), 0600), 0);
    write_file(dir / "locked.mp4", "precious");
    fs::permissions(dir / "locked.mp4", fs::perms::owner_read);

    // Root may write to a file whatever its permission bits say, and locked.mp4 would then be no
    // obstacle. The directory itself stays writable, so renaming a new file over the locked one
    // would work; the refusal has to come from the file's own bits.
    const WithoutPrivileges ordinary_user;
    for (const std::string name : {"folder.mp4", "device.mkv", "pipe.mkv", "locked.mp4"}) {
        EXPECT_THAT(render(job_for(name)), StartsWith("Can't ")) << name;
        // The check follows links, so for device.mkv it is the device that has to be there still.
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    EXPECT_EQ(render(job_for("no/a.mp4")),
              "Can't write " + dir / "no/a.mp4" + ": No such file or directory");
}

TEST_F(RunnerOutputTest, ADiskThatFillsUpFailsTheJobEvenOnTheLastByteAndLeavesTheEarlierFile)
{
    // The log is a file in the same directory and grows with each render.
    ZT_LogClose();
    for (const std::string name : {"a.mp4", "a.mkv", "a.avi", "a.gif"}) {
        // The render with room enough gives the size from which the tight ones are worked out.
        ASSERT_EQ(render(job_for(name)), "");
        const std::string earlier = read_file(dir / name);
        const std::vector<std::string> files = list_dir(dir.path());
        // The last room is one byte short, which tests an error that shows up only as the file is
        // finished. It relies on the same job giving a file of the same size each time.
        for (const uintmax_t room : {uintmax_t{10}, earlier.size() / 2, earlier.size() - 1}) {
            // The limit holds until the end of this pass, so the next file's first render has its
            // room again.
            const FullDisk full(room);
            // So little room takes even the note of the file, and the render doesn't start.
            EXPECT_THAT(render(job_for(name)),
                        testing::AllOf(testing::StartsWith("Can't "), testing::HasSubstr(name),
                                       testing::EndsWith(": File too large")));
            // Comparing inside EXPECT_TRUE keeps a failure from printing two whole files.
            EXPECT_TRUE(read_file(dir / name) == earlier);
            // An unfinished file left behind would show up as an additional name.
            EXPECT_EQ(list_dir(dir.path()), files);
        }
    }
}

} // namespace
