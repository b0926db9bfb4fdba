/*
 * Checks the cache's bookkeeping without running a backend: keys made from file content, file
 * names, the queue of entries and the clearing of old files. Tests play the backend's part by
 * writing to the output path of a job and then finishing or aborting it. An entry goes from Queued
 * to Building to Ready or Failed, and its file gets the final name only on success. Keys can be
 * had at once or in slices of work, and they are remembered in the cache folder. Much of this
 * rests on file times, which is why some tests sleep before they ask for a key.
 */
#include "engine/cache.h"

#include "support/media.h"
#include "support/scratch.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using Kind = ZT_CacheKind;
using State = ZT_CacheEntryState;

// Stored caches are named by these numbers.
TEST(Fingerprint, IsTheSameForAFileAndItsContentAndNeverChanges)
{
    // A changed value here means that every stored cache loses its names. The sizes include the
    // empty file and both sides of 32 bytes.
    const std::pair<size_t, const char *> kKnown[] = {
        {0, "40121847c91caa75"},       {1, "3bcf8d78a94ee843"},  {31, "089762052566fd51"},
        {32, "057634a120983f58"},      {33, "56ea1f2113197fe6"}, {100000, "518ee554227a6eb7"},
        {1000001, "5947b6704130ad59"},
    };
    const ScratchDir dir;
    const auto cache = std::make_unique<ZT_Cache>();
    for (const auto &[size, expected] : kKnown) {
        std::string content(size, 0);
        // The second term shifts the pattern so that it doesn't simply repeat every 256 bytes:
        // byte 251 is 1757 + 1, which is 222 after the cast, where the first term alone would give
        // 221.
        for (size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>(i * 7 + i / 251);
        // The same path and the same cache serve all sizes, so a key remembered for the previous
        // content must not be given out again.
        write_file(dir / "file", content);
        ZT_Key key;
        EXPECT_EQ(ZT_CacheKey(cache.get(), (dir / "file").c_str(), &key), 0);
        EXPECT_EQ(key.view(), expected) << size;
        EXPECT_EQ(ZT_CacheKeyData(content).view(), expected) << size;
        // However it is cut into pieces.
        ZT_Hasher pieces(size);
        const auto bytes = std::as_bytes(std::span(content));
        // 33 bytes go in as four pieces of 7 and one of 5. For size 0 nothing is added at all, and
        // the key must still be right.
        for (size_t at = 0; at < size; at += 7) {
            const auto piece = bytes.subspan(at, std::min<size_t>(7, size - at));
            pieces.add({reinterpret_cast<const uint8_t *>(piece.data()), piece.size()});
        }
        EXPECT_EQ(pieces.key().view(), expected) << size;
    }
}

TEST(Fingerprint, IsReadInSlicesAndAFileThatChangesMeanwhileIsReadAgain)
{
    const ScratchDir dir;
    const auto cache = std::make_unique<ZT_Cache>();
    const std::string path = dir / "film.mov";
    constexpr size_t kChunk = 4096;
    std::string content(100'000, 'a');
    write_file(path, content);
    // Filled beforehand to show that a pending answer clears the key, so a caller can't go on with
    // an old one.
    ZT_Key key = "stale";
    ASSERT_EQ(ZT_CacheFindKey(cache.get(), path.c_str(), &key), ZT_KeyState::Pending);
    EXPECT_TRUE(key.empty());
    // Asking again while the work is pending must not queue the file twice.
    ASSERT_EQ(ZT_CacheFindKey(cache.get(), path.c_str(), &key), ZT_KeyState::Pending);
    EXPECT_EQ(cache->key_work.size(), 1u);

    // Without a budget, each slice reads one chunk.
    const auto slices_until_done = [&](const std::function<void(int)> &between) {
        std::optional<ZT_KeyDone> done;
        int slices = 0;
        while (!done) {
            between(slices++);
            done = ZT_CacheWorkOnKeys(cache.get(), 0, kChunk);
        }
        return std::pair(slices, *done);
    };
    const auto [slices, done] = slices_until_done([](int) {});
    // Rounded up: 100,000 bytes in chunks of 4096 are 24 full ones and a rest, so 25 slices.
    EXPECT_EQ(slices, static_cast<int>((content.size() + kChunk - 1) / kChunk));
    EXPECT_EQ(done.path.view(), path);
    EXPECT_EQ(done.key, ZT_CacheKeyData(content));
    EXPECT_FALSE(done.changed);
    EXPECT_FALSE(ZT_CacheKeysPending(cache.get()));
    ASSERT_EQ(ZT_CacheFindKey(cache.get(), path.c_str(), &key), ZT_KeyState::Known);
    EXPECT_EQ(key, done.key);

    content[50'000] = 'b';
    write_file(path, content);
    ASSERT_EQ(ZT_CacheFindKey(cache.get(), path.c_str(), &key), ZT_KeyState::Pending);
    const auto [more_slices, again] = slices_until_done([&](int slice) {
        // Three slices have been read by now, and the byte that changes lies in a part not reached
        // yet. Reading on without a check would give a key that mixes two states of the file.
        if (slice == 3) {
            content[99'999] = 'c';
            write_file(path, content);
        }
    });
    // The three slices already read are lost and all 25 follow again, 28 in total. The slice that
    // notices the change also reads the first chunk of the new state.
    EXPECT_EQ(more_slices, slices + 3) << "the change is noticed at the next slice";
    EXPECT_EQ(again.key, ZT_CacheKeyData(content));
    EXPECT_TRUE(again.changed) << "it was asked for an earlier state";
}

TEST(Fingerprint, ChangesWithAnyByteAndGoesWithTheContentWherever)
{
    const ScratchDir dir, folder;
    std::string content(3'000'000, 'a');
    write_file(dir / "film.wav", content);
    // Its times are set back, as by a program that keeps them.
    const auto written = fs::last_write_time(dir / "film.wav");
    // Long enough for the times to tell one state of the file from the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const auto cache = std::make_unique<ZT_Cache>();
    ZT_CacheInit(cache.get(), folder.path(), 0);
    ZT_Key first;
    ASSERT_EQ(ZT_CacheKey(cache.get(), (dir / "film.wav").c_str(), &first), 0);
    // The key was written down for later starts, which happens here because the file had been left
    // alone for a while.
    EXPECT_THAT(list_dir(folder.path()), ElementsAre("fingerprints"));

    content[1'000'000] = 'b';
    write_file(dir / "film.wav", content);
    // Size and modification time are now as they were at the first key. What still differs is the
    // status change time, which a program can't set back this way.
    fs::last_write_time(dir / "film.wav", written);
    // Also for an editor that starts again and reads what the folder keeps.
    for (const bool again : {false, true}) {
        // The first round asks the cache that remembers the old key in memory, the second a new
        // one that has read the folder's list.
        const auto other = std::make_unique<ZT_Cache>();
        ZT_CacheInit(other.get(), folder.path(), 0);
        ZT_Cache *used = again ? other.get() : cache.get();
        ZT_Key changed, moved;
        ASSERT_EQ(ZT_CacheKey(used, (dir / "film.wav").c_str(), &changed), 0);
        EXPECT_NE(changed, first);

        // The second round finds this directory there already, which is no error, and overwrites
        // the copy for the same reason. The copy has another path and inode, so its equal key can
        // come only from the content.
        fs::create_directory(dir / "elsewhere");
        fs::copy_file(dir / "film.wav", dir / "elsewhere/renamed.wav",
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(ZT_CacheKey(used, (dir / "elsewhere/renamed.wav").c_str(), &moved), 0);
        EXPECT_EQ(moved, changed);
    }

    // What the folder kept without saying that it comes from this hash, as an earlier one's did, is
    // not believed.
    struct stat status;
    ASSERT_EQ(stat((dir / "film.wav").c_str(), &status), 0);
    // The line holds device, inode, size, both times in nanoseconds and a key. 2 s and 5 ns would
    // be written as 2000000005. Everything but the key matches the file as it is now, so the
    // missing header is the one reason to reject the line.
    write_file(folder / "fingerprints",
               std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
                   std::to_string(status.st_size) + " " +
                   std::to_string(status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec) +
                   " " +
                   std::to_string(status.st_ctim.tv_sec * 1'000'000'000 + status.st_ctim.tv_nsec) +
                   " 0123456789abcdef\n");
    const auto later = std::make_unique<ZT_Cache>();
    ZT_CacheInit(later.get(), folder.path(), 0);
    ZT_Key key;
    ASSERT_EQ(ZT_CacheKey(later.get(), (dir / "film.wav").c_str(), &key), 0);
    EXPECT_EQ(key, ZT_CacheKeyData(content));
}

TEST(Fingerprint, IsEmptyForWhatIsNotAReadableFile)
{
    const ScratchDir dir;
    const auto cache = std::make_unique<ZT_Cache>();
    // Opening a pipe for reading waits for a writer. It has to be recognised before it is opened,
    // or the test would hang here.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const std::string &path : {dir / "gone", dir / "pipe", dir.path()}) {
        ZT_Key key = "stale";
        EXPECT_EQ(ZT_CacheKey(cache.get(), path.c_str(), &key), -1) << path;
        EXPECT_TRUE(key.empty());
        key = "stale";
        // These are refused at once, without queueing any work.
        EXPECT_EQ(ZT_CacheFindKey(cache.get(), path.c_str(), &key), ZT_KeyState::Failed) << path;
        EXPECT_TRUE(key.empty());
    }

    // One that can't be opened is found out by the work, and not read again until it changes.
    write_file(dir / "locked", "x");
    fs::permissions(dir / "locked", fs::perms::none);
    // Root may read a file whatever its permissions say, so the privileges are given up until the
    // end of the test. Being declared after dir, this is undone before the directory is removed.
    const WithoutPrivileges ordinary_user;
    ZT_Key key;
    // Looking at the file's status still works without read permission, so the first answer is
    // Pending and the failure comes with the attempt to open it.
    ASSERT_EQ(ZT_CacheFindKey(cache.get(), (dir / "locked").c_str(), &key), ZT_KeyState::Pending);
    const std::optional<ZT_KeyDone> done = ZT_CacheWorkOnKeys(cache.get());
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->key.empty());
    // The failure is remembered for this state of the file. Otherwise each question would queue
    // the same useless work again.
    EXPECT_EQ(ZT_CacheFindKey(cache.get(), (dir / "locked").c_str(), &key), ZT_KeyState::Failed);
    EXPECT_FALSE(ZT_CacheKeysPending(cache.get()));
}

TEST(ThumbNumbering, StepsInWholeSecondsAndPicksTheNearest)
{
    // Lengths and steps are in milliseconds. The step is the smallest number of whole seconds that
    // keeps a strip to 1200 pictures: 1,200,000 ms fit with one second, a single millisecond more
    // needs two, and ten hours need 30. Unknown or negative lengths get one second.
    const std::pair<int64_t, int64_t> kSteps[] = {{-1, 1000},      {0, 1000},
                                                  {1200000, 1000}, {1200001, 2000},
                                                  {3600000, 3000}, {36000000, 30000}};
    for (const auto &[length, step] : kSteps)
        EXPECT_EQ(ZT_ThumbStep(length), step) << length;
    // The step is in milliseconds but the time in microseconds. 1.499999 s is nearer to picture 1,
    // and 1.5 s is rounded up to 2. Times before the start give picture 0, and a step of 0 counts
    // as one second. The length isn't passed, so the index isn't limited to the strip's end.
    EXPECT_EQ(ZT_ThumbIndex(1000, 1499999), 1);
    EXPECT_EQ(ZT_ThumbIndex(1000, 1500000), 2);
    EXPECT_EQ(ZT_ThumbIndex(1000, -9000000), 0);
    EXPECT_EQ(ZT_ThumbIndex(0, 3000000), 3);
    EXPECT_EQ(ZT_ThumbIndex(30000, 36000000000), 1200);
}

// Each test gets an empty folder and a cache with the default proxy width. The film is a
// description only: no file needs to exist at its path, as the requests go by the fields and the
// key.
class Cache : public testing::Test {
protected:
    Cache() { ZT_CacheInit(cache, dir.path(), 0); }

    static ZT_Source source(int number = 0)
    {
        ZT_Source src;
        src.path = "/films/a b.mp4";
        src.length = 61500;
        src.has_video = src.has_audio = true;
        src.width = 1920;
        src.height = 1080;
        // A key is 16 hexadecimal digits, so 0xabc becomes 0000000000000abc. Different numbers
        // give sources that the cache can't confuse.
        snprintf(src.key.buffer().data(), src.key.buffer().size(), "%016x", number);
        return src;
    }

    std::string path_of(const ZT_Source &src, Kind kind,
                        ZT_CacheFile file = ZT_CacheFile::Finished) const
    {
        ZT_Path path;
        EXPECT_EQ(ZT_CachePath(cache, src.key, kind, file, &path), 0);
        return path.c_str();
    }

    const ScratchDir dir;
    const std::unique_ptr<ZT_Cache> owner = std::make_unique<ZT_Cache>();
    // A plain pointer to what owner holds. It has to be declared after owner, since members are
    // initialised in that order.
    ZT_Cache *const cache = owner.get();
    ZT_Job job;
    const ZT_Source film = source(0xabc);
};

TEST_F(Cache, NamesItsFilesByKeyAndRecipe)
{
    const std::string stem = dir / "0000000000000abc.";
    EXPECT_EQ(path_of(film, Kind::Proxy), stem + "proxy2-320.mov");
    EXPECT_EQ(path_of(film, Kind::Piece), stem + "render1-320.mov");
    EXPECT_EQ(path_of(film, Kind::Thumbs), stem + "thumbs2-86x48.rgb");
    EXPECT_EQ(path_of(film, Kind::Wave), stem + "wave1-50.yuv");
    EXPECT_EQ(path_of(film, Kind::Wave, ZT_CacheFile::Part), stem + "wave1-50-part.yuv");

    // The width asked for is brought to one of the supported ones: 0 gives 320, 101 gives 160 and
    // 641 gives 640. Rendered pieces stay at 320 whatever the proxies use.
    ZT_CacheInit(cache, dir.path(), 101);
    EXPECT_EQ(path_of(film, Kind::Proxy), stem + "proxy2-160.mov");
    ZT_CacheInit(cache, dir.path(), 641);
    EXPECT_EQ(path_of(film, Kind::Proxy), stem + "proxy2-640.mov");
    EXPECT_EQ(path_of(film, Kind::Piece), stem + "render1-320.mov");
    ZT_CacheSetThumbSize(cache, 40, 30);
    // A size with a zero in it is ignored as a whole, so 40x30 stays in force and the 99 isn't
    // taken over.
    ZT_CacheSetThumbSize(cache, 0, 99);
    EXPECT_EQ(path_of(film, Kind::Thumbs), stem + "thumbs2-40x30.rgb");
}

TEST_F(Cache, WantsAProxyOnlyWhereItHelps)
{
    // Sources made of keyframes only are quick to seek in, so they need a proxy only when wider
    // than 1024 pixels or of unknown width. A strip needs pictures and a waveform needs sound,
    // whether or not there is a proxy.
    const struct {
        const char *what;
        void (*change)(ZT_Source &);
        State proxy, thumbs, wave;
    } kCases[] = {
        {"a film", [](ZT_Source &) {}, State::Queued, State::Queued, State::Queued},
        {"no key", [](ZT_Source &s) { s.key = {}; }, State::Absent, State::Absent, State::Absent},
        {"sound", [](ZT_Source &s) { s.has_video = false; }, State::Absent, State::Absent,
         State::Queued},
        {"a still", [](ZT_Source &s) { s.is_still = true, s.has_audio = false; }, State::Absent,
         State::Queued, State::Absent},
        {"wide keyframes", [](ZT_Source &s) { s.intra_only = true, s.width = 1025; }, State::Queued,
         State::Queued, State::Queued},
        {"narrow keyframes", [](ZT_Source &s) { s.intra_only = true, s.width = 1024; },
         State::Absent, State::Queued, State::Queued},
        {"keyframes of unknown width", [](ZT_Source &s) { s.intra_only = true, s.width = 0; },
         State::Queued, State::Queued, State::Queued},
    };
    for (const auto &c : kCases) {
        // All cases but one share the film's key, so without a new start the entries of the case
        // before would answer these requests.
        ZT_CacheInit(cache, dir.path(), 0);
        ZT_Source src = film;
        c.change(src);
        EXPECT_EQ(ZT_CacheRequest(cache, &src), c.proxy) << c.what;
        EXPECT_EQ(ZT_CacheRequestThumbs(cache, &src), c.thumbs) << c.what;
        EXPECT_EQ(ZT_CacheRequestWave(cache, &src), c.wave) << c.what;
    }
    ZT_CacheInit(cache, "", 0);
    EXPECT_EQ(ZT_CacheRequest(cache, &film), State::Absent);
}

TEST_F(Cache, FinishingNamesTheFileAndRecordsItsSource)
{
    // With no job under way there is nothing to finish, and the call changes nothing.
    EXPECT_EQ(ZT_CacheFinish(cache, true), State::Absent);
    ZT_CacheRequestWave(cache, &film);
    // The second request finds the first one's entry, which is why a single item is pending.
    EXPECT_EQ(ZT_CacheRequestWave(cache, &film), State::Queued);
    EXPECT_EQ(ZT_CachePending(cache), 1);
    ASSERT_EQ(ZT_CacheNextJob(cache, &job), 0);
    // Stands in for the backend, which would write to this part file.
    write_file(job.out.output.c_str(), "levels");
    EXPECT_EQ(ZT_CacheState(cache, film.key, Kind::Wave), State::Building);

    EXPECT_EQ(ZT_CacheFinish(cache, true), State::Ready);
    EXPECT_EQ(ZT_CachePending(cache), 0);
    EXPECT_THAT(list_dir(dir.path()),
                ElementsAre("0000000000000abc.info", "0000000000000abc.wave1-50.yuv"));
    // The path stands unquoted to the end of its line, so the space in it does no harm. The last
    // line names the recipe that was made, without the file's extension.
    EXPECT_EQ(read_file(dir / "0000000000000abc.info"),
              "ZELTOVAR-CACHE 1\nSOURCE /films/a b.mp4\nLENGTH 61500\nSIZE 1920 1080\n"
              "MADE wave1-50\n");
    EXPECT_EQ(ZT_CacheRequestWave(cache, &film), State::Ready);

    fs::remove(path_of(film, Kind::Wave));
    // A Ready entry is checked against the disk, so a file deleted from outside is noticed. The
    // next request queues the same entry again instead of adding a second one.
    EXPECT_EQ(ZT_CacheState(cache, film.key, Kind::Wave), State::Absent);
    EXPECT_EQ(ZT_CacheRequestWave(cache, &film), State::Queued);
    EXPECT_EQ(cache->count, 1);

    // Another copy of the program was quicker.
    write_file(path_of(film, Kind::Wave), "levels");
    // The finished file is found before a job is handed out, so the entry is settled without any
    // work.
    EXPECT_EQ(ZT_CacheNextJob(cache, &job), -1);
    EXPECT_EQ(ZT_CachePending(cache), 0);
}

TEST_F(Cache, TwoEditorsThatMakeTheSameItemLeaveEachOthersFileAlone)
{
    const auto other = std::make_unique<ZT_Cache>();
    ZT_CacheInit(other.get(), dir.path(), 0);
    // Leaves the part file of the given editor behind in mid-work. All starts share the fixture's
    // job, so job.out afterwards names the file of the latest one.
    const auto start = [&](ZT_Cache *editor, const char *content) {
        ZT_CacheRequestWave(editor, &film);
        ASSERT_EQ(ZT_CacheNextJob(editor, &job), 0);
        write_file(job.out.output.c_str(), content);
    };
    // Both editors are now at work on one item. Were their part files the same, the second content
    // would overwrite the first, and the abort would delete what the other editor still needs.
    start(cache, "whole");
    start(other.get(), "half");
    ZT_CacheAbort(other.get());
    start(other.get(), "half");

    EXPECT_EQ(ZT_CacheFinish(cache, true), State::Ready);
    EXPECT_EQ(read_file(path_of(film, Kind::Wave)), "whole");
    // Finding the item already made by the other editor is a success too. The waveform and its
    // info file are all that remains, with no part file of either.
    EXPECT_EQ(ZT_CacheFinish(other.get(), true), State::Ready);
    EXPECT_THAT(list_dir(dir.path()), testing::SizeIs(2));
}

TEST_F(Cache, AnItemThatIsAbortedOrFailsLeavesNoFile)
{
    ZT_CacheRequestWave(cache, &film);
    ASSERT_EQ(ZT_CacheNextJob(cache, &job), 0);
    write_file(job.out.output.c_str(), "half");
    ZT_CacheAbort(cache);
    EXPECT_THAT(list_dir(dir.path()), IsEmpty());

    // An aborted item returns to the queue by itself: no new request is needed to get its job
    // again.
    ASSERT_EQ(ZT_CacheNextJob(cache, &job), 0);
    write_file(job.out.output.c_str(), "half");
    EXPECT_EQ(ZT_CacheFinish(cache, false), State::Failed);
    EXPECT_THAT(list_dir(dir.path()), IsEmpty());
    // A failure sticks. If asking again queued the item, a source that can't be converted would be
    // tried over and over.
    EXPECT_EQ(ZT_CacheRequestWave(cache, &film), State::Failed);
    EXPECT_EQ(ZT_CacheNextJob(cache, &job), -1);

    // Once dropped it is tried again; now a folder stands in the way of the rename.
    ZT_CacheDrop(cache, Kind::Wave);
    ZT_CacheRequestWave(cache, &film);
    ASSERT_EQ(ZT_CacheNextJob(cache, &job), 0);
    write_file(job.out.output.c_str(), "whole");
    // A file can't be renamed onto a directory, so the last step fails although the job itself
    // succeeded.
    fs::create_directory(path_of(film, Kind::Wave));
    EXPECT_EQ(ZT_CacheFinish(cache, true), State::Failed);
    // The part file is looked for directly, as the folder isn't empty with the directory in it.
    EXPECT_FALSE(fs::exists(job.out.output.view()));
}

TEST_F(Cache, LeftoversAndDamagedFilesAreNotTakenForFinished)
{
    // Made under the part name, so the folder holds a complete movie that was never finished, and
    // Find must not accept it. Its bytes then serve for the cases below.
    const std::string movie =
        read_file(make_movie(path_of(film, Kind::Proxy, ZT_CacheFile::Part), {.length = 200}));
    EXPECT_FALSE(ZT_CacheFind(cache, film.key, Kind::Proxy));

    // One picture of a strip, four bytes a pixel: 86 * 48 * 4 is 16,512 bytes. A strip that is a
    // byte short doesn't hold whole pictures.
    const std::string strip(kThumbWidth * kThumbHeight * 4, 'x');
    // A movie is checked to its end, so a missing last byte is noticed. In the 64-bit case a size
    // field of 1 says that the true size follows the type in eight bytes. Here that is 17: 4 for
    // the field, 4 for the type, 8 for the size and 1 of data. The string needs its explicit
    // length because it contains zero bytes.
    const struct {
        Kind kind;
        std::string content;
        bool usable;
    } kCases[] = {
        {Kind::Proxy, movie, true},
        {Kind::Proxy, "", false},
        {Kind::Proxy, movie.substr(0, movie.size() / 2), false},
        {Kind::Piece, movie.substr(0, movie.size() - 1), false},
        {Kind::Piece, std::string(movie.size(), 0), false},
        {Kind::Piece, std::string(movie.size(), '\xff'), false},
        // Media data with a 64-bit size, as in a movie beyond 4 GiB.
        {Kind::Piece, std::string("\0\0\0\1mdat\0\0\0\0\0\0\0\x11x", 17) + movie, true},
        {Kind::Thumbs, strip, true},
        {Kind::Thumbs, strip.substr(1), false},
        {Kind::Wave, "x", true},
        {Kind::Wave, "", false},
    };
    for (const auto &c : kCases) {
        write_file(path_of(film, c.kind), c.content);
        EXPECT_EQ(ZT_CacheFind(cache, film.key, c.kind), c.usable) << &c - kCases;
    }
    // The proxy on disk is still the one cut in half, so a request must queue a new one and not
    // report it as Ready.
    EXPECT_EQ(ZT_CacheRequest(cache, &film), State::Queued);
}

TEST_F(Cache, StripsAndWaveformsWaitForTheProxyAndReadIt)
{
    // The failed round has to come first. A proxy finished in the other one would stay on disk,
    // and there would be nothing left to wait for.
    for (const bool proxy_made : {false, true}) {
        ZT_CacheInit(cache, dir.path(), 0);
        ZT_CacheRequestThumbs(cache, &film);
        ZT_CacheRequestWave(cache, &film);
        ZT_CacheRequest(cache, &film);
        // The proxy was requested last, as entry 2, and is still handed out first. The -1 that
        // follows means that nothing may start yet, not that the queue is empty.
        ASSERT_EQ(ZT_CacheNextJob(cache, &job), 2);
        EXPECT_EQ(ZT_CacheNextJob(cache, &job), -1);
        // It has to be a real movie, since a finished proxy that doesn't hold up as one isn't
        // accepted.
        make_movie(job.out.output.c_str(), {.length = 200});
        ZT_CacheFinish(cache, proxy_made);

        for (const int entry : {0, 1}) {
            ASSERT_EQ(ZT_CacheNextJob(cache, &job), entry);
            // With a proxy the input is the small file. If making it failed, the strip and the
            // waveform fall back to the source instead of waiting forever.
            EXPECT_EQ(job.input[0].view(),
                      proxy_made ? path_of(film, Kind::Proxy) : film.path.c_str());
            // Finished as failed because no output was written. That is enough to let the next
            // entry start.
            ZT_CacheFinish(cache, false);
        }
    }
}

TEST_F(Cache, AFullQueueGivesUpOnlyItsReadyEntriesAndKeepsTrackOfTheCurrentOne)
{
    // Fills every place with an entry that still has work to do. None can be given up, so one more
    // request is turned away.
    for (int i = 0; i < kMaxCacheEntries; ++i) {
        const ZT_Source src = source(i);
        ASSERT_EQ(ZT_CacheRequestWave(cache, &src), State::Queued);
    }
    EXPECT_EQ(ZT_CacheRequest(cache, &film), State::Absent);

    // With this file in place, entry 0 turns Ready when the next job is looked for, and the job
    // goes to entry 1. The film can then take the place of entry 0, which leaves the number of
    // pending entries at the maximum.
    write_file(path_of(source(0), Kind::Wave), "levels");
    ASSERT_EQ(ZT_CacheNextJob(cache, &job), 1);
    EXPECT_EQ(ZT_CacheRequest(cache, &film), State::Queued);
    EXPECT_EQ(ZT_CachePending(cache), kMaxCacheEntries);

    ZT_CacheDrop(cache, Kind::Wave);
    // The drop takes away the waiting waveforms but not the one being built. That one and the
    // film's proxy are the two left.
    EXPECT_EQ(ZT_CachePending(cache), 2);
    write_file(job.out.output.c_str(), "levels");
    // Entries were replaced and removed while this job ran. Its result must still be filed under
    // source 1, and the film's entry must not be taken for it.
    EXPECT_EQ(ZT_CacheFinish(cache, true), State::Ready);
    EXPECT_TRUE(ZT_CacheFind(cache, source(1).key, Kind::Wave));
    EXPECT_EQ(ZT_CacheState(cache, film.key, Kind::Proxy), State::Queued);
}

TEST_F(Cache, AnItemFailsWhenItsPathDoesNotFit)
{
    // The folder has 491 characters, and the slash and file name add 32, for a path of 523. The
    // item is marked as failed, since left in the queue it would be met again at each look for a
    // job.
    ZT_CacheInit(cache, "/" + std::string(490, 'd'), 0);
    ZT_CacheRequest(cache, &film);
    EXPECT_EQ(ZT_CacheNextJob(cache, &job), -1);
    EXPECT_EQ(ZT_CacheState(cache, film.key, Kind::Proxy), State::Failed);
}

// Sweeps until it is done, and returns how many files it removed and in how many slices.
std::pair<int, int> sweep(ZT_Cache *cache, int64_t budget_us)
{
    // The sweep returns nothing until its last slice, which gives the total. The limit of 99
    // slices keeps a sweep that never ends from hanging the test, and the -1 then fails the
    // comparison.
    for (int slices = 1; slices < 100; ++slices)
        if (const std::optional<int> removed = ZT_CacheSweepOld(cache, budget_us))
            return {*removed, slices};
    return {-1, 100};
}

TEST_F(Cache, FilesOfEarlierRecipesGoOnceAndAllThatTheseNamesReachStays)
{
    // A folder that an editor of this fingerprint has used already, as it keeps one of its keys.
    const ScratchDir media;
    write_file(media / "film.mov", "pictures");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // so that it is kept
    ZT_Key key;
    ASSERT_EQ(ZT_CacheKey(cache, (media / "film.mov").c_str(), &key), 0);
    ZT_Source current = film;
    current.key = key;
    const ZT_Source piece = source(0xdef);
    // Names of the current recipes stay, and so do a newer recipe's file and one that isn't named
    // by a key. The info file stays because other files of its key do.
    const std::vector<std::string> kept = {
        path_of(current, Kind::Proxy),
        path_of(current, Kind::Thumbs),
        path_of(current, Kind::Wave),
        path_of(piece, Kind::Piece),
        dir / (key.c_str() + std::string(".info")),
        dir / (key.c_str() + std::string(".proxy3-320.mov")), // of a later editor
        dir / "notes.txt",
    };
    // Older recipe numbers go even when the key is one in use. The film's info file describes only
    // files that go, so it goes with them.
    const std::vector<std::string> earlier = {
        dir / "0000000000000abc.proxy1-320.mov",
        dir / "0000000000000abc.thumbs1-86x48.rgb",
        dir / "0000000000000abc.info", // only of those
        dir / (key.c_str() + std::string(".thumbs1-86x48.rgb")),
    };
    for (const std::string &path : kept)
        write_file(path, "kept");
    for (const std::string &path : earlier)
        write_file(path, "earlier");

    EXPECT_EQ(sweep(cache, kKeyBudgetUs), std::pair(4, 1));
    EXPECT_TRUE(ZT_CacheSwept(cache));
    for (const std::string &path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    for (const std::string &path : earlier)
        EXPECT_FALSE(fs::exists(path)) << path;
    // This mark tells later starts that the folder has been cleared.
    EXPECT_EQ(read_file(dir / "version"), "ZELTOVAR-CACHE-NAMES 1\n");

    // The next start finds the folder cleared and looks no further.
    write_file(earlier[0], "earlier");
    const auto next = std::make_unique<ZT_Cache>();
    ZT_CacheInit(next.get(), dir.path(), 0);
    // Even with the mark there, the sweep counts as done only once it has been called.
    EXPECT_FALSE(ZT_CacheSwept(next.get()));
    EXPECT_EQ(sweep(next.get(), kKeyBudgetUs), std::pair(0, 1));
    EXPECT_TRUE(fs::exists(earlier[0]));
}

TEST_F(Cache, AFolderWithoutAKeyOfThisFingerprintLosesEveryKeyedFileInSlices)
{
    // As an editor of the earlier hash left it, with its fingerprints in a file without a header.
    const std::vector<std::string> earlier = {
        path_of(film, Kind::Proxy),
        path_of(film, Kind::Thumbs),
        path_of(film, Kind::Wave),
        path_of(film, Kind::Wave, ZT_CacheFile::Part),
        path_of(source(0xdef), Kind::Piece),
        dir / "0000000000000abc.info",
        dir / "fingerprints",
    };
    // The text matters for the fingerprints file alone, which thus has an entry but no header.
    for (const std::string &path : earlier)
        write_file(path, "1 2 3 4 5 0000000000000abc\n");
    write_file(dir / "notes.txt", "kept");

    // Not while another editor works in it.
    FilePtr other(fopen(dir.path().c_str(), "re"));
    ASSERT_TRUE(File_TryLock(other.get()));
    EXPECT_EQ(sweep(cache, kKeyBudgetUs), std::pair(0, 1));
    EXPECT_TRUE(ZT_CacheSwept(cache));
    // Nothing was removed, and no version file was written either, so a later start will try
    // again.
    EXPECT_THAT(list_dir(dir.path()), testing::SizeIs(earlier.size() + 1));

    other.reset();
    // The first cache is done with sweeping for its lifetime, so a new one is needed now that the
    // lock is gone.
    const auto alone = std::make_unique<ZT_Cache>();
    ZT_CacheInit(alone.get(), dir.path(), 0);
    // Without a budget a slice removes one file, so seven files take seven slices. The last
    // removal ends the sweep without an extra slice.
    EXPECT_EQ(sweep(alone.get(), 0), std::pair(7, 7));
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("notes.txt", "version"));

    // A folder that is made after the look holds only what this editor makes there.
    const auto elsewhere = std::make_unique<ZT_Cache>();
    ZT_CacheInit(elsewhere.get(), (dir / "made later").c_str(), 0);
    EXPECT_EQ(sweep(elsewhere.get(), kKeyBudgetUs), std::pair(0, 1));
    fs::create_directory(dir / "made later");
    // The sweep found no folder to mark, so the claim writes the version file once there is one.
    // Without it the next start would see an unmarked folder and examine this editor's own files.
    ZT_CacheClaim(elsewhere.get());
    EXPECT_THAT(list_dir(dir / "made later"), ElementsAre("version"));
}

} // namespace
