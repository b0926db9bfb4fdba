// A render in windows is one render: its file or its stream is the one that a single job of the
// same edit makes, and it is refused or tagged as that job would be.
#include "engine/rendered_edit.h"

#include <filesystem>

namespace {

const MovieOptions kMarked = {.length = 6000, .sound = TestSound::Marks, .acodec = "pcm_s16le"};
// As small as windows get, so that joins fall everywhere.
constexpr ZT_WindowLimits kTinyWindows = {.crossfades = 1, .clips = 2};

// Each packet's time and length, as ffprobe reads them from the file.
std::string packet_times(const std::string &path, const char *stream)
{
    return run_shell("ffprobe -v quiet -of csv=p=0 -select_streams " + std::string(stream) +
                     ":0 -show_entries packet=pts,duration " + shell_word("file:" + path))
        .output;
}

std::vector<double> times_of(const Rendered &rendered)
{
    std::vector<double> times;
    for (const DecodedPicture &picture : rendered.pictures)
        times.push_back(picture.ms);
    return times;
}

class RunnerWindows : public RenderedEdit {
protected:
    // Five clips that cross-fade for 500 ms each, 13 s in all. Seen from 2500 ms on, most joins
    // between windows fall half-way between two pictures, as 500 ms is 12.5 of them at 25 a second.
    void make_crossfades(const MovieOptions &options)
    {
        const int a = add_movie("a.mov", options), b = add_movie("b.mov", options);
        for (int k = 0; k < 5; k++) {
            add_clip(0, k % 2 ? b : a, 1000, 4000);
            if (k > 0)
                ZT_TimelineSetCrossfade(tl, k, 500, "fade");
        }
    }

    // The stretch as one job, and then as a render in windows.
    std::pair<Rendered, Rendered> render_both_ways(int64_t from, int64_t length)
    {
        EXPECT_EQ(ZT_JobBuildStretch(&job, tl, from, length, &out), ZT_JobError::Ok);
        Rendered whole = to_file ? render_job() : play_job();
        whole_packets = packets();

        ZT_JobSeries series;
        ZT_SeriesOptions options;
        options.limits = kTinyWindows;
        EXPECT_EQ(ZT_JobBuildStretchSeries(&series, tl, from, length, &out, options),
                  ZT_JobError::Ok);
        EXPECT_TRUE(series.rest) << "a render of one job";
        job = series.first;
        rest = std::move(series.rest);
        Rendered windowed = to_file ? render_job() : play_job();
        windowed_packets = packets();
        return {std::move(whole), std::move(windowed)};
    }

    std::pair<std::string, std::string> packets() const
    {
        if (!to_file)
            return {};
        return {packet_times(out.output.c_str(), "v"), packet_times(out.output.c_str(), "a")};
    }

    bool to_file = true;
    std::pair<std::string, std::string> whole_packets, windowed_packets;
};

TEST_F(RunnerWindows, PicturesAndSoundAreThoseOfOneJob)
{
    const struct {
        const char *name;
        int rate; // of the edit and its sources
        const char *output, *vcodec, *acodec;
        bool to_file = true;
        // Packets of PCM follow the frames that the graph happens to give.
        bool framed_sound = true;
    } cases[] = {
        {"joins between pictures", 25, "out.mov", "mjpeg", "pcm_s16le", true, false},
        {"played", 25, "", "", "", false},
        // MPEG-1 has no such rate, so the file is converted to 24000/1001.
        {"MPEG-1 at another rate", 15, "out.mpg", "mpeg1video", "mp2"},
        // Sound that the encoder takes in frames of one size.
        {"AAC", 25, "out.mp4", "mpeg4", "aac"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clear_edit();
        tl->nsources = 0;
        tl->rate_num = c.rate;
        tl->rate_den = 1;
        MovieOptions options = kMarked;
        options.rate_num = c.rate;
        make_crossfades(options);
        out = {dir / c.output, c.vcodec, c.acodec, 0, 0, ZT_JobQuality::Full};
        to_file = c.to_file;

        const auto [whole, windowed] = render_both_ways(2500, 10'500);
        ASSERT_EQ(windowed.pictures.size(), whole.pictures.size());
        EXPECT_EQ(windowed.stamps(), whole.stamps());
        EXPECT_EQ(times_of(windowed), times_of(whole));
        EXPECT_EQ(windowed.samples, whole.samples);
        EXPECT_EQ(windowed_packets.first, whole_packets.first);
        if (c.framed_sound) {
            EXPECT_EQ(windowed_packets.second, whole_packets.second);
        }
    }
}

TEST_F(RunnerWindows, AMissingFileOfALaterWindowIsRefusedAtTheStart)
{
    const int a = add_movie("a.mov", kMarked), b = add_movie("b.mov", kMarked);
    for (int k = 0; k < 6; k++)
        add_clip(0, k < 4 ? a : b, k * 500, k * 500 + 400);
    ZT_JobSeries series;
    ZT_SeriesOptions options;
    options.limits = kTinyWindows;
    ASSERT_EQ(ZT_JobBuildSeries(&series, tl, &out, options), ZT_JobError::Ok);
    ASSERT_TRUE(series.rest);
    for (int i = 0; i < series.first.ninputs; i++)
        ASSERT_NE(series.first.input[i].view(), tl->sources[b].path.view()) << "b is read later";
    ASSERT_EQ(build(), ZT_JobError::Ok);
    std::filesystem::remove(tl->sources[b].path.c_str());

    const auto one_job = ZT_CreateLocalBackend(threads);
    EXPECT_EQ(one_job->submit(&job), -1);
    const auto windowed = ZT_CreateLocalBackend(threads);
    EXPECT_EQ(windowed->submit(&series.first, std::move(series.rest)), -1);
    EXPECT_EQ(windowed->result().state, ZT_JobState::Failed);
    EXPECT_THAT(windowed->result().message.c_str(),
                testing::StartsWith("Can't open " + std::string(tl->sources[b].path.c_str())));
    EXPECT_EQ(windowed->result().message.view(), one_job->result().message.view());
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("a.mov"));
}

TEST_F(RunnerWindows, ALaterWindowsFileIsOpenedOnlyWhenItIsDue)
{
    const int a = add_movie("a.mov", kMarked), b = add_movie("b.mov", kMarked);
    for (int k = 0; k < 6; k++)
        add_clip(0, k < 4 ? a : b, k * 500, k * 500 + 400);
    const std::string later = tl->sources[b].path.c_str();
    write_file(later, "not a movie");
    ZT_JobSeries series;
    ZT_SeriesOptions options;
    options.limits = kTinyWindows;
    ASSERT_EQ(ZT_JobBuildSeries(&series, tl, &out, options), ZT_JobError::Ok);

    const auto backend = ZT_CreateLocalBackend(threads);
    ASSERT_EQ(backend->submit(&series.first, std::move(series.rest)), 0) << "only looked for";
    ZT_JobProgress progress;
    do
        progress = backend->progress();
    while (progress.state == ZT_JobState::Running);
    EXPECT_EQ(progress.state, ZT_JobState::Failed);
    EXPECT_GT(progress.done, 0);
    EXPECT_THAT(backend->result().message.c_str(), testing::StartsWith("Can't open " + later));
    EXPECT_THAT(list_dir(dir.path()), testing::ElementsAre("a.mov", "b.mov"));
}

TEST_F(RunnerWindows, OnlyTheFilesOfItsStretchChooseTheColourMatrix)
{
    const int sd = add_movie("sd.mov", kMarked);
    // Only what a file's pictures name counts, not their size: a single job doesn't guess.
    const int hd = add_movie("hd.mkv", {.width = 1280,
                                        .height = 720,
                                        .length = 1000,
                                        .arguments = "-colorspace bt709 -color_primaries bt709 "
                                                     "-color_trc bt709"});
    const int plain_hd = add_movie("plain hd.mkv", {.width = 1280, .height = 720, .length = 1000});
    for (int k = 0; k < 4; k++) {
        add_clip(0, sd, k * 1000, k * 1000 + 1500);
        if (k > 0)
            ZT_TimelineSetCrossfade(tl, k, 500, "fade");
    }
    out = {dir / "out.mp4", "mpeg4", "aac", 0, 0, ZT_JobQuality::Full};
    const int64_t length = tl->clips[3].start + 1500;
    add_clip(0, hd, 0, 1000);

    const auto [whole, windowed] = render_both_ways(0, length);
    EXPECT_EQ(windowed.stamps(), whole.stamps());
    EXPECT_NE(probe_stream(dir / "out.mp4", "v", "color_space"), "bt709");

    for (const auto &[later, named] : {std::pair{hd, true}, {plain_hd, false}}) {
        SCOPED_TRACE(later);
        tl->clips[4].source = later;
        ASSERT_EQ(build(), ZT_JobError::Ok);
        render_job();
        const std::string matrix = named ? "bt709" : "unknown";
        EXPECT_EQ(probe_stream(dir / "out.mp4", "v", "color_space"), matrix) << "the whole edit";

        // Where only a later window reads it, the probe has told of its pictures.
        ZT_JobSeries series;
        ZT_SeriesOptions options;
        options.limits = kTinyWindows;
        ASSERT_EQ(ZT_JobBuildSeries(&series, tl, &out, options), ZT_JobError::Ok);
        for (int i = 0; i < series.first.ninputs; i++)
            ASSERT_NE(series.first.input[i].view(), tl->sources[later].path.view());
        job = series.first;
        rest = std::move(series.rest);
        render_job();
        EXPECT_EQ(probe_stream(dir / "out.mp4", "v", "color_space"), matrix) << "in windows";
    }
}

} // namespace
