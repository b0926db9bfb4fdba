/*
 * Tests the in-memory stores of thumbnails and waveforms that sit in front of the cache's files. A
 * lookup of something not yet loaded queues it and may wake the loader, a load call reads what is
 * queued from the cache, and a second lookup then finds it. The fixture plays both sides in turn,
 * so its lock callbacks only check that lock and unlock alternate. The last test needs no fixture
 * and covers how levels become columns.
 */
#include "engine/thumbs.h"
#include "engine/waves.h"

#include "support/scratch.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

namespace {

using testing::ElementsAre;
using Lookup = ZT_LookupResult;

constexpr int kWidth = 3, kHeight = 2;
constexpr size_t kPictureSize = kWidth * kHeight * 4;
// What thumb() gives in place of a picture's number.
constexpr int kNotLoaded = -1, kNone = -2;

class Stores : public testing::Test {
protected:
    Stores()
    {
        ZT_CacheInit(cache.get(), dir.path(), 0);
        ZT_CacheSetThumbSize(cache.get(), kWidth, kHeight);
        thumbs.callbacks = waves.callbacks = {
            .lock = [this] { EXPECT_FALSE(std::exchange(locked, true)); },
            .unlock = [this] { EXPECT_TRUE(std::exchange(locked, false)); },
            .wake = [this] { ++wakes; },
        };
        EXPECT_EQ(ZT_ThumbsInit(&thumbs, kWidth, kHeight), 0);
    }
    ~Stores() override { EXPECT_FALSE(locked); }

    std::string path_of(const ZT_Key &key, ZT_CacheKind kind) const
    {
        ZT_Path path;
        ZT_CachePath(cache.get(), key, kind, ZT_CacheFile::Finished, &path);
        return path.c_str();
    }

    // Every byte of a picture is its number.
    void write_strip(const ZT_Key &key, double frames) const
    {
        // At 24 bytes a picture, 40.5 frames give 972 bytes: pictures 0 to 39 whole and half of
        // number 40.
        std::string strip(static_cast<size_t>(frames * kPictureSize), 0);
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = static_cast<char>(i / kPictureSize);
        write_file(path_of(key, ZT_CacheKind::Thumbs), strip);
    }

    int thumb(const ZT_Key &key, int index)
    {
        const uint8_t *pixels = nullptr;
        const Lookup result = ZT_ThumbsLock(&thumbs, key, index, &pixels);
        EXPECT_EQ(locked, result == Lookup::Found);
        if (result != Lookup::Found)
            return result == Lookup::None ? kNone : kNotLoaded;
        // Read while the lock is held. Equal first and last bytes show that the pixels are of one
        // picture from end to end.
        const int number = pixels[0];
        EXPECT_EQ(pixels[kPictureSize - 1], number);
        ZT_ThumbsUnlock(&thumbs);
        return number;
    }

    int load_thumbs() { return ZT_ThumbsLoad(&thumbs, cache.get()); }

    int loaded_thumb(const ZT_Key &key, int index)
    {
        thumb(key, index);
        load_thumbs();
        return thumb(key, index);
    }

    Lookup wave(const ZT_Key &key)
    {
        std::span<const uint8_t> data;
        const Lookup result = ZT_WavesLock(&waves, key, &data);
        EXPECT_EQ(locked, result == Lookup::Found);
        // Copied before the unlock, so that a test can compare the bytes once the lock is gone.
        levels.assign(data.begin(), data.end());
        if (result == Lookup::Found)
            ZT_WavesUnlock(&waves);
        return result;
    }

    Lookup loaded_wave(const ZT_Key &key)
    {
        wave(key);
        ZT_WavesLoad(&waves, cache.get());
        return wave(key);
    }

    const ScratchDir dir;
    const std::unique_ptr<ZT_Cache> cache = std::make_unique<ZT_Cache>();
    ZT_Thumbs thumbs;
    ZT_Waves waves;
    std::string levels; // of the last waveform looked up
    bool locked = false;
    int wakes = 0;
};

TEST_F(Stores, ThumbnailsAreQueuedOnceAndClampedToTheStrip)
{
    write_strip("a", 40.5);
    for (const int index : {7, 7, -5, 5000})
        EXPECT_EQ(thumb("a", index), kNotLoaded);
    // The repeated 7 counts once, but -5 and 5000 stay requests of their own: neither is clamped
    // until the strip is read.
    EXPECT_EQ(ZT_ThumbsWanted(&thumbs), 3);
    EXPECT_EQ(load_thumbs(), 3);
    EXPECT_EQ(thumb("a", 7), 7);
    EXPECT_EQ(thumb("a", -5), 0);
    EXPECT_EQ(thumb("a", 5000), 39);
    // Three requests gave one wake, as only the first found the queue empty. Index 8 wakes again
    // because the load has emptied it.
    EXPECT_EQ(wakes, 1);

    EXPECT_EQ(loaded_thumb("a", 8), 8);
    EXPECT_EQ(wakes, 2);
}

TEST_F(Stores, TheLongestUnusedThumbnailMakesRoom)
{
    ASSERT_EQ(ZT_ThumbsInit(&thumbs, kWidth, kHeight, 3), 0);
    write_strip("a", 10);
    // Looking up 0 again leaves 1 as the longest unused, so 3 takes its place.
    for (const int index : {0, 1, 2, 0, 3})
        EXPECT_EQ(loaded_thumb("a", index), index);
    EXPECT_THAT((std::vector{thumb("a", 0), thumb("a", 1), thumb("a", 2), thumb("a", 3)}),
                ElementsAre(0, kNotLoaded, 2, 3));
}

TEST_F(Stores, TheWidestFilmStripComesToRest)
{
    constexpr int kCells = 160;
    write_strip("a", 256);
    // Pictures 0 to 159, then 96 to 255, then 10 to 169. The store must hold 160 at once, or each
    // drawing would push out cells that the next one asks for again, and no load would return 0.
    for (const int first : {0, 96, 10}) {
        int drawings = 0;
        do {
            ASSERT_LT(drawings++, 10);
            for (int i = first; i < first + kCells; ++i)
                thumb("a", i);
        } while (load_thumbs() > 0);
        for (int i = first; i < first + kCells; ++i)
            ASSERT_EQ(thumb("a", i), i);
    }
}

TEST_F(Stores, AStripThatShrinksOrGoesStopsBeingAskedFor)
{
    write_strip("a", 40);
    EXPECT_EQ(loaded_thumb("a", 0), 0);
    write_strip("a", 20);
    // The load goes by the file as it is now, so 30 is clamped to the last of 20 pictures.
    EXPECT_EQ(loaded_thumb("a", 30), 19);

    std::filesystem::remove(path_of("a", ZT_CacheKind::Thumbs));
    write_strip("short", 0.9);
    for (const char *key : {"a", "short", "never made"}) {
        // None of these has a whole picture to load; "short" has 21 bytes of the 24. The lookup
        // after the load must not queue the key again, or every redraw would ask for it.
        EXPECT_EQ(loaded_thumb(key, 5), kNotLoaded) << key;
        EXPECT_EQ(ZT_ThumbsWanted(&thumbs), 0) << key;
        write_strip(key, 10);
        ZT_ThumbsReset(&thumbs, key);
        EXPECT_EQ(thumb(key, 0), kNotLoaded) << key;
        EXPECT_EQ(loaded_thumb(key, 5), 5) << key;
    }
}

TEST_F(Stores, SomeKeysGetNothing)
{
    write_strip("a", 1);
    write_file(path_of("a", ZT_CacheKind::Wave), "levels");
    // Both are queued before they are set to none, so a later load must not bring them back.
    thumb("a", 0);
    wave("a");
    ZT_ThumbsSetNone(&thumbs, "a");
    ZT_WavesSetNone(&waves, "a");
    for (const char *key : {"a", ""}) {
        EXPECT_EQ(loaded_thumb(key, 0), kNone);
        EXPECT_EQ(loaded_wave(key), Lookup::None);
    }

    for (int i = 1; i <= kMaxStoreKeys; ++i) {
        // "a" already has a place in both stores, so the last of these keys finds no room.
        const bool fits = i < kMaxStoreKeys;
        EXPECT_EQ(thumb(std::to_string(i), 0), fits ? kNotLoaded : kNone);
        EXPECT_EQ(wave(std::to_string(i)), fits ? Lookup::NotLoaded : Lookup::None);
    }

    // Freeing forgets the none mark too, so the file is read after all.
    ZT_WavesFree(&waves);
    EXPECT_EQ(loaded_wave("a"), Lookup::Found);
    EXPECT_EQ(ZT_ThumbsInit(&thumbs, 0, kHeight), -1);
    // Key "1" had a place before; after the failed init it gets nothing.
    EXPECT_EQ(loaded_thumb("1", 0), kNone);
}

TEST_F(Stores, AWaveformIsLookedForOnceUntilItIsReset)
{
    write_file(path_of("a", ZT_CacheKind::Wave), "");
    EXPECT_EQ(wave("a"), Lookup::NotLoaded);
    // The load finds no levels, and the lookup after it doesn't queue the key again, so the wakes
    // stay at 1.
    EXPECT_EQ(loaded_wave("a"), Lookup::NotLoaded);
    EXPECT_EQ(ZT_WavesWanted(&waves), 0);
    EXPECT_EQ(wakes, 1);

    for (const char *content : {"first", "second"}) {
        write_file(path_of("a", ZT_CacheKind::Wave), content);
        ZT_WavesReset(&waves, "a");
        EXPECT_EQ(loaded_wave("a"), Lookup::Found);
        EXPECT_EQ(levels, content);
    }
}

TEST_F(Stores, NoWaveformIsAddedOnceEightMebibytesAreHeld)
{
    // One byte short of the limit, so "a" still gets in. That makes 8,388,608 bytes, which shuts
    // out "b".
    write_file(path_of("long", ZT_CacheKind::Wave), std::string((8 << 20) - 1, 'x'));
    write_file(path_of("a", ZT_CacheKind::Wave), "x");
    write_file(path_of("b", ZT_CacheKind::Wave), "x");
    EXPECT_EQ(loaded_wave("long"), Lookup::Found);
    EXPECT_EQ(loaded_wave("a"), Lookup::Found);
    EXPECT_EQ(loaded_wave("b"), Lookup::None);

    ZT_WavesSetNone(&waves, "long");
    // The none mark of "b" outlasts the room made by dropping "long", hence the reset.
    ZT_WavesReset(&waves, "b");
    EXPECT_EQ(loaded_wave("b"), Lookup::Found);
}

TEST(WaveColumns, TakeThePeakOfTheLevelsTheyOverlap)
{
    const uint8_t kLevels[] = {10, 200, 30, 40, 5};
    // A level covers 20 ms. In the second case the columns start at -70, -30, 10, 50, 90 and 130
    // ms, and the one from 10 to 50 overlaps levels 0 to 2 and takes 200. The width of 0 in the
    // last case acts as one microsecond, so its second column starts at 20000 and takes level 1.
    const struct {
        int64_t start_us, col_us;
        std::vector<uint8_t> expected;
    } kCases[] = {
        {0, 20000, {10, 200, 30, 40, 5, 0}},
        {-70000, 40000, {0, 10, 200, 40, 5, 0}},
        {-20000, 20000, {0, 10}},
        {15000, 5000, {10, 200}},
        {19999, 0, {10, 200}},
    };
    for (const auto &c : kCases) {
        // The 99 shows up a column left unwritten; those outside the levels must be set to 0.
        std::vector<uint8_t> columns(c.expected.size(), 99);
        ZT_WaveColumns(kLevels, c.start_us, c.col_us, columns);
        EXPECT_EQ(columns, c.expected) << c.start_us;
    }
}

} // namespace
