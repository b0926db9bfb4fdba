/*
 * Drives the background cache work by hand: nothing advances unless a test calls App_PollCache,
 * directly or through a helper that polls until a condition holds. Adding a film leaves work in a
 * queue, which is its fingerprint first, then its proxy, thumbnails and waveform, and then
 * rendered pieces of the timeline. The tests stop between polls to change the edit, the settings
 * or the files on disk. They then judge the outcome by the status line, the log, the names of the
 * cache files and the number of pieces that count as rendered. All of this runs on the one global
 * App, which restart() takes through a new start.
 */
#include "render_fixture.h"

#include "app/edit_state.h"
#include "app/prefs.h"
#include "support/surroundings.h"

#include <filesystem>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
namespace fs = std::filesystem;

namespace {

// Fixture for stepping the cache work to a chosen point. Its helpers are static because the state
// they read is in the global App, while add_film needs the fixture for its scratch folder.
class CacheWork : public RenderTest {
protected:
    // Small enough to be quick, and with enough pictures to need more than one slice of work.
    std::string add_film(int64_t length, int id = 1)
    {
        // At 5 frames a second each frame lasts 200 ms, so the picture at 1000 ms is frame 5. The
        // tests use this to tell from a stamp which moment is shown. The length decides the number
        // of pieces: 2000 ms gives one, 12000 two and 40000 four.
        return add_movie("film.mp4",
                         {.id = id, .rate_num = 5, .length = length, .sound = TestSound::Tone});
    }

    static void work_until_started(CacheJobKind kind)
    {
        // Stops as soon as a job of this kind is in flight, so that the caller can interfere
        // before it ends.
        poll_until([=] { return App.cache_job == kind; }, App_PollCache);
    }

    // Does all the work, which must leave the edit alone. Returns what the status line has said.
    static std::vector<std::string> statuses_while_filling()
    {
        // Taken before the first poll, so that any change the work makes to the edit shows in the
        // comparison at the end.
        const std::string edit = edit_text();
        // Starting with the present status keeps back() valid and makes a message from before the
        // work part of the result.
        std::vector<std::string> statuses = {status()};
        poll_until([] { return !App_CacheBusy(); },
                   [&] {
                       App_PollCache();
                       // Only changes are kept, so a message that stands through many polls
                       // appears once.
                       if (status() != statuses.back())
                           statuses.push_back(status());
                   });
        EXPECT_EQ(edit_text(), edit);
        return statuses;
    }

    static std::string pieces_started()
    {
        std::string order;
        // Keeps the first character after the logged text, which is the whole piece number as long
        // as it is below 10. The result reads as the order of starts, with a repeat for each piece
        // that was started again.
        for (const std::string &rest : logged("Rendering piece "))
            order += rest[0];
        return order;
    }
};

TEST_F(CacheWork, ItsNewsDoesNotReplaceAFailure)
{
    add_film(2000);
    ASSERT_NE(App_AddFile(dir / "missing.mp4"), 0);
    // The only element is the failure, which was already there when the work began. The film's
    // items and its piece were made without a word.
    EXPECT_THAT(statuses_while_filling(), ElementsAre(testing::StartsWith("Can't open")));

    // Once the user has gone on, the failure is old news, also after an edit that says nothing.
    ASSERT_EQ(App_SetVolume(0, 0.5), 0);
    // The new volume made the film's single piece stale, so there is work to report again. Only
    // the last status matters here.
    EXPECT_EQ(statuses_while_filling().back(), "Preview rendered ahead: 1 of 1 pieces");
}

TEST_F(CacheWork, MakesItemsFirstAndThenPiecesFromWherePlaybackStopped)
{
    const std::string film = add_film(40000);
    ASSERT_EQ(App_PlayStart(25000), 0);
    // While playback runs, a poll must not start a job.
    App_PollCache();
    EXPECT_EQ(App.cache_job, CacheJobKind::None);
    App_PlayStop();

    std::vector<std::string> refreshes;
    poll_until([] { return !App_CacheBusy(); },
               [&] {
                   // Clearing the status before each poll ties every message to the poll that set
                   // it. An empty entry is then a poll that asked for a refresh without saying
                   // anything.
                   App_SetStatus("");
                   if (App_PollCache())
                       refreshes.push_back(status());
               });
    // The first shows that the film's thumbnails may be looked for, once its fingerprint is known.
    EXPECT_THAT(refreshes, ElementsAre("", "Preview copy of film.mp4 is ready", "", "",
                                       "Preview rendered ahead: 1 of 4 pieces", testing::_,
                                       testing::_, "Preview rendered ahead: 4 of 4 pieces"));
    EXPECT_THAT(logged("Making "), ElementsAre("a proxy of " + film, "thumbnails of " + film,
                                               "the waveform of " + film));
    // Playback stopped at 25000 ms, which lies in piece 2 of the four. Work goes from there to the
    // end and then wraps round to the start: 2, 3, 0, 1.
    EXPECT_EQ(pieces_started(), "2301");

    restart();
    ASSERT_EQ(App_AddFile(film), 0);
    fill_cache();
    EXPECT_EQ(rendered_pieces(), 4);
    // The pieces and items on disk are found again by content after the restart, so filling the
    // cache starts no job.
    EXPECT_THAT(logged("Job:"), IsEmpty());
}

TEST_F(CacheWork, EditMakesOnlyThePiecesItTouchesStale)
{
    add_film(30000);
    // The two cuts leave clip 1 from 12 to 14 s, wholly inside piece 1, so a change to it must
    // leave pieces 0 and 2 valid.
    ASSERT_GE(App_Split(0, 12000), 0);
    ASSERT_GE(App_Split(0, 14000), 0);
    fill_cache();
    ASSERT_EQ(App_SetVolume(1, 0.5), 0);
    EXPECT_EQ(rendered_pieces(), 2);

    work_until_started(CacheJobKind::Piece);
    // Changes the clip under the piece that is being rendered. The next poll has to drop that job
    // and remove its unfinished file.
    ASSERT_EQ(App_SetVolume(1, 0.25), 0);
    App_PollCache();
    EXPECT_THAT(logged("Piece 1 was changed"), SizeIs(1));
    EXPECT_THAT(cache_files("-part"), IsEmpty());

    work_until_started(CacheJobKind::Piece);
    // Shortens the last clip from 30 to 29 s. That touches piece 2 only, so the job in flight for
    // piece 1 may go on.
    ASSERT_EQ(App_TrimClip(2, 14000, 29000), 0);
    fill_cache();
    // The first fill makes 0, 1 and 2. Piece 1 is started for volume 0.5 and again for 0.25, and
    // then piece 2 follows for the trim.
    EXPECT_EQ(pieces_started(), "012112");
    EXPECT_EQ(rendered_pieces(), 3);

    const size_t files = cache_files("render").size();
    ASSERT_EQ(App_SetVolume(1, 2), 0);
    fill_cache();
    // One more version of piece 1 does not add a file, so outdated versions don't pile up.
    EXPECT_THAT(cache_files("render"), SizeIs(files));
}

TEST_F(CacheWork, SwitchesActOnTheJobInFlight)
{
    add_film(12000);
    // Items are made in the order proxy, thumbnails, waveform, so the job caught here is the
    // proxy. Switching proxies off must end it and leave no file of it.
    work_until_started(CacheJobKind::Item);
    App_SetProxies(false);
    EXPECT_THAT(cache_files("proxy"), IsEmpty());
    work_until_started(CacheJobKind::Item);
    App_SetThumbnails(false);
    work_until_started(CacheJobKind::Piece);
    App_SetBackgroundRender(false);
    EXPECT_FALSE(App_CacheBusy());
    EXPECT_THAT(cache_files(""), IsEmpty());

    App_SetProxies(true);
    work_until_started(CacheJobKind::Item);
    // The width changes while a proxy of the old width is being made. Only the 480 one may be in
    // the folder at the end, and the same goes for the thumbnail size below.
    App_SetProxyWidth(480);
    App_SetThumbnails(true);
    work_until_started(CacheJobKind::Item);
    ASSERT_EQ(App_ThumbSize(64, 36), 0);
    // Rendering ahead is still off, so the list below holds the film's items and no pieces.
    fill_cache();
    const std::string key = App.timeline.sources[0].key.c_str();
    EXPECT_THAT(cache_files(""), ElementsAre(key + ".info", key + ".proxy2-480.mov",
                                             key + ".thumbs2-64x36.rgb", key + ".wave1-50.yuv"));

    App_SetProxyWidth(0);
    EXPECT_EQ(App.cache.thumb_width, 64);
    App_SetProxyWidth(481);
    restart();
    EXPECT_TRUE(App_ProxiesEnabled() && App_ThumbsEnabled() && !App_BackgroundRender());
    // The setting is kept as it was given, but the width in use is rounded down to an even number:
    // 481 becomes 480.
    EXPECT_EQ(std::pair(App_ProxyWidthSetting(), App_ProxyWidth()), std::pair(481, 480));
}

TEST_F(CacheWork, StoresGetWhatDrawingMissedOnceItIsMade)
{
    ASSERT_EQ(App_ThumbSize(128, 72), 0);
    add_film(3000);
    // The stores are asked by fingerprint, so it has to be known before the first lookup.
    read_fingerprints();
    const ZT_Key key = App.timeline.sources[0].key;
    const uint8_t *pixels = nullptr;
    std::span<const uint8_t> levels;
    // In the first round nothing has been made yet and both loads find nothing. The fill at its
    // end makes the files, which the second round loads.
    for (const int loaded : {0, 1}) {
        // A failed lookup also notes what is wanted, and the load functions work from that. The
        // second round misses again, because making a file does not by itself put it in the store.
        ASSERT_EQ(ZT_ThumbsLock(&App.thumbs, key, 2, &pixels), ZT_LookupResult::NotLoaded);
        ASSERT_EQ(ZT_WavesLock(&App.waves, key, &levels), ZT_LookupResult::NotLoaded);
        EXPECT_EQ(App_LoadThumbs(), loaded);
        // Still true after the thumbnails were tried, because the waveform is waiting too. It
        // turns false once App_LoadWaves has run.
        EXPECT_TRUE(App_ThumbsWanted());
        EXPECT_EQ(App_LoadWaves(), loaded);
        EXPECT_FALSE(App_ThumbsWanted());
        fill_cache();
    }
    ASSERT_EQ(ZT_ThumbsLock(&App.thumbs, key, 2, &pixels), ZT_LookupResult::Found);
    // Thumbnail 2 shows frame 10, which is 2 s into a film of 5 frames a second.
    EXPECT_EQ(read_stamp(pixels, 128, 72, 128 * kBytesPerPixel), (Stamp{1, 10}));
    // Only the lookup that found something holds the lock. The misses in the loop are not
    // unlocked.
    ZT_ThumbsUnlock(&App.thumbs);
}

TEST_F(CacheWork, PiecesFollowTheFolderAndTheSourcesContent)
{
    App_SetProxies(false);
    App_SetThumbnails(false);
    add_film(2000);
    fill_cache();

    fs::remove_all(App.cache.dir.view());
    // The count follows what is really in the folder, so it drops to 0 as soon as the folder is
    // gone.
    EXPECT_EQ(rendered_pieces(), 0);
    fill_cache();
    EXPECT_EQ(rendered_pieces(), 1);

    Prefs_SetString("CacheDir", dir / "elsewhere");
    // The new folder is taken up with this call. Storing the preference comes first for that
    // reason.
    App_SetProxyWidth(0);
    fill_cache();
    EXPECT_THAT(list_dir(dir / "elsewhere"),
                ElementsAre(testing::EndsWith(".render1-320.mov"), "version"));

    App_NewProject();
    add_film(2000, 2);
    // The new film has the same name and length but other pictures, so the piece made from the
    // first one must not count for it.
    EXPECT_EQ(rendered_pieces(), 0);
}

TEST_F(CacheWork, UnusableFolderIsReportedOnceAndGivenUpAndTheEditStillShows)
{
    const std::string film = add_film(12000);
    fs::create_directory(dir / "locked");
    // The folder can be read and entered but not written to. Mode bits alone don't stop a process
    // that runs as root, hence the next line.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const WithoutPrivileges ordinary_user;
    // The first folder would lie below a regular file, so it can't be created. In the second
    // report "/" binds before "+", so the reason is joined on as part of the path's text.
    const std::pair<std::string, std::string> kFolders[] = {
        {film + "/cache", "Can't write in the cache folder " + film + "/cache: Not a directory"},
        {dir / "locked", "Can't write in the cache folder " + dir / "locked: Permission denied"},
        // Without a folder there is no cache at all, and nothing is tried.
        {"Work:Cache", ""},
    };
    for (const auto &[folder, report] : kFolders) {
        SCOPED_TRACE(folder);
        Prefs_Store("CacheDir", folder);
        restart();
        ASSERT_EQ(App_ThumbSize(64, 36), 0);
        ASSERT_EQ(App_AddFile(film), 0);
        std::vector<std::string> reports;
        poll_until([] { return !App_CacheBusy(); },
                   [&] {
                       App_SetStatus("");
                       App_PollCache();
                       // Progress messages are left out, so what remains must be the one report,
                       // however many items and pieces fail.
                       if (!status().empty() && !status().starts_with("Preview rendered ahead"))
                           reports.push_back(status());
                   });
        EXPECT_EQ(reports, report.empty() ? std::vector<std::string>{} : std::vector{report});
        EXPECT_THAT(logged("warning cache "), testing::Not(IsEmpty()));
        EXPECT_EQ(rendered_pieces(), 0);
        // The frame at 1000 ms must come out as frame 5 although nothing could be cached.
        ASSERT_EQ(App_GrabFrame(1000, ZT_JobQuality::Quick, dir / "frame.png"), 1000);
        EXPECT_THAT(decode_stamps(dir / "frame.png"), ElementsAre(Stamp{1, 5}));
    }
}

TEST_F(CacheWork, FullDiskIsNeverReportedAsWorkDone)
{
    const std::string film = add_film(12000);
    App_StopLog();
    // The comma keeps the temporary FullDisk alive until the end of the statement, so it covers
    // the whole filling and is gone before the checks.
    const auto statuses = (FullDisk(200), statuses_while_filling());
    EXPECT_THAT(statuses, ElementsAre("Added " + film, "Preview rendered ahead: 0 of 2 pieces"));
    EXPECT_THAT(cache_files(""), IsEmpty());
}

TEST_F(CacheWork, NothingOfAReplacedFileIsKeptUnderItsOldFingerprint)
{
    for (const bool proxies : {true, false}) {
        App_NewProject();
        App_SetProxies(proxies);
        App_SetThumbnails(false);
        // The id is 2 in the first round and 1 in the second, so the rounds have different content
        // and can't find each other's cache files.
        const std::string path = add_film(1000, 1 + proxies), first = read_file(path);
        // Replaces the file before it has been read for its fingerprint, so everything cached
        // below is made from film 9.
        make_movie(path, {.id = 9, .rate_num = 5, .sound = TestSound::Tone});
        fill_cache();

        write_file(path, first);
        ASSERT_EQ(App_GrabFrame(0, ZT_JobQuality::Quick, dir / "frame.png"), 0);
        // With the first content back in place, the frame has to show that film and not the cached
        // pictures of film 9.
        EXPECT_EQ(stamp_of(App.frame.still), (Stamp{1 + proxies, 0}));
    }
}

TEST_F(CacheWork, NothingIsShownFromBeforeAChangeInTheMiddleOfAFile)
{
    const std::string path = make_sound(dir / "music.wav", {.length = 30000, .level = 0.25});
    const std::string loud =
        read_file(make_sound(dir / "loud.wav", {.length = 30000, .level = 0.9}));
    ASSERT_EQ(App_AddFile(path), 0);
    fill_cache();
    ASSERT_EQ(App_SaveProject(dir / "p.vindelk"), 0);
    const ZT_Key before = App.timeline.sources[0].key;

    // Seconds 4 to 12 of 16-bit stereo at 48 kHz, with the file's size kept.
    std::string content = read_file(path);
    // Two channels of two bytes each make 4 bytes a sample, or 192000 a second.
    constexpr size_t kBytesPerSecond = 48000 * 4;
    // Skips the chunk's name and its size, 4 bytes each, to reach the first sample.
    const size_t data = content.find("data") + 8;
    content.replace(data + 4 * kBytesPerSecond, 8 * kBytesPerSecond,
                    loud.substr(data + 4 * kBytesPerSecond, 8 * kBytesPerSecond));
    write_file(path, content);
    restart();
    ASSERT_EQ(App_OpenProject(dir / "p.vindelk"), 0);
    fill_cache();

    const ZT_Key key = App.timeline.sources[0].key;
    EXPECT_NE(key, before);
    const std::string wave =
        read_file(fs::path(App.cache.dir.view()) / (std::string(key.view()) + ".wave1-50.yuv"));
    // 50 levels a second for 30 s.
    ASSERT_EQ(wave.size(), 1500u);
    // Reads the middle of a second: 8 gives index 425, or 8.5 s. Without the cast a level above
    // 127 would be negative where char is signed.
    const auto level = [&](int second) { return static_cast<uint8_t>(wave[second * 50 + 25]); };
    // A level is the loudness scaled to 255, so 0.25 gives about 63 and 0.9 about 229. Seconds 2
    // and 20 lie outside the replaced part, and 8 lies inside it.
    EXPECT_NEAR(level(2), 63, 3);
    EXPECT_NEAR(level(8), 229, 3);
    EXPECT_NEAR(level(20), 63, 3);
}

TEST_F(CacheWork, AFileIsReadForItsFingerprintAfterItIsAddedAndProbedAgainIfItChanged)
{
    const std::string path = add_film(1000);
    EXPECT_TRUE(App.timeline.sources[0].key.empty());
    EXPECT_EQ(App_CacheFilesLeft(), 1) << "its fingerprint";
    // Replaces the file between adding it and the first poll, when only its old length is known.
    make_movie(path, {.id = 9, .rate_num = 5, .length = 3000, .sound = TestSound::Tone});
    const uint32_t generation = App.edit_gen;

    App_PollCache();
    const ZT_Source &src = App.timeline.sources[0];
    // The fingerprint covers the content that is there now, and the length was taken again to
    // match it.
    EXPECT_EQ(src.key, ZT_CacheKeyData(read_file(path)));
    EXPECT_EQ(src.length, 3000);
    EXPECT_NE(App.edit_gen, generation);
    EXPECT_EQ(App_CacheFilesLeft(), 3) << "its proxy, thumbnails and waveform";
    fill_cache();
    ASSERT_EQ(App_GrabFrame(0, ZT_JobQuality::Quick, dir / "frame.png"), 0);
    EXPECT_EQ(stamp_of(App.frame.still), (Stamp{9, 0}));

    // One that leaves the edit first is not read at all.
    add_movie("other.mp4", {.id = 2, .rate_num = 5});
    App_NewProject();
    App_PollCache();
    EXPECT_FALSE(App_CacheBusy());
    // The single reading was that of the first film.
    EXPECT_THAT(logged("read through for its fingerprint"), SizeIs(1));
}

TEST_F(CacheWork, AFileThatIsStillGrowingLeavesNoStaleWorkInTheQueue)
{
    const std::string path = add_film(1000);
    for (int i = 0; i < 3; i++) {
        work_until_started(CacheJobKind::Item);
        // One more byte changes the content, and with it the fingerprint, while an item is being
        // made from the old one.
        write_file(path, read_file(path) + '\0');
        work_until_started(CacheJobKind::None);
    }
    // Every entry left in the queue is still to be done. Entries for the earlier contents would
    // make the count larger.
    EXPECT_EQ(App.cache.count, ZT_CachePending(&App.cache));
    fill_cache();
    EXPECT_THAT(logged("the file was replaced"), SizeIs(3));
    EXPECT_THAT(logged("Proxy of "), SizeIs(1));
}

TEST_F(CacheWork, AFileThatHoldsLessThanItsHeaderSaysIsShownAndExportedFromWhatIsThere)
{
    // Its header counts the 3 s before the sound as sound, so it promises 10 s and holds 7 s. The
    // sound alone lasts as long as it is there; beside 10 s of pictures it ends early.
    const std::string late_sound = "-itsoffset 3 -f lavfi -i sine=d=7 -c:a libmp3lame ";
    run_ffmpeg(late_sound + shell_word(dir / "sound.avi"));
    run_ffmpeg("-f lavfi -i testsrc=s=128x72:r=25:d=10 " + late_sound +
               "-map 0 -map 1 -c:v mpeg4 " + shell_word(dir / "movie.avi"));
    const struct {
        const char *name;
        double length;
    } cases[] = {{"sound.avi", 7040}, {"movie.avi", 10000}};
    for (const auto &[name, length] : cases) {
        SCOPED_TRACE(name);
        App_NewProject();
        App_SetFrameSize(128, 72);
        ASSERT_EQ(App_AddFile(dir / name), 0);
        fill_cache();
        EXPECT_THAT(logged("warning cache "), IsEmpty());
        const std::string key = App.timeline.sources[0].key.c_str();
        const std::vector<std::string> made = cache_files(key + ".");
        EXPECT_THAT(made, testing::Contains(key + ".wave1-50.yuv"));
        // A level for every 20 ms of the sound that is there.
        EXPECT_NEAR(fs::file_size(fs::path(App.cache.dir.view()) / (key + ".wave1-50.yuv")), 351,
                    2);
        if (App.timeline.sources[0].has_video) {
            EXPECT_THAT(
                made, testing::IsSupersetOf({key + ".proxy2-320.mov", key + ".thumbs2-86x48.rgb"}));
        }

        ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
        ASSERT_EQ(finish_render(), ZT_JobState::Done);
        const std::vector<int16_t> samples = decode_samples(dir / "out.mp4");
        EXPECT_NEAR(sound_length_ms(samples), length, 100);
        EXPECT_GT(sound_level(samples, 1000, 6500), 0.05);
        // Beside the pictures this stretch is silence that fills the export up to 10 s. For the
        // sound alone it lies past the end.
        EXPECT_EQ(sound_level(samples, 7500, 9500), 0);
    }
}

} // namespace
