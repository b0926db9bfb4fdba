#include "render_fixture.h"

#include "platform/paths.h"
#include "platform/port.h"
#include "platform/settings_file.h"
#include "platform/unfinished.h"
#include "support/surroundings.h"

#include <filesystem>
#include <sstream>

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
namespace fs = std::filesystem;

namespace {

class Export : public RenderTest {
protected:
    std::vector<DecodedPicture> export_range(const std::string &path, int width, int fps)
    {
        EXPECT_EQ(App_ExportRange(path, width, fps), 0) << status();
        EXPECT_EQ(finish_render(), ZT_JobState::Done);
        EXPECT_EQ(status(), "Done: " + path);
        return decode_pictures(path);
    }

    // Whether it is refused at once or fails on its way.
    static void expect_failure(int start_result, const std::string &path)
    {
        if (start_result == 0)
            finish_render();
        EXPECT_EQ(App_PollRender().state, ZT_JobState::Failed);
        EXPECT_THAT(status(), HasSubstr(path));
        EXPECT_THAT(status(), testing::Not(StartsWith("Done")));
        EXPECT_FALSE(fs::exists(path));
    }
};

TEST_F(Export, ReopenedEditComesOutAsTheTimelineShowsIt)
{
    add_movie("a.mp4", {.id = 1, .sound = TestSound::Marks});
    add_movie("b.mp4", {.id = 2, .length = 1000});
    ASSERT_EQ(App_TrimClip(0, 400, 1400), 0);
    ZT_ExportSettings settings = App.timeline.export_settings;
    settings.acodec = "flac";
    settings.ahz = 32000;
    ASSERT_EQ(App_SetExport(&settings), 0);
    ASSERT_EQ(App_SaveProject(dir / "film.vindelk"), 0);
    restart();
    ASSERT_EQ(App_OpenProject(dir / "film.vindelk"), 0);
    fill_cache();

    const WorkingDir here(dir.path());
    const std::string path = dir / "out.mkv";
    ASSERT_EQ(App_Export("out.mkv", ZT_JobQuality::Full), 0);
    EXPECT_EQ(status(), "Rendering " + path + "...");
    EXPECT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_EQ(status(), "Done: " + path);

    std::vector<Stamp> expected = stamp_run(1, 10, 25);
    std::ranges::copy(stamp_run(2, 0, 25), std::back_inserter(expected));
    EXPECT_EQ(decode_stamps(path), expected);
    EXPECT_EQ(probe_stream(path, "v", "width"), "128");
    EXPECT_EQ(probe_stream(path, "a", "codec_name"), "flac");
    EXPECT_EQ(probe_stream(path, "a", "sample_rate"), "32000");
    const std::vector<SoundMark> marks = read_sound_marks(decode_samples(path));
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].source, 500);
    EXPECT_NEAR(marks[0].at, 100, 10);
    EXPECT_THAT(log_text(), HasSubstr("The same as an ffmpeg command:"));
}

// What the log shows under each heading of the commands, as a shell reads it once each entry's
// prefix is gone: the entries of the area "job" that follow the heading, up to the next heading.
std::vector<std::string> logged_commands(const std::string &log)
{
    constexpr std::string_view kHeading = "The same as an ffmpeg command:";
    constexpr size_t kPrefix = std::string_view("12:00:00 info    job     ").size();
    constexpr std::string_view kJobArea = "job     ";
    std::vector<std::string> commands;
    std::istringstream lines(log);
    std::string line;
    std::getline(lines, line);
    while (lines) {
        if (!line.ends_with(kHeading)) {
            std::getline(lines, line);
            continue;
        }
        std::string command;
        while (std::getline(lines, line) && line.size() >= kPrefix &&
               line.compare(kPrefix - kJobArea.size(), kJobArea.size(), kJobArea) == 0 &&
               !line.ends_with(kHeading) && !line.ends_with("Job:"))
            command += line.substr(kPrefix) + "\n";
        commands.push_back(command);
    }
    return commands;
}

TEST_F(Export, TheLoggedCommandMakesTheSameFilmWhateverTheNames)
{
    // Some 500 bytes, in folders of names that a shell or a log would break.
    std::string folder = dir / "semi;colon 'single' \"double\" $HOME `x` !! \\";
    while (folder.size() < 400)
        folder += "/a folder of some length;";
    std::filesystem::create_directories(folder);
    const std::string movie =
        make_movie(folder + "/take; one.mp4", {.id = 1, .sound = TestSound::Marks});
    ASSERT_GE(movie.size(), 420u);
    ASSERT_EQ(App_AddFile(movie), 0) << status();
    const std::string phone = make_turned_movie(folder + "/phone 'turned'.mp4", 90);
    ASSERT_EQ(App_AppendFile(0, phone), 0) << status();
    ZT_ExportSettings settings = App.timeline.export_settings;
    settings.vcodec = "nosuchencoder";
    ASSERT_EQ(App_SetExport(&settings), 0);

    const std::string path = folder + "/out; 'film'.mp4";
    ASSERT_EQ(App_Export(path, ZT_JobQuality::Full), 0) << status();
    ASSERT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_THAT(log_text(), HasSubstr("nosuchencoder can't write"));
    const std::vector<std::string> commands = logged_commands(log_text());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_THAT(commands[0], Not(HasSubstr("nosuchencoder")));

    const std::string exported = dir / "exported.mp4";
    fs::rename(path, exported);
    write_file(dir / "command", commands[0]);
    ASSERT_EQ(run_shell("bash " + shell_word(dir / "command") + " 2>&1").exit_code, 0);
    EXPECT_EQ(probe_stream(path, "v", "codec_name"), probe_stream(exported, "v", "codec_name"));
    const std::vector<DecodedPicture> expected = decode_pictures(exported),
                                      got = decode_pictures(path);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        ASSERT_EQ(got[i].width, expected[i].width);
        EXPECT_EQ(got[i].stamp(), expected[i].stamp()) << "picture " << i;
        for (int quarter = 0; quarter < 4; quarter++) {
            EXPECT_TRUE(similar_color(quarter_colors(got[i])[quarter],
                                      quarter_colors(expected[i])[quarter]))
                << "picture " << i << ", quarter " << quarter;
        }
    }
    EXPECT_EQ(read_sound_marks(decode_samples(path)).size(),
              read_sound_marks(decode_samples(exported)).size());
}

TEST_F(Export, RendersFromProxiesHaveTheSizeAskedFor)
{
    const std::string source = add_movie("a.mp4", {.id = 1, .width = 640, .height = 360});
    App_SetProxyWidth(160);
    App_SetBackgroundRender(false);
    fill_cache();
    fs::remove(source);

    ASSERT_EQ(App_Export(dir / "quick.mp4", ZT_JobQuality::Quick), 0);
    ASSERT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_EQ(probe_stream(dir / "quick.mp4", "v", "width"), "320");
    EXPECT_EQ(decode_stamps(dir / "quick.mp4"), stamp_run(1, 0, 50));

    for (const int64_t gap : {0, 200}) {
        ASSERT_EQ(App_MoveClip(0, gap), 0);
        const DecodedPicture last = export_range(dir / "range.mp4", 640, 0).back();
        EXPECT_EQ(std::pair(last.width, last.height), std::pair(640, 360));
        EXPECT_EQ(last.stamp(), (Stamp{1, 49}));
    }
}

TEST_F(Export, RangeIsAMovieAGifOrAnAnimByItsName)
{
    add_movie("a.mp4", {.id = 1, .rate_num = 20, .sound = TestSound::Tone});
    App_SetRange(500, 1500);
    const struct {
        const char *name;
        int width, fps;
        const char *codec, *sound;
        int expected_width, pictures;
    } kCases[] = {
        {"r.mp4", 0, 0, "mpeg4", "aac", 320, 20},  {"r.mkv", 200, 5, "mpeg4", "aac", 200, 5},
        {"r.gif", 0, 0, "gif", "", 320, 20},       {"r.GIF", 160, 10, "gif", "", 160, 10},
        {"r.anim", 0, 0, "iff_ilbm", "", 320, 10}, {"r", 160, 5, "iff_ilbm", "", 160, 5},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        const std::vector<DecodedPicture> pictures = export_range(path, c.width, c.fps);
        EXPECT_EQ(probe_stream(path, "v", "codec_name"), c.codec);
        EXPECT_EQ(probe_stream(path, "a", "codec_name"), c.sound);
        ASSERT_EQ(std::ssize(pictures), c.pictures);
        EXPECT_EQ(pictures[0].width, c.expected_width);
        // A lower rate may take any of the pictures that one of its own lasts for.
        const int step = 20 / c.pictures;
        for (int i = 0; i < c.pictures; i++)
            EXPECT_EQ((pictures[i].stamp().number - 10) / step, i);
    }
}

TEST_F(Export, RangeKeepsItsLengthInGaps)
{
    add_movie("a.mp4", {.id = 1, .length = 1000, .sound = TestSound::Tone});
    add_movie("b.mp4", {.id = 2, .length = 1000});
    ASSERT_EQ(App_MoveClip(1, 5000), 0);
    ASSERT_EQ(App_SetPadColor(kBarColor), 0);
    const struct {
        int64_t from;
        Stamp first, last;
    } kCases[] = {{400, {1, 10}, kNoStamp}, {2000, kNoStamp, kNoStamp}, {4400, kNoStamp, {2, 9}}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.from);
        App_SetRange(c.from, c.from + 1000);
        const std::vector<DecodedPicture> pictures = export_range(dir / "r.mp4", 0, 0);
        ASSERT_EQ(pictures.size(), 25u);
        EXPECT_EQ(pictures.front().stamp(), c.first);
        EXPECT_EQ(pictures.back().stamp(), c.last);
        EXPECT_EQ(export_range(dir / "r.anim", 0, 0).size(), 10u);
    }
}

TEST_F(Export, RangeOfSoundAloneIsAPlainPicture)
{
    ASSERT_EQ(App_AddFile(make_sound(dir / "a.wav", {.length = 1000})), 0);
    ASSERT_EQ(App_SetFrameSize(64, 48), 0);
    ASSERT_EQ(App_SetPadColor(kBarColor), 0);
    EXPECT_EQ(export_range(dir / "r.anim", 0, 0).size(), 10u);
    EXPECT_FALSE(export_range(dir / "r.gif", 0, 0).empty());
    EXPECT_TRUE(similar_color(export_range(dir / "r.mp4", 0, 0).at(0).rgb(9, 9), kBarColor));
}

TEST_F(Export, NeverWritesOverASourceOrTheProject)
{
    const std::string source = add_movie("a.mp4", {});
    const std::string project = dir / "film.vindelk";
    ASSERT_EQ(App_SaveProject(project), 0);
    fs::create_hard_link(source, dir / "hard.anim");
    fs::create_symlink(source, dir / "soft.png");
    fill_cache();
    const std::string before = read_file(source) + read_file(project);

    const std::function<int64_t(const std::string &)> kWriters[] = {
        [](const auto &path) { return App_Export(path, ZT_JobQuality::Full); },
        [](const auto &path) { return App_Export(path, ZT_JobQuality::Quick); },
        [](const auto &path) { return App_ExportRange(path, 0, 0); },
        [](const auto &path) { return App_GrabFrame(0, ZT_JobQuality::Quick, path); },
    };
    for (const std::string &path : {source, project, dir / "hard.anim", dir / "soft.png"}) {
        for (const auto &write : kWriters) {
            App_SetStatus("");
            EXPECT_EQ(write(path), -1);
            EXPECT_EQ(status(), path + " is used in this edit; choose another name");
        }
    }
    EXPECT_EQ(read_file(source) + read_file(project), before);

    // A finished render or a saved project would take their names: the log's writer would go on
    // writing nowhere, and a second editor would take the port.
    fs::create_symlink(App_LogFile(), dir / "log.mp4");
    const std::string own[] = {App_LogFile(),
                               *Port_LockPath(),
                               *Port_Path(),
                               SettingsFile_Path(),
                               *Path_Resolve(kUnfinishedNotes) + "/1-abcd1234",
                               App.cache.dir.c_str() + std::string("/a.mov"),
                               dir / "log.mp4"};
    for (const std::string &path : own) {
        for (const auto &write : kWriters) {
            EXPECT_EQ(write(path), -1);
            EXPECT_EQ(status(), path + " is one of Zeltovar's own files; choose another name");
        }
        EXPECT_EQ(App_SaveProject(path), -1);
        EXPECT_EQ(status(), path + " is one of Zeltovar's own files; choose another name");
    }
    EXPECT_THAT(read_file(App_LogFile()), HasSubstr("Zeltovar"));
    EXPECT_THAT(read_file(App_LogFile()), Not(HasSubstr("ZELTOVAR-PROJECT")));

    // Its name would break the lines that name it.
    for (const auto &write : kWriters) {
        EXPECT_EQ(write(dir / "a\r.mp4"), -1);
        EXPECT_EQ(status(), "Can't save " + dir / R"(a\r.mp4: its name holds a line break)");
    }
    EXPECT_FALSE(fs::exists(dir / "a\r.mp4"));
}

TEST_F(Export, ALinkThatAnotherUserPlantedInASharedFolderIsNeverFollowed)
{
    add_movie("a.mp4", {});
    fill_cache();
    // Ours, and precious: the link would have the film replace it.
    write_file(dir / "mine/notes.txt", "ours");
    const std::string share = dir / "share";
    fs::create_directory(share);
    fs::permissions(share, fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(dir / "mine", share + "/folder");
    constexpr uid_t kOther = 65534;
    const std::function<int64_t(const std::string &)> kWriters[] = {
        [](const auto &path) { return App_Export(path, ZT_JobQuality::Quick); },
        [](const auto &path) { return App_ExportRange(path, 0, 0); },
        [](const auto &path) { return App_GrabFrame(0, ZT_JobQuality::Quick, path); },
        [](const auto &path) { return App_SaveProject(path); },
    };
    const char *names[] = {"film.mp4", "film.anim", "frame.png", "p.vindelk"};
    for (size_t i = 0; i < std::size(kWriters); i++) {
        SCOPED_TRACE(names[i]);
        const std::string link = share + "/" + names[i];
        fs::create_symlink(dir / "mine/notes.txt", link);
        if (lchown(link.c_str(), kOther, kOther) != 0 ||
            lchown((share + "/folder").c_str(), kOther, kOther) != 0)
            GTEST_SKIP() << "only root can make a link of another user";
        for (const std::string &path : {link, share + "/folder/notes.txt"}) {
            const std::string planted = path == link ? link : share + "/folder";
            EXPECT_EQ(kWriters[i](path), -1);
            EXPECT_EQ(status(),
                      "Can't save " + path + ": " + planted + " is a link that another user made");
            EXPECT_EQ(read_file(dir / "mine/notes.txt"), "ours");
        }
        // Nor is one that a name leads to on its way.
        EXPECT_EQ(App_OpenProject(link), -1);
        EXPECT_EQ(status(),
                  "Can't open " + link + ": " + link + " is a link that another user made");
        EXPECT_EQ(App_AddFile(link), -1);
        // Our own link in the same folder is followed as ever.
        ASSERT_EQ(lchown(link.c_str(), geteuid(), getegid()), 0);
        const int64_t written = kWriters[i](link);
        if (i < 2) {
            ASSERT_EQ(written, 0);
            EXPECT_EQ(finish_render(), ZT_JobState::Done);
        }
        EXPECT_GE(written, 0);
        EXPECT_NE(read_file(dir / "mine/notes.txt"), "ours");
        EXPECT_TRUE(fs::is_symlink(link));
        write_file(dir / "mine/notes.txt", "ours");
    }
}

TEST_F(Export, RunningRenderIsLeftAloneUntilItIsCancelled)
{
    add_movie("a.mp4", {.id = 1, .length = 8000});
    const std::string path = dir / "out.mp4";
    ASSERT_EQ(App_PlayStart(0), 0);
    ASSERT_EQ(App_Export(path, ZT_JobQuality::Full), 0);
    EXPECT_FALSE(App_Playing());
    App_PollRender();

    EXPECT_EQ(App_Export(dir / "other.mp4", ZT_JobQuality::Full), -1);
    EXPECT_EQ(App_ExportRange(dir / "other.gif", 0, 0), -1);
    EXPECT_EQ(App_PreviewStart(0), -1);
    EXPECT_EQ(App_PlayStart(0), -1);
    EXPECT_EQ(status(), "Already rendering");
    EXPECT_EQ(App_GrabFrame(0, ZT_JobQuality::Full, path), -1);
    EXPECT_EQ(App_SaveProject(path), -1);
    EXPECT_EQ(status(), "Can't save " + path);
    EXPECT_EQ(App_GrabFrame(0, ZT_JobQuality::Full, dir / "frame.png"), 0);
    App_PollCache();
    EXPECT_EQ(App.cache_job, CacheJobKind::None);
    ASSERT_EQ(App_SaveProject(dir / "film.vindelk"), 0);
    App_NewProject();
    EXPECT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_EQ(decode_stamps(path), stamp_run(1, 0, 200));

    ASSERT_EQ(App_OpenProject(dir / "film.vindelk"), 0);
    for (const std::string &cancelled : {dir / "r.mp4", dir / "r.anim"}) {
        ASSERT_EQ(App_ExportRange(cancelled, 0, 0), 0);
        // Asking does no work, so a script gets its answer at once.
        EXPECT_THAT(App_RenderStatus(), testing::FieldsAre(ZT_JobState::Running, 0, 8000, false));
        poll_until([] { return App_RenderStatus().done > 0; }, App_PollRender);
        App_CancelRender();
        EXPECT_EQ(finish_render(), ZT_JobState::Cancelled);
        EXPECT_EQ(status(), "Render cancelled");
        EXPECT_FALSE(fs::exists(cancelled));
    }
}

TEST_F(Export, AnEarlierFileIsWholeUntilARenderOfItsNameHasSucceeded)
{
    add_movie("a.mp4", {.id = 1, .length = 8000});
    App_StopLog();
    const std::pair<const char *, std::function<int(const std::string &)>> kWriters[] = {
        {"out.mp4", [](const auto &path) { return App_Export(path, ZT_JobQuality::Full); }},
        {"out.gif", [](const auto &path) { return App_ExportRange(path, 0, 0); }},
        {"out.anim", [](const auto &path) { return App_ExportRange(path, 0, 0); }},
        {"out.png",
         [](const auto &path) { return App_GrabFrame(0, ZT_JobQuality::Quick, path) < 0; }},
    };
    for (const auto &[name, write] : kWriters) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        ASSERT_EQ(write(path), 0);
        const bool render = App_Rendering();
        if (render) {
            ASSERT_EQ(finish_render(), ZT_JobState::Done);
        }
        const std::string earlier = read_file(path);
        const std::vector<std::string> files = list_dir(dir.path());

        if (render) {
            ASSERT_EQ(write(path), 0);
            poll_until([] { return App_RenderStatus().done > 0; }, App_PollRender);
            EXPECT_TRUE(read_file(path) == earlier);
            App_CancelRender();
            EXPECT_EQ(finish_render(), ZT_JobState::Cancelled);
            EXPECT_TRUE(read_file(path) == earlier);
        }
        {
            const FullDisk full(earlier.size() / 2);
            if (write(path) == 0 && render) {
                EXPECT_EQ(finish_render(), ZT_JobState::Failed);
            }
        }
        EXPECT_TRUE(read_file(path) == earlier);
        EXPECT_EQ(list_dir(dir.path()), files);
    }
}

// What someone who may write the folder does: the moment the render's file is made, a link to
// one of its sources takes that file's place.
class LinkSwapper {
public:
    LinkSwapper(const std::string &folder, const std::string &link_target)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        child_ = fork();
        if (child_ == 0) {
            alarm(60);
            const int watch = inotify_init();
            inotify_add_watch(watch, folder.c_str(), IN_CREATE);
            (void)!write(ready[1], "", 1);
            alignas(inotify_event) char events[4096];
            for (ssize_t size; (size = read(watch, events, sizeof events)) > 0;) {
                for (char *at = events; at < events + size;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(at);
                    const std::string name = event->len ? event->name : "";
                    if (name.starts_with(".zeltovar-")) {
                        const std::string swap = folder + "/swap";
                        _exit(symlink(link_target.c_str(), swap.c_str()) == 0 &&
                                      rename(swap.c_str(), (folder + "/" + name).c_str()) == 0
                                  ? 0
                                  : 1);
                    }
                    at += sizeof(inotify_event) + event->len;
                }
            }
            _exit(1);
        }
        char byte;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
    }
    // Whether the link was put in the file's place.
    bool swapped()
    {
        int status = 1;
        waitpid(child_, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t child_ = -1;
};

TEST_F(Export, ALinkPutInThePlaceOfTheFileBeingWrittenLeadsNowhere)
{
    const std::string source = add_movie("a.mp4", {.length = 4000});
    const std::string footage = read_file(source);
    App_StopLog();
    const std::function<int(const std::string &)> kWriters[] = {
        [](const auto &path) { return App_Export(path, ZT_JobQuality::Full); },
        [](const auto &path) { return App_ExportRange(path, 0, 0); },
    };
    for (const char *name : {"film.mp4", "film.gif", "film.anim"}) {
        SCOPED_TRACE(name);
        const std::string target = dir / name;
        write_file(target, "the earlier film");
        const std::vector<std::string> files = list_dir(dir.path());
        LinkSwapper swapper(dir.path(), source);
        ASSERT_EQ(kWriters[std::string_view(name) != "film.mp4"](target), 0);
        EXPECT_EQ(finish_render(), ZT_JobState::Failed);
        ASSERT_TRUE(swapper.swapped());
        EXPECT_THAT(status(), testing::AllOf(StartsWith("Render failed: "), HasSubstr(target),
                                             EndsWith(": another file was put in its place while "
                                                      "it was written")));
        EXPECT_TRUE(read_file(source) == footage);
        EXPECT_EQ(read_file(target), "the earlier film");
        EXPECT_EQ(list_dir(dir.path()), files);
    }
}

TEST_F(Export, APlaylistIsRefusedSinceItsSegmentsCouldReplaceASource)
{
    add_movie("film0.ts", {});
    const std::string footage = read_file(dir / "film0.ts");
    for (const std::string &playlist : {dir / "film.m3u8", dir / "film.mpd"}) {
        expect_failure(App_Export(playlist, ZT_JobQuality::Full), playlist);
        EXPECT_TRUE(read_file(dir / "film0.ts") == footage);
    }
}

TEST_F(Export, APictureFileHoldsWhatItsSuffixSaysAndNoSound)
{
    const std::string picture = dir / "out.png";
    add_movie("a.mkv", {.sound = TestSound::Tone});
    ASSERT_EQ(App_Export(picture, ZT_JobQuality::Full), 0);
    ASSERT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_EQ(decode_stamps(picture).size(), 1u);
}

TEST_F(Export, UnwritableDestinationFailsAndLeavesNoFile)
{
    add_movie("a.mp4", {});
    App_StopLog();
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Each says the system's reason.
    const auto try_all = [&](const std::string &folder, const std::string &why) {
        const std::string movie = folder + "/out.mp4", anim = folder + "/out.anim";
        expect_failure(App_Export(movie, ZT_JobQuality::Full), movie);
        EXPECT_THAT(status(), EndsWith(": " + why));
        expect_failure(App_ExportRange(anim, 0, 0), anim);
        EXPECT_EQ(status(), "Render failed: " + anim + ": " + why);
        EXPECT_EQ(App_GrabFrame(0, ZT_JobQuality::Quick, folder + "/out.png"), -1);
        EXPECT_EQ(status(), "Can't save " + folder + "/out.png: " + why);
        EXPECT_FALSE(fs::exists(folder + "/out.png"));
    };
    {
        const WithoutPrivileges user;
        try_all(dir / "locked", "Permission denied");
    }
    {
        const FullDisk full(200);
        try_all(dir.path(), "File too large");
    }

    // Cut to fit, this would be another file's name.
    const std::string folder = dir / std::string(250, 'x');
    fs::create_directory(folder);
    const std::string deep = folder + "/" + std::string(250, 'x') + ".mp4";
    for (const std::string &path : {deep, std::string("Work:out.mp4")}) {
        EXPECT_EQ(App_Export(path, ZT_JobQuality::Full), -1);
        EXPECT_THAT(status(), StartsWith("Can't save "));
    }
    EXPECT_EQ(export_range(dir / "good.mp4", 0, 0).size(), 50u);
}

TEST_F(Export, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlaceAndSaysSo)
{
    add_movie("a.mp4", {.id = 1});
    fs::create_directory(dir / "locked");
    const WithoutPrivileges user;
    std::vector<std::string> made;
    for (const std::string name : {"out.anim", "out.mp4"}) {
        const std::string target = dir / "locked/" + name;
        write_file(target, "the earlier film");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        ASSERT_EQ(name == "out.mp4" ? App_Export(target, ZT_JobQuality::Full)
                                    : App_ExportRange(target, 0, 0),
                  0);
        EXPECT_EQ(finish_render(), ZT_JobState::Done);
        fs::permissions(dir / "locked", fs::perms::owner_all);
        EXPECT_THAT(log_text(),
                    HasSubstr(target + " is written in place, as its folder takes no new file: if "
                                       "the render fails, the earlier file is lost"));
        made.push_back(name);
        EXPECT_EQ(list_dir(dir / "locked"), made);
    }
    EXPECT_EQ(decode_stamps(dir / "locked/out.mp4"), stamp_run(1, 0, 50));
    EXPECT_THAT(read_file(dir / "locked/out.anim"), StartsWith("FORM"));
}

TEST_F(Export, MissingOrDamagedSourceIsNamed)
{
    const std::string source = add_movie("a.mp4", {});
    write_file(source, "no longer a movie");
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), -1);
        EXPECT_THAT(status(), HasSubstr(source));
        EXPECT_EQ(App_PlayStart(0), -1);
        EXPECT_THAT(status(), testing::AllOf(StartsWith("Render failed: "), HasSubstr(source)));
        App_SetStatus("");
        EXPECT_EQ(App_StillShow(0), -1);
        EXPECT_THAT(status(), HasSubstr(source));
        fill_cache();
        EXPECT_EQ(rendered_pieces(), 0);
        fs::remove(source);
    }
    EXPECT_FALSE(fs::exists(dir / "out.mp4"));
    EXPECT_EQ(App.timeline.nclips, 1);
}

TEST_F(Export, EmptyEditIsRefused)
{
    EXPECT_EQ(App_PlayStart(0), -1);
    EXPECT_EQ(App_PreviewStart(0), -1);
    const std::function<int64_t()> kStarts[] = {
        [&] { return App_Export(dir / "out.mp4", ZT_JobQuality::Full); },
        [&] { return App_ExportRange(dir / "out.anim", 0, 0); },
        [&] { return App_GrabFrame(0, ZT_JobQuality::Full, dir / "out.png"); },
    };
    for (const auto &start : kStarts) {
        App_SetStatus("");
        EXPECT_EQ(start(), -1);
        EXPECT_EQ(status(), "The timeline is empty");
    }
    EXPECT_EQ(App_PollRender().state, ZT_JobState::Idle);
}

TEST_F(Export, OfferedNameFollowsTheProject)
{
    const std::pair<const char *, const char *> kCases[] = {
        {"", "Zeltovar.mp4"},
        {"/a.b/my.film.vindelk", "my.film.mp4"},
        {"/a.b/film", "film.mp4"},
        {"/a/.hidden", ".hidden.mp4"},
    };
    for (const auto &[project, name] : kCases) {
        App.project_path = project;
        EXPECT_EQ(App_ExportFileName(), name);
    }
}

TEST_F(Export, ARangeOfAbsurdSizeOrRateIsRefused)
{
    add_movie("a.mp4", {});
    EXPECT_EQ(App_ExportRange(dir / "wide.gif", 2'000'000'000, 0), -1);
    EXPECT_EQ(status(), "The frame is too large to render; choose a smaller size");
    EXPECT_EQ(App_ExportRange(dir / "fast.gif", 0, 1001), -1);
    EXPECT_EQ(status(), "The frame rate must be at most 1000 fps");
}

TEST_F(Export, AFrameBeyondWhatTheEncoderTakesIsRefusedBeforeTheRender)
{
    add_movie("a.mp4", {.length = 200});
    ASSERT_EQ(App_SetFrameSize(8192, 64), 0);
    ZT_ExportSettings settings = App.timeline.export_settings;
    for (const char *vcodec : {"mpeg4", "mpeg1video"}) {
        settings.vcodec = vcodec;
        ASSERT_EQ(App_SetExport(&settings), 0);
        EXPECT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), -1) << vcodec;
        EXPECT_EQ(status(), "The frame is too large to render; choose a smaller size");
        EXPECT_FALSE(fs::exists(dir / "out.mp4"));
    }

    // One that takes it.
    settings.vcodec = "mjpeg";
    ASSERT_EQ(App_SetExport(&settings), 0);
    ASSERT_EQ(App_Export(dir / "out.mov", ZT_JobQuality::Full), 0);
    EXPECT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_EQ(probe_stream(dir / "out.mov", "v", "width"), "8192");
}

TEST_F(Export, ASourceThatWasReplacedOrHasComeBackIsProbedAgain)
{
    const std::string path = add_movie("a.mp4", {.length = 400}), project = dir / "p.vindelk";
    ASSERT_EQ(App_SetFrameSize(128, 72), 0);
    ASSERT_EQ(App_SaveProject(project), 0);
    for (const bool opened_without_it : {false, true}) {
        std::filesystem::remove(path);
        if (opened_without_it) {
            ASSERT_EQ(App_OpenProject(project), 0);
        }
        make_movie(path, {.width = 256, .height = 144, .length = 400, .sound = TestSound::Tone});

        ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
        ASSERT_EQ(finish_render(), ZT_JobState::Done);
        EXPECT_EQ(probe_stream(dir / "out.mp4", "v", "width"), "128");
        EXPECT_EQ(probe_stream(dir / "out.mp4", "a", "codec_name"), "aac");
        EXPECT_FALSE(App.modified);
    }
}

} // namespace

namespace {

// A movie of 25 pictures a second, cut into pieces of 200 ms that are put in another order.
// Returns the pictures that the edit shows.
std::vector<Stamp> rearrange_pieces(int pieces)
{
    for (int i = 0; i < pieces; i++)
        App_Split(0, (i + 1) * 200);
    for (int i = 0; i < pieces; i++)
        App_MoveClipTo(App.timeline.nclips - 1, 0, i * 200);
    std::vector<Stamp> shown;
    for (const ZT_Clip &clip : ZT_Clips(&App.timeline))
        std::ranges::copy(stamp_run(1, clip.in / 40, 5), std::back_inserter(shown));
    return shown;
}

} // namespace

TEST_F(Export, AMovieCutIntoAHundredPiecesAndRearrangedExportsWhole)
{
    add_movie("a.mp4", {.id = 1, .length = 20'000, .sound = TestSound::Marks});
    const std::vector<Stamp> expected = rearrange_pieces(100);
    ASSERT_NE(expected, stamp_run(1, 0, 500));
    const std::string path = dir / "out.mp4";
    ASSERT_EQ(App_Export(path, ZT_JobQuality::Full), 0) << status();
    EXPECT_EQ(App_RenderStatus().total, 20'000);
    int64_t done = 0;
    poll_until([] { return !App_Rendering(); },
               [&] {
                   const ZT_JobProgress progress = App_PollRender();
                   EXPECT_GE(progress.done, done);
                   done = progress.done;
               });
    EXPECT_EQ(App_RenderStatus().state, ZT_JobState::Done);
    EXPECT_EQ(status(), "Done: " + path);
    EXPECT_EQ(decode_stamps(path), expected);
    EXPECT_EQ(read_sound_marks(decode_samples(path)).size(), 80u);
    // Each job of the render is logged, and there are several; together they render the film.
    const std::vector<std::string> commands = logged_commands(log_text());
    EXPECT_GT(commands.size(), 2u);
    const std::string exported = dir / "exported.mp4";
    fs::rename(path, exported);
    std::string script;
    for (const std::string &command : commands)
        script += command;
    write_file(dir / "commands", script);
    ASSERT_EQ(run_shell("bash -e " + shell_word(dir / "commands") + " </dev/null 2>&1").exit_code,
              0)
        << script;
    EXPECT_EQ(decode_stamps(path), expected);
    EXPECT_EQ(read_sound_marks(decode_samples(path)).size(), 80u);

    ZT_TimelineSetRange(&App.timeline, 2000, 18'000);
    const std::string range = dir / "range.mp4";
    ASSERT_EQ(App_ExportRange(range, 0, 0), 0) << status();
    EXPECT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_EQ(decode_stamps(range),
              std::vector<Stamp>(expected.begin() + 50, expected.begin() + 450));
}
