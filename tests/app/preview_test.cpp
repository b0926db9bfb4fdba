/*
 * Checks the preview, which renders the edit in windows of 10 s, lists them in a playlist for an
 * outside player and stays a little ahead of it. The tests have no real player: run_at shifts
 * first_ready_ms into the past, so that App_PollPreview takes the player to have been running for
 * that long. What was rendered is then read off the files on disk, the status line and the stamps
 * in the pictures.
 */
#include "render_fixture.h"

#include "app/prefs.h"
#include "platform/clock.h"
#include "support/process.h"
#include "support/surroundings.h"

#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
namespace fs = std::filesystem;

namespace {

class PreviewRun : public RenderTest {
protected:
    std::string window(int n) const
    {
        // Holds for a single digit, which is why windows_on_disk stops at 9.
        return dir / ("run/zeltovar/zeltovar-preview-00" + std::to_string(n) + ".mp4");
    }

    // Renders all that is due when the player has been playing for so long.
    static void run_at(int64_t played_ms)
    {
        finish_render();
        // Each poll may start one more window, so this goes on until a poll leaves nothing to
        // render. The start is set anew each time, so that the time spent rendering doesn't count
        // as played.
        do {
            App.preview.first_ready_ms = Clock_Ms() - played_ms;
            App_PollPreview();
        } while (finish_render() != ZT_JobState::Idle);
    }

    std::vector<int> windows_on_disk() const
    {
        std::vector<int> found;
        for (int n = 0; n < 10; n++) {
            if (fs::exists(window(n)))
                found.push_back(n);
        }
        return found;
    }
};

TEST_F(PreviewRun, PlayerGetsAPlaylistOfWindowsThatRunThroughGaps)
{
    add_movie("a.mp4", {.id = 1, .rate_num = 5, .length = 7000, .sound = TestSound::Tone});
    add_movie("b.mp4", {.id = 2, .rate_num = 5});
    ASSERT_EQ(App_MoveClip(1, 26000), 0);
    // The script writes its arguments to another name and then renames the file, so the wait below
    // can't find it half written.
    write_file(dir / "my player", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\"\n"
                                  "mv \"$0.part\" \"$0.arguments\"\n");
    fs::permissions(dir / "my player", fs::perms::owner_all);
    // The quotes keep the path with its space together. The rest must reach the player as typed,
    // with no shell to expand it.
    Prefs_SetString("PreviewPlayer", "\"" + dir / "my player" + "\" --full $HOME ; *");
    write_file(App_PreviewPlaylist(), "of an earlier run");
    // A window left by an earlier run has to be gone afterwards, though this run has no window 7.
    write_file(window(7), "of an earlier run");

    ASSERT_EQ(App_PreviewStart(5000), 0);
    EXPECT_EQ(status(), "Rendering a preview from 0:05...");
    run_at(0);
    const std::string playlist = dir / "run/zeltovar/zeltovar-preview.m3u";
    EXPECT_FALSE(App_Previewing());
    EXPECT_EQ(status(), "Preview ready to the end: " + playlist);
    EXPECT_EQ(read_file(playlist), window(0) + "\n" + window(1) + "\n" + window(2) + "\n");
    EXPECT_THAT(windows_on_disk(), ElementsAre(0, 1, 2));

    // The windows cover 5 to 15, 15 to 25 and 25 to 28 s, at 5 pictures a second. The first has 2
    // s of a.mp4 from picture 25 on and then the gap. The last has 1 s of gap, 5 pictures, and
    // then the 10 of b.mp4.
    std::vector<Stamp> first = stamp_run(1, 25, 10), last = stamp_run(2, 0, 10);
    first.resize(50, kNoStamp);
    last.insert(last.begin(), 5, kNoStamp);
    EXPECT_EQ(decode_stamps(window(0)), first);
    EXPECT_EQ(decode_stamps(window(1)), std::vector(50, kNoStamp));
    EXPECT_EQ(decode_stamps(window(2)), last);

    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "my player.arguments"); }));
    EXPECT_EQ(read_file(dir / "my player.arguments"), "--full\n$HOME\n;\n*\n" + playlist + "\n");
    EXPECT_EQ(logged("Starting the player").size(), 1u);
}

TEST_F(PreviewRun, KeepsJustAheadOfThePlayerAndWaitsForAnExport)
{
    add_movie("a.mp4", {.rate_num = 1, .length = 90000});
    Prefs_SetString("PreviewPlayer", dir / "no such player");
    // A start at the very end of the edit plays it from the beginning.
    ASSERT_EQ(App_PreviewStart(90000), 0);
    run_at(0);
    EXPECT_THAT(log_text(), HasSubstr("Can't start the player"));
    EXPECT_THAT(windows_on_disk(), ElementsAre(0, 1, 2));
    EXPECT_TRUE(App_PreviewWaiting());

    ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
    // Makes more windows due while the export runs. The poll must not start them, and the export
    // has to finish undisturbed.
    App.preview.first_ready_ms -= 40000;
    App_PollPreview();
    finish_render();
    EXPECT_EQ(status(), "Done: " + dir / "out.mp4");

    run_at(40000);
    // After 40 s the player is in window 4. Two windows are ready ahead of it, three are kept
    // behind it, and window 0 has been deleted.
    EXPECT_THAT(windows_on_disk(), ElementsAre(1, 2, 3, 4, 5, 6));

    App_NewProject();
    run_at(80000);
    EXPECT_FALSE(App_Previewing());
    EXPECT_EQ(status(), "The timeline is empty");
}

TEST_F(PreviewRun, EndsWhenStoppedCancelledOrPlayed)
{
    add_movie("a.mp4", {.rate_num = 1, .length = 30000});
    // Both ways of stopping must also delete the windows.
    for (const auto end : {App_PreviewStop, App_CancelRender}) {
        ASSERT_EQ(App_PreviewStart(0), 0);
        end();
        EXPECT_EQ(App_PollRender().state, ZT_JobState::Cancelled);
        EXPECT_EQ(status(), "Preview stopped");
        EXPECT_FALSE(App_Previewing() || App_Rendering());
        EXPECT_THAT(windows_on_disk(), ElementsAre());
    }
    ASSERT_EQ(App_PreviewStart(0), 0);
    EXPECT_EQ(App_PlayStart(0), 0);
    EXPECT_FALSE(App_Previewing());
}

TEST_F(PreviewRun, AFileOfALaterWindowThatIsMissingRefusesTheRunAtOnceAsAnExportIsRefused)
{
    add_movie("a.mp4", {.id = 1, .rate_num = 5, .length = 20000});
    // Begins at 20 s and so lies in window 2. The run is still refused at the start, before the
    // first window is rendered.
    const std::string later = add_movie("b.mp4", {.id = 2, .rate_num = 5, .length = 5000});
    fs::remove(later);
    ASSERT_EQ(App_Export(dir / "film.mp4", ZT_JobQuality::Quick), -1);
    const std::string refusal = status();
    EXPECT_THAT(refusal, HasSubstr(later));

    EXPECT_EQ(App_PreviewStart(0), -1);
    EXPECT_EQ(status(), refusal);
    EXPECT_FALSE(App_Previewing() || App_Rendering());
    EXPECT_THAT(windows_on_disk(), ElementsAre());
    EXPECT_FALSE(fs::exists(App_PreviewPlaylist()));
}

TEST_F(PreviewRun, SparesAnEarlierWindowThatIsNowASource)
{
    // The movie stands under the very name that the first window would be written to.
    const std::string footage = read_file(make_movie(window(0)));
    ASSERT_EQ(App_AddFile(window(0)), 0);
    EXPECT_EQ(App_PreviewStart(0), -1);
    EXPECT_EQ(status(), window(0) + " is used in this edit; choose another name");
    // Compared inside EXPECT_TRUE, so that a failure doesn't print the whole movie.
    EXPECT_TRUE(fs::exists(window(0)) && read_file(window(0)) == footage);
}

TEST_F(PreviewRun, DecimalCommaIsForStatusTextsAlone)
{
    use_decimal_comma(dir);
    // Begins a new run under the locale set above.
    restart();
    add_movie("a.mp4", {.id = 1, .rate_num = 2, .length = 12500, .sound = TestSound::Tone});
    ASSERT_EQ(App_SetVolume(0, 0.5), 0);

    ASSERT_EQ(App_PreviewStart(500), 0);
    EXPECT_EQ(status(), "Rendering a preview from 0:00,5...");
    finish_render();
    EXPECT_THAT(status(), MatchesRegex("Preview ready to 0:10,5 of 0:12,5 "
                                       "\\(renders at [0-9]+,[0-9] x real time\\)"));
    // The log keeps the decimal point.
    EXPECT_THAT(logged("Window 0 ready after "),
                ElementsAre(MatchesRegex("[0-9]+ ms: [0-9]+\\.[0-9] times real time")));
    // At 2 pictures a second, 500 ms is picture 1, and a window of 10 s holds 20.
    EXPECT_EQ(decode_stamps(window(0)), stamp_run(1, 1, 20));
    // Shows that the volume reached ffmpeg as 0.5. In a filter chain a comma would end the filter.
    EXPECT_NEAR(sound_level(decode_samples(window(0)), 1000, 2000), 0.25, 0.05);

    ASSERT_EQ(App_PlayStart(1500), 0);
    EXPECT_EQ(status(), "Playing from 0:01,5");
    EXPECT_EQ(App_PlayTimeText(), "0:01,5 of 0:12,5");
    App_PlayStop();
    EXPECT_EQ(status(), "Stopped at 0:01,5");
    EXPECT_THAT(log_text(), HasSubstr("Stopped at 0:01.5: 0 pictures"));
}

TEST_F(PreviewRun, CoversADayOfALongerEdit)
{
    add_movie("a.mp4", {});
    ASSERT_EQ(App_MoveClip(0, 2'000'000'000), 0);
    ASSERT_EQ(App_PreviewStart(5000), 0);
    // The clip lies some 23 days into the edit, but the playlist stops after one day, 8640 windows
    // of 10 s. It is written in full at the start, ahead of the windows.
    EXPECT_EQ(std::ranges::count(read_file(App_PreviewPlaylist()), '\n'), 24 * 360);
}

} // namespace
