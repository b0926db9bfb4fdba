/*
 * Checks that the film strip and the lanes draw what the cache holds, with draw_thumb and
 * draw_wave set as their hooks. A test writes a file under a source's key, draws once so that the
 * hook asks for it, runs the load by hand and draws again. The stores belong to the global App, so
 * the fixture sets them up and clears them around each test.
 */
#include "ui/timeline/callbacks.h"

#include "support/scratch.h"
#include "ui/timeline_rig.h"

namespace {

constexpr Rgb kNoPicture = 0x5f5e5a, kWaveColor = 0x854f0b;

class TimelineCallbacks : public TimelineWidgets {
protected:
    TimelineCallbacks()
    {
        ZT_CacheInit(&App.cache, dir.path(), 0);
        ZT_ThumbsInit(&App.thumbs, kThumbWidth, kThumbHeight);
        App.thumbs.callbacks = App.waves.callbacks = {.lock = [this] { locks++; },
                                                      .unlock = [this] { locks--; },
                                                      .wake = [this] { wakes++; }};
        for (ZT_Source &source : ZT_Sources(tl))
            source.key = ZT_CacheKeyData(source.path);
        film->set_draw_hook(draw_thumb);
        lanes->set_wave_hook(draw_wave);
    }

    ~TimelineCallbacks() override
    {
        // Every lock must have met its unlock by now. The stores are cleared here, while dir and
        // the counters still exist, because their callbacks hold this fixture.
        EXPECT_EQ(locks, 0);
        App.thumbs = {};
        App.waves = {};
        App.cache = {};
    }

    void put_in_cache(int source, ZT_CacheKind kind, std::string_view content)
    {
        ZT_Path path;
        ASSERT_EQ(
            ZT_CachePath(&App.cache, tl->sources[source].key, kind, ZT_CacheFile::Finished, &path),
            0);
        write_file(path.c_str(), content);
    }

    // Red is the picture's number, green the column and blue the row.
    static std::string numbered_strip()
    {
        std::string strip;
        for (char number = 0; number < 6; number++) {
            for (char y = 0; y < kThumbHeight; y++) {
                for (char x = 0; x < kThumbWidth; x++)
                    strip += {'\xff', number, x, y};
            }
        }
        return strip;
    }

    // How far the waveform of the audio track reaches above its middle; -1 when it shows nothing.
    int reach_at(int x)
    {
        const QImage image = content_of(lanes);
        int reach = -1;
        // Starting from -1 makes the middle row itself the first one tested, so a bare line gives
        // 0.
        while (rgb_at(image, x, y_of(2) - reach - 1) == kWaveColor)
            reach++;
        return reach;
    }

    ScratchDir dir;
    int locks = 0, wakes = 0;
};

TEST_F(TimelineCallbacks, ThumbnailsShowOnceTheyAreLoaded)
{
    put_in_cache(kMovie, ZT_CacheKind::Thumbs, numbered_strip());
    ZT_ThumbsSetNone(&App.thumbs, tl->sources[kSilentMovie].key);
    // The first cell has lost its first 12 columns, and shows kMovie at 2320 ms.
    ZT_ViewSetStart(&tb.view, 1'010'000);
    EXPECT_EQ(rgb_at(content_of(film), 20, 17), kNoPicture);
    EXPECT_EQ(rgb_at(content_of(film), 120, 17), Track_SourceRamp(kSilentMovie)[1]);
    EXPECT_EQ(ZT_ThumbsLoad(&App.thumbs, &App.cache), 1);
    // Column 20 plus the 12 lost ones is 32, or 0x20, in picture 2 at row 10.
    EXPECT_EQ(rgb_at(content_of(film), 20, 17), 0x02200au);

    tl->sources[kMovie].is_still = true;
    // Drawing asks again now that the source is a still, which shows picture 0 at this time too.
    content_of(film);
    ZT_ThumbsLoad(&App.thumbs, &App.cache);
    EXPECT_EQ(rgb_at(content_of(film), 20, 17), 0x00200au);

    ZT_ThumbsInit(&App.thumbs, kThumbWidth / 2, kThumbHeight);
    EXPECT_EQ(rgb_at(content_of(film), 120, 17), kNoPicture);
}

TEST_F(TimelineCallbacks, WhatIsMissingIsAskedForOnce)
{
    window->grab();
    EXPECT_EQ(wakes, 2);
    ZT_ThumbsLoad(&App.thumbs, &App.cache);
    ZT_WavesLoad(&App.waves, &App.cache);
    // Neither load found a file, and that has to be remembered or this draw would wake again.
    window->grab();
    EXPECT_EQ(wakes, 2);
}

TEST_F(TimelineCallbacks, WaveformsFollowLevelVolumeAndInPoint)
{
    // A second each of silence, full level and a quarter of it, twice.
    std::string levels;
    for (const int level : {0, 255, 64, 0, 255, 64})
        levels.append(kWaveLevelsPerSecond, static_cast<char>(level));
    put_in_cache(kSound, ZT_CacheKind::Wave, levels);
    ZT_TimelineTrimClip(tl, 3, 500, 6000);
    EXPECT_EQ(reach_at(100), 0) << "a line until it is loaded";
    ZT_WavesLoad(&App.waves, &App.cache);

    // The name is out of the way from column 100 on, and column 530 is in the second batch.
    const int full = row(2, RowType::Audio).height / 2 - 2;
    // A column is 10 ms and the in-point adds 500: column 148 is 1980 ms, still at full level, and
    // 152 is 2020, in the quarter-level second. A quarter of the level is drawn at half the
    // height.
    for (const auto &[x, reach] :
         {std::pair{148, full}, {152, full / 2}, {300, -1}, {530, full / 2}})
        EXPECT_EQ(reach_at(x), reach) << x;
    ZT_ViewSetStart(&tb.view, 1'000'000);
    // One second further on, column 248 is 3980 ms, silent, and 252 is 4020, full.
    EXPECT_EQ(reach_at(248), -1);
    EXPECT_EQ(reach_at(252), full);

    for (const auto &[volume, reach] : {std::pair{4.0, full}, {1e300, full}, {0.0, -1}}) {
        // Column 400 is 5500 ms, at level 64. Four times that just passes 255 and is cut off at
        // full height, as 1e300 must be too.
        tl->clips[3].volume = volume;
        EXPECT_EQ(reach_at(400), reach) << volume;
    }
}

TEST_F(TimelineCallbacks, RefuseASourceThatIsNotThere)
{
    for (const int source : {-1, tl->nsources}) {
        const Box box = {0, 0, kThumbWidth - 1, kThumbHeight - 1};
        EXPECT_FALSE(draw_thumb({.source = source, .picture = box, .clip = box}));
        EXPECT_FALSE(draw_wave({.source = source, .box = box}));
    }
    EXPECT_EQ(wakes, 0);
}

} // namespace
