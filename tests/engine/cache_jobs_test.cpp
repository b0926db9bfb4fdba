/*
 * Runs real cache jobs on small generated media and compares what lands in the cache folder with
 * the source. A test makes a file, asks for its proxy, thumbnails and waveform, lets the local
 * backend work through the queue, and reads the results back through the cache or by decoding
 * them. Pictures carry numbers and sound carries marks, so a shift in time shows up as a wrong
 * number. The order matters: a source needs its key before anything is requested for it, and a
 * result can be found only after its job has been finished in the cache.
 */
#include "engine/cache.h"

#include "engine/backend.h"
#include "engine/probe.h"
#include "engine/thumbs.h"
#include "engine/waves.h"
#include "support/media.h"
#include "support/scratch.h"

#include <gmock/gmock.h>

#include <memory>

namespace {

using testing::AllOf;
using testing::Each;
using testing::Ge;
using testing::IsEmpty;
using testing::Le;
using State = ZT_CacheEntryState;

// Sources are made in dir and results go to folder, so a listing of folder shows just what the
// cache and its jobs left there.
class CacheJobs : public testing::Test {
protected:
    CacheJobs()
    {
        ZT_BackendQuiet();
        // 160 is the widest a proxy gets in these tests: a movie 320 wide is halved, one 127 wide
        // keeps its size.
        ZT_CacheInit(cache.get(), folder.path(), 160);
    }

    // Probes the file and asks for everything that can be made of it.
    ZT_Source request(const std::string &path)
    {
        ZT_Source src;
        EXPECT_EQ(ZT_ProbeMedia(path.c_str(), &src), ZT_ProbeResult::Ok);
        // Set after the probe, which is handed the whole struct to fill. The key has to follow
        // before the requests, because a source without one gets no entry.
        src.path = path;
        EXPECT_EQ(ZT_CacheKey(cache.get(), path.c_str(), &src.key), 0);
        ZT_CacheRequest(cache.get(), &src);
        ZT_CacheRequestThumbs(cache.get(), &src);
        ZT_CacheRequestWave(cache.get(), &src);
        return src;
    }

    // Runs one job after another until the cache has none to give. Every job must end in the same
    // expected state, so a single failure among the proxy, strip and waveform fails the test and
    // prints the backend's message.
    void work_off(State expected = State::Ready)
    {
        for (ZT_Job job; ZT_CacheNextJob(cache.get(), &job) >= 0;) {
            runner->submit(&job);
            // The body is empty on purpose: the state is polled until it is no longer Running, and
            // only then is the result read.
            while (runner->progress().state == ZT_JobState::Running) {
            }
            const ZT_JobResult result = runner->result();
            EXPECT_EQ(ZT_CacheFinish(cache.get(), result.state == ZT_JobState::Done), expected)
                << result.message.view();
        }
    }

    ZT_Source make_all(const std::string &path)
    {
        const ZT_Source src = request(path);
        work_off();
        return src;
    }

    std::string proxy_of(const ZT_Source &src) const
    {
        ZT_Path path;
        EXPECT_TRUE(ZT_CacheFind(cache.get(), src.key, ZT_CacheKind::Proxy, &path));
        return path.c_str();
    }

    // The numbers of the source's pictures that the whole strip shows.
    std::vector<int> strip_of(const ZT_Source &src) const
    {
        ZT_Thumbs thumbs;
        ZT_ThumbsInit(&thumbs, kThumbWidth, kThumbHeight);
        std::vector<int> numbers;
        // The first lock misses and notes what is wanted, the load fetches it, and the second lock
        // finds it. The number of frames is known only once the strip is loaded, hence a loop that
        // tests at its end. A strip that can't be loaded ends it with an empty list.
        do {
            const uint8_t *pixels = nullptr;
            const int index = numbers.size();
            ZT_ThumbsLock(&thumbs, src.key, index, &pixels);
            ZT_ThumbsLoad(&thumbs, cache.get());
            if (ZT_ThumbsLock(&thumbs, src.key, index, &pixels) != ZT_LookupResult::Found)
                break;
            numbers.push_back(
                read_stamp(pixels, kThumbWidth, kThumbHeight, kThumbWidth * 4).number);
        } while (std::ssize(numbers) < thumbs.strips[0].frames);
        return numbers;
    }

    std::vector<uint8_t> wave_of(const ZT_Source &src) const
    {
        ZT_Waves waves;
        std::span<const uint8_t> data;
        ZT_WavesLock(&waves, src.key, &data);
        ZT_WavesLoad(&waves, cache.get());
        ZT_WavesLock(&waves, src.key, &data);
        // Copied out, since the span owns nothing and waves ends with this function.
        return {data.begin(), data.end()};
    }

    const ScratchDir dir, folder;
    const std::unique_ptr<ZT_Cache> cache = std::make_unique<ZT_Cache>();
    const std::unique_ptr<ZT_Backend> runner = ZT_CreateLocalBackend();
};

TEST_F(CacheJobs, EachThumbnailShowsTheSourceAtItsTime)
{
    // There is one thumbnail a second, and at 25 pictures a second these are 0, 25, 50 and so on.
    // At 30000/1001 picture 30 comes at 1.001 s, so second 1 still shows 29. A movie of 1040 ms
    // has 26 pictures, and its second thumbnail is the very last one. A late first stamp changes
    // nothing, as time counts from the first picture.
    const struct {
        const char *name;
        MovieOptions options;
        std::vector<int> numbers;
    } kCases[] = {
        {"wide.mp4", {.width = 320, .height = 180, .length = 3500}, {0, 25, 50, 75}},
        {"ntsc.mp4", {.rate_num = 30000, .rate_den = 1001, .length = 2500}, {0, 29, 59}},
        {"anamorphic.mp4", {.width = 96, .length = 1500, .sar = "4/3"}, {0, 25}},
        {"keyframes.avi", {.length = 2000, .vcodec = "mjpeg"}, {0, 25}},
        {"late.ts", {.length = 2500, .first_stamp = 7300}, {0, 25, 50}},
        {"just over.mp4", {.length = 1040}, {0, 25}},
        {"short.mp4", {.length = 200}, {0}},
        {"one picture.mp4", {.length = 40}, {0}},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(strip_of(make_all(make_movie(dir / c.name, c.options))), c.numbers) << c.name;
    EXPECT_EQ(strip_of(make_all(make_still(dir / "still.png"))), std::vector{0});
}

TEST_F(CacheJobs, AWaveformHoldsThePeakOfEveryTwentyMilliseconds)
{
    // Levels go up to 255: 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, with a margin of 2 around
    // the expected number. Two seconds at 20 ms a level make the 100 levels.
    const std::pair<std::string, int> kCases[] = {
        {make_sound(dir / "quarter.wav", {.level = 0.25}), 63},
        {make_sound(dir / "half.flac", {.level = 0.5, .sample_rate = 44100, .channels = 1}), 127},
        {make_movie(dir / "half.mov", {.sound = TestSound::Tone, .acodec = "pcm_s16le"}), 127},
    };
    for (const auto &[path, level] : kCases) {
        const std::vector<uint8_t> wave = wave_of(make_all(path));
        EXPECT_EQ(wave.size(), 100u) << path;
        EXPECT_THAT(wave, Each(AllOf(Ge(level - 2), Le(level + 2)))) << path;
    }

    // 500 ms of silence fill exactly 25 levels, 0 to 24, so the tone has to begin in level 25.
    const std::vector<uint8_t> wave =
        wave_of(make_all(make_sound(dir / "late.wav", {.arguments = "-af adelay=500:all=1"})));
    ASSERT_GT(wave.size(), 25u);
    EXPECT_THAT(std::vector(wave.begin(), wave.begin() + 25), Each(0));
    EXPECT_GT(wave[25], 120);
}

// Picture N comes at that time, in seconds.
MovieOptions variable(const std::string &time)
{
    // Both time bases are in milliseconds and passthrough keeps each picture at its own time. On
    // the grid of a fixed frame rate the uneven times would be rounded away. The expression gives
    // seconds, and dividing by TB turns them into ticks.
    return {.sound = TestSound::Marks,
            .acodec = "pcm_s16le",
            .arguments = "-vsync passthrough -enc_time_base:v 1:1000 -vf " +
                         shell_word("scale=128:72:flags=neighbor,setsar=1,settb=1/1000,setpts='(" +
                                    time + ")/TB'")};
}

// Only the sound whose time t meets the condition is in the file.
MovieOptions with_holes(const std::string &condition)
{
    // aselect drops sound without moving what remains, so the file really has a late start or a
    // gap in its timestamps.
    return {.sound = TestSound::Marks,
            .acodec = "pcm_s16le",
            .arguments = "-af " + shell_word("aselect='" + condition + "'")};
}

TEST_F(CacheJobs, AWaveformKeepsItsSourcesTiming)
{
    std::vector<std::string> paths;
    for (const char *condition : {"between(t,0.2,9)", "not(between(t,0.65,0.9))"}) {
        // Motion JPEG gets no proxy, so its waveform is made from the source itself.
        for (const char *vcodec : {"mpeg4", "mjpeg"}) {
            MovieOptions options = with_holes(condition);
            options.vcodec = vcodec;
            paths.push_back(make_movie(dir / (std::string(vcodec) + condition + ".mkv"), options));
        }
    }
    // Twenty milliseconds of this are no whole number of samples.
    paths.push_back(make_sound(dir / "odd rate.wav",
                               {.length = 30000, .sound = TestSound::Marks, .sample_rate = 11025}));
    paths.push_back(make_sound(dir / "surround.wav", {.sound = TestSound::Marks, .channels = 6}));

    for (const std::string &path : paths) {
        const ZT_Source src = make_all(path);
        const std::vector<uint8_t> wave = wave_of(src);
        // The last whole second at which a complete mark still fits. A late position is checked
        // because errors that add up are largest there.
        const int64_t last_second = (src.length - kSoundMarkMs) / kMsPerSecond;
        const int64_t beep = last_second * kWaveLevelsPerSecond;
        ASSERT_GT(std::ssize(wave), beep) << path;
        // The search starts 80 ms early, so sound that comes too soon is caught as well. If
        // nothing is heard the iterator is the end, which is too far from the beep to pass.
        const auto first_heard = std::find_if(wave.begin() + beep - 4, wave.end(),
                                              [](uint8_t level) { return level > 20; });
        EXPECT_NEAR(first_heard - wave.begin(), beep, 1) << path;
        // At 11025 Hz a level is 220.5 samples. Rounding that down to 220 each time would turn the
        // 1500 levels of 30 s into about 1503, beyond the margin of 1.
        EXPECT_NEAR(std::ssize(wave), src.length * kWaveLevelsPerSecond / kMsPerSecond, 1) << path;
    }
}

TEST_F(CacheJobs, AProxyKeepsItsSourcesTimingAndShape)
{
    // The stored width is what gets limited, and the pixel shape is carried over: 240x180 with 4/3
    // pixels becomes 160x120 and is still shown as 16:9. 333x187 gives a height of 89.8, rounded
    // to 90. The slowing movie goes from 20 to 90 ms a picture after picture 30, the quickening
    // ones from 100 to 17 ms.
    const struct {
        const char *name;
        MovieOptions options;
        const char *width, *height;
    } kCases[] = {
        {"wide.mp4", {.width = 320, .height = 180, .sound = TestSound::Marks}, "160", "90"},
        {"ntsc.mkv", {.rate_num = 30000, .rate_den = 1001, .sound = TestSound::Marks}, "128", "72"},
        {"odd.mp4", {.width = 127, .height = 71}, "127", "71"},
        {"odd and wide.mp4", {.width = 333, .height = 187}, "160", "90"},
        {"anamorphic.mp4", {.width = 240, .height = 180, .sar = "4/3"}, "160", "120"},
        {"slowing.mov", variable("N*0.02+max(N-30,0)*0.07"), "128", "72"},
        {"quickening.mov", variable("N*0.1-max(N-30,0)*0.083"), "128", "72"},
        {"quickening.mkv", variable("N*0.1-max(N-30,0)*0.083"), "128", "72"},
        {"late pictures.mkv", variable("N*0.04+0.3"), "128", "72"},
        {"late sound.mkv", with_holes("between(t,0.2,9)"), "128", "72"},
        {"broken sound.mkv", with_holes("not(between(t,0.65,0.9))"), "128", "72"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string movie = make_movie(dir / c.name, c.options);
        const std::string proxy = proxy_of(make_all(movie));
        EXPECT_EQ(probe_stream(proxy, "v", "codec_name"), "mjpeg");
        EXPECT_EQ(probe_stream(proxy, "v", "width"), c.width);
        EXPECT_EQ(probe_stream(proxy, "v", "height"), c.height);
        EXPECT_EQ(probe_stream(proxy, "v", "display_aspect_ratio"),
                  probe_stream(movie, "v", "display_aspect_ratio"));

        const auto wanted = decode_pictures(movie), got = decode_pictures(proxy);
        // Must stop here on a difference, as the loop uses one index for both lists. A proxy that
        // repeats or drops pictures to reach a steady rate fails at this point.
        ASSERT_EQ(got.size(), wanted.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].stamp(), wanted[i].stamp());
            EXPECT_NEAR(got[i].ms, wanted[i].ms, 1) << "picture " << i;
        }
        if (c.options.sound == TestSound::None)
            continue;
        EXPECT_EQ(probe_stream(proxy, "a", "codec_name"), "pcm_s16le");
        const std::vector<SoundMark> marks = read_sound_marks(decode_samples(proxy));
        // Without a minimum, a proxy with silent sound would pass the loop below unchecked.
        EXPECT_GE(marks.size(), 6u);
        for (const SoundMark &mark : marks)
            EXPECT_NEAR(mark.at, mark.source, 5);
    }
}

TEST_F(CacheJobs, ProxiesAndThumbnailsAreUprightAndProgressive)
{
    const auto expect_upright = [](const DecodedPicture &picture) {
        const std::vector<uint32_t> colors = quarter_colors(picture);
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(similar_color(colors[i], kQuarterColors[i])) << "quarter " << i;
    };
    const auto thumbnail = [&](const ZT_Source &src) {
        ZT_Thumbs thumbs;
        ZT_ThumbsInit(&thumbs, kThumbWidth, kThumbHeight);
        const uint8_t *pixels = nullptr;
        ZT_ThumbsLock(&thumbs, src.key, 0, &pixels);
        ZT_ThumbsLoad(&thumbs, cache.get());
        EXPECT_EQ(ZT_ThumbsLock(&thumbs, src.key, 0, &pixels), ZT_LookupResult::Found);
        // The pixels are copied into the picture, four bytes each, because thumbs ends with the
        // lambda.
        return DecodedPicture{
            kThumbWidth, kThumbHeight, 0, {pixels, pixels + kThumbWidth * kThumbHeight * 4}};
    };

    expect_upright(thumbnail(make_all(make_oriented_photo(dir / "photo.jpg", 6))));
    const ZT_Source movie = make_all(make_turned_movie(dir / "phone.mp4", 90));
    const std::string proxy = proxy_of(movie);
    // Width and height are those of the upright picture, so the turn has been applied to the
    // pixels and isn't left to the player.
    EXPECT_EQ(probe_stream(proxy, "v", "width"), std::to_string(kQuartersWidth));
    EXPECT_EQ(probe_stream(proxy, "v", "height"), std::to_string(kQuartersHeight));
    expect_upright(decode_pictures(proxy).at(0));
    expect_upright(thumbnail(movie));

    const std::vector<DecodedPicture> progressive =
        decode_pictures(proxy_of(make_all(make_striped_movie(dir / "interlaced.mkv", true))));
    // One picture for each frame, not one for each field. If two fields were left woven together,
    // neighbouring rows would differ strongly.
    ASSERT_EQ(progressive.size(), 25u);
    EXPECT_LT(row_contrast(progressive[10]), 40);
}

TEST_F(CacheJobs, AJobThatIsStoppedOrFailsLeavesNothingAndALeftoverIsWrittenOver)
{
    const std::string movie = make_movie(dir / "a.mp4", {.length = 8000, .sound = TestSound::Tone});
    const ZT_Source src = request(movie);
    ZT_Job job;
    ASSERT_GE(ZT_CacheNextJob(cache.get(), &job), 0);
    ASSERT_EQ(runner->submit(&job), 0);
    runner->progress();
    // The runner is stopped before the abort, since a job that is still writing could leave its
    // file behind after the cache has removed it.
    runner->cancel();
    ZT_CacheAbort(cache.get());
    EXPECT_THAT(list_dir(folder.path()), IsEmpty());

    const std::string content = read_file(movie);
    // The queued entries keep the earlier probe and key, so the jobs do start and then fail on the
    // content. The aborted item is back in the queue and fails with the others.
    write_file(movie, "no longer a movie");
    work_off(State::Failed);
    EXPECT_THAT(list_dir(folder.path()), IsEmpty());

    write_file(movie, content);
    // The job still holds the output path of the stopped run, which makes this a leftover under a
    // real part name.
    write_file(job.out.output.c_str(), "from a killed program");
    // Starting anew forgets the failed entries, which would otherwise be refused. The restored
    // content gives the same key as before, so src still finds the proxy: 8 s at 25 pictures a
    // second, 200 in all.
    ZT_CacheInit(cache.get(), folder.path(), 160);
    make_all(movie);
    EXPECT_EQ(decode_stamps(proxy_of(src)), stamp_run(0, 0, 200));
    EXPECT_THAT(list_dir(folder.path()), Each(testing::Not(testing::HasSubstr("-part"))));
}

} // namespace
