/*
 * Checks that an edit saved as a project file opens again unchanged, and that files which can't be
 * read or written are refused with a reason and without loss. The edits are compared as text
 * through edit_text, and in places also by exporting a movie and decoding its stamps. The project
 * lies beside its source in the film folder, so that relative paths, links and a change of working
 * directory can be tried. Many tests use EXPECT_REFUSED, which takes a call and the status text it
 * should leave.
 */
#include "app/app.h"

#include "app/edit.h"
#include "app/edit_state.h"
#include "app/export.h"
#include "render_fixture.h"
#include "support/media.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

const std::string kHeader = "ZELTOVAR-PROJECT 2\n";

// The edit holds film/a.mp4 and is not saved yet.
class Project : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The folder has to exist before the movie is written into it.
        fs::create_directory(dir / "film");
        ASSERT_EQ(App_AddFile(make_movie(movie, {.id = 1, .sound = TestSound::Tone})), 0);
    }

    void expect_opens_whole(const std::string &path)
    {
        // Empties the edit first, so that nothing in it can pass for something read from the file.
        App_NewProject();
        EXPECT_EQ(App_OpenProject(path), 0);
        // The whole text is compared, so a source that isn't found fails here: the status would go
        // on with a count of missing files.
        EXPECT_EQ(status(), "Opened " + std::string(App.project_path));
    }

    static void export_to(const std::string &path)
    {
        ASSERT_EQ(App_Export(path, ZT_JobQuality::Full), 0) << status();
        finish_render();
        ASSERT_EQ(status(), "Done: " + path);
    }

    const std::string movie = dir / "film/a.mp4";
    const std::string project = dir / "film/p.vindelk";
};

TEST_F(Project, AnEditSavedAndOpenedInAnotherRunExportsTheSamePictures)
{
    ASSERT_EQ(App_AppendFile(0, make_movie(dir / "b.mp4", {.id = 2})), 0);
    ASSERT_EQ(App_TrimClip(0, 400, 1200), 0);
    ASSERT_EQ(App_MoveClipTo(1, 0, -1000), 1);
    ASSERT_EQ(App_SetIn(1, 1800), 0);
    const std::string edit = edit_text();
    const uint32_t generation = App.edit_gen;

    ASSERT_EQ(App_SaveProject(project), 0);
    EXPECT_EQ(status(), "Saved " + project);
    EXPECT_FALSE(App.modified);
    // Saving doesn't change the edit, so its generation stays.
    EXPECT_EQ(App.edit_gen, generation);

    restart();
    expect_opens_whole(project);
    EXPECT_EQ(edit_text(), edit);
    EXPECT_TRUE(App.timeline.sources[0].has_audio);
    EXPECT_GT(App_CacheFilesLeft(), 0);
    export_to(dir / "out.mp4");
    // The 800 ms of a.mp4 from 400 ms on are 20 pictures starting at 400 / 40 = 10. Of b.mp4 the
    // second half remains, 25 pictures from 25 on.
    std::vector<Stamp> expected = stamp_run(1, 10, 20);
    std::ranges::copy(stamp_run(2, 25, 25), std::back_inserter(expected));
    EXPECT_EQ(decode_stamps(dir / "out.mp4"), expected);
}

TEST_F(Project, NameAndGenerationFollowNewOpenAndSave)
{
    EXPECT_REFUSED(App_SaveProject(), "The project has no file name yet");
    ASSERT_EQ(App_SaveProject(project), 0);
    ASSERT_EQ(App_SetVolume(0, 2), 0);
    ASSERT_EQ(App_SaveProject(), 0);
    EXPECT_THAT(read_file(project), HasSubstr("VOLUME 2\n"));

    const uint32_t generation = App.edit_gen;
    // Set by hand, to show that a new project clears it.
    App.modified = true;
    App_NewProject();
    EXPECT_EQ(status(), "New project");
    EXPECT_EQ(std::tuple(App.project_path.view(), App.modified, App.edit_gen, App.timeline.nclips),
              std::tuple("", false, generation + 1, 0));
    App.modified = true;
    ASSERT_EQ(App_OpenProject(project), 0);
    // New and open each move the generation on by one, hence 2 in all.
    EXPECT_EQ(std::tuple(App.project_path.view(), App.modified, App.edit_gen, App.timeline.nclips),
              std::tuple(project, false, generation + 2, 1));
}

TEST_F(Project, TheLargestEditOpensAgain)
{
    // The effects come before the cuts, so the clip that is cut up already has all of them, each
    // with six long names and a value of many digits.
    for (int effect = 0; effect < kMaxEffects; effect++) {
        ASSERT_EQ(App_AddEffect(0, "fade"), effect);
        for (const char letter : std::string("abcdef"))
            ASSERT_EQ(App_SetEffectParam(0, effect, std::string(31, letter), -1.23456789e-100), 0);
    }
    // Each cut adds one clip to the first, so the last one brings the edit to exactly kMaxClips.
    for (int64_t t = 1; t < kMaxClips; t++)
        ASSERT_EQ(App_Split(0, t), 0);
    const std::string edit = edit_text();
    ASSERT_EQ(App_SaveProject(project), 0);
    expect_opens_whole(project);
    // Compared inside EXPECT_TRUE, as a failure would otherwise print both huge texts.
    EXPECT_TRUE(edit_text() == edit);
}

TEST_F(Project, IsKnownByItsFirstBytes)
{
    const std::pair<const char *, bool> cases[] = {
        {"ZELTOVAR-PROJECT", true}, {"ZELTOVAR-PROJEC", false}, {" ZELTOVAR-PROJECT 2", false}};
    for (const auto &[content, known] : cases) {
        // The ending .mp4 shows that the name doesn't count. The volume T: leads to this folder.
        write_file(dir / "run/zeltovar/x.mp4", content);
        EXPECT_EQ(App_IsProjectFile("T:x.mp4"), known) << content;
    }
    // Not saved yet, so there is no such file.
    EXPECT_FALSE(App_IsProjectFile(project));
    EXPECT_FALSE(App_IsProjectFile(dir.path()));
}

TEST_F(Project, AFileThatCannotBeOpenedLeavesTheEdit)
{
    std::string many_tracks = kHeader;
    for (int track = 0; track <= kMaxTracks; track++)
        many_tracks += "TRACK video\n";
    const std::pair<std::string, const char *> cases[] = {
        {"", ": not a Zeltovar project"},
        {read_file(movie), ": not a Zeltovar project"},
        {"ZELTOVAR-PROJECT 3\n", ": made by a newer Zeltovar"},
        {kHeader + "SOURCE 1 a.mp4\n\nCLIP 1 x\n", ", line 4: this line can't be read"},
        {kHeader + "CLIP 1 0 10\n", ", line 2: the clip's source isn't listed"},
        {many_tracks, ", line 18: too many files, clips or effects"},
    };
    for (const auto &[content, reason] : cases) {
        write_file(project, content);
        EXPECT_REFUSED(App_OpenProject(project), project + reason);
    }
    ASSERT_EQ(App_SaveProject(dir / "p.vindelk"), 0);
    // Made as a copy, because saving under such a name is refused.
    fs::copy_file(dir / "p.vindelk", dir / "p\n.vindelk");
    EXPECT_REFUSED(App_OpenProject(dir / "p\n.vindelk"),
                   "Can't open " + dir / R"(p\n.vindelk: its name holds a line break)");

    std::string large = kHeader;
    // At 4 MiB, 4194304 bytes, the file is refused, and with one byte less it opens. The padding
    // is empty lines, which are skipped.
    large.resize(4 << 20, '\n');
    write_file(project, large);
    for (const std::string &path : {project, dir / "missing", dir.path(), std::string("Work:p")})
        EXPECT_REFUSED(App_OpenProject(path), "Can't read " + path);
    fs::resize_file(project, large.size() - 1);
    EXPECT_EQ(App_OpenProject(project), 0);
}

TEST_F(Project, MissingAndDamagedSourcesAreCountedAndSurviveASave)
{
    write_file(dir / "film/damaged.mp4", read_file(movie).substr(0, 100));
    // The name on a volume must not be taken for a file in the working directory.
    fs::copy_file(movie, dir / "film/Work:a.mp4");
    const WorkingDir here(dir / "film");
    const std::string sources =
        "SOURCE 1 a.mp4\nSOURCE 2 gone.mp4\nSOURCE 3 damaged.mp4\nSOURCE 4 Work:a.mp4\n";
    // Each line gives the source's number and the start and end in it. Source 2 can't be measured,
    // so its length below is the furthest end used, 7000. The numbers count from 1, so it is
    // sources[1].
    const std::string clips = "CLIP 2 100 7000\nCLIP 2 0 3000\nCLIP 3 0 500\nCLIP 4 0 500\n";
    write_file(project, kHeader + sources + clips);

    ASSERT_EQ(App_OpenProject(project), 0);
    EXPECT_EQ(status(),
              "Opened " + project + ". Files not found: 3 (fix their paths in the project file)");
    EXPECT_EQ(App.timeline.sources[1].length, 7000);
    EXPECT_THAT(log_text(),
                HasSubstr(dir / "film/gone.mp4: can't open: No such file or directory\n"));
    read_fingerprints();
    // The fingerprint must be there for a.mp4, the one source that can be read, and be empty for
    // the other three.
    for (const ZT_Source &src : ZT_Sources(&App.timeline))
        EXPECT_EQ(src.key.empty(), src.path != movie) << src.path.view();

    ASSERT_EQ(App_SaveProject(), 0);
    // The lines must come back as they were, so that putting a lost file back is enough to repair
    // the edit.
    EXPECT_THAT(read_file(project), testing::AllOf(HasSubstr(sources), HasSubstr(clips)));
}

TEST_F(Project, SourcesAreFoundHoweverTheProjectIsReached)
{
    fs::create_directory(dir / "elsewhere");
    // A link's target is read from the folder the link is in, not from the working directory.
    fs::create_symlink("film", dir / "alias");
    fs::create_symlink("../film/p.vindelk", dir / "elsewhere/link.vindelk");
    const WorkingDir here(dir / "elsewhere");
    const char *names[] = {"../film/p.vindelk", "../alias/p.vindelk", "link.vindelk"};

    for (const char *opened : names) {
        // Each way of saving is tried with each way of opening, nine pairs in all. The source has
        // to be named from the film folder even when the project is reached through elsewhere.
        for (const char *saved : names) {
            SCOPED_TRACE(std::string(saved) + " " + opened);
            ASSERT_EQ(App_SaveProject(saved), 0);
            // Relative, so that the folder can be moved as a whole.
            EXPECT_THAT(read_file(project), HasSubstr("SOURCE 1 a.mp4\n"));
            expect_opens_whole(opened);
        }
    }
    // Saving must write through the link and not put a file in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "elsewhere/link.vindelk"));
}

TEST_F(Project, AFileAddedByARelativePathIsFoundFromAnyFolder)
{
    // A colon could pass for the end of a volume name, and a leading space could be lost in
    // reading.
    for (const char *name : {"./take 10:15.mp4", " blank.mp4"}) {
        // Lasts for this round of the loop only, so the files are opened below from another
        // working directory.
        const WorkingDir here(dir / "film");
        fs::copy_file(movie, name);
        ASSERT_GT(App_AddFile(name), 0);
    }
    const std::string edit = edit_text();
    // The same sources have to be found from a sister folder, from their own and from the one
    // above.
    for (const std::string &path : {dir / "data/p.vindelk", project, dir / "p.vindelk"}) {
        ASSERT_EQ(App_SaveProject(path), 0);
        expect_opens_whole(path);
        EXPECT_EQ(edit_text(), edit);
    }
}

TEST_F(Project, IsSavedOnlyAsAFileThatOpensAgain)
{
    // Under this name of its folder the source would not read back. The status line shows the
    // line breaks escaped.
    fs::create_symlink("film", dir / "two\nlines");
    const std::pair<std::string, std::string> names[] = {
        {"two\nlines/p.vindelk", R"(two\nlines/p.vindelk)"},
        {"p\r.vindelk", R"(p\r.vindelk)"},
    };
    for (const auto &[name, shown] : names) {
        EXPECT_REFUSED(App_SaveProject(dir / name),
                       "Can't save " + dir / shown + ": its name holds a line break");
        EXPECT_FALSE(fs::exists(dir / name));
    }

    ASSERT_EQ(App_SaveProject(project), 0);
    // Puts a path into the edit that one line of the file can't hold. The save must fail before it
    // touches the project saved above.
    App.timeline.sources[0].path = movie + "\n.mp4";
    EXPECT_REFUSED(App_SaveProject(project), "Can't save " + project);
    expect_opens_whole(project);
}

TEST_F(Project, IsNeverSavedOverASource)
{
    const std::string footage = read_file(movie);
    fs::create_symlink(movie, dir / "soft.vindelk");
    // A hard link has a path of its own and doesn't point to the movie, so comparing names or
    // following links can't tell that it is the same file.
    fs::create_hard_link(movie, dir / "hard.vindelk");
    for (const std::string &path : {movie, dir / "soft.vindelk", dir / "hard.vindelk"}) {
        EXPECT_REFUSED(App_SaveProject(path), path + " is used in this edit; choose another name");
        EXPECT_TRUE(read_file(path) == footage);
    }
}

TEST_F(Project, AFailedSaveSaysWhyAndLeavesTheFileAndTheEdit)
{
    ASSERT_EQ(App_SaveProject(project), 0);
    const std::string saved = read_file(project);
    // Makes the edit longer as text than what is saved, so the next save no longer fits into
    // saved.size() bytes.
    ASSERT_EQ(App_Split(0, 1000), 0);
    App_StopLog();

    EXPECT_REFUSED((FullDisk(saved.size()), App_SaveProject()),
                   "Can't save " + project + ": File too large");
    // The folder is still writable, so a new file could be renamed over this one. The save must
    // respect the file's own permissions all the same.
    fs::permissions(project, fs::perms::owner_read);
    EXPECT_REFUSED((WithoutPrivileges(), App_SaveProject()),
                   "Can't save " + project + ": Permission denied");
    EXPECT_EQ(read_file(project), saved);
    // No unfinished file may be left beside the project.
    EXPECT_THAT(list_dir(dir / "film"),
                testing::Each(testing::Not(testing::StartsWith(".zeltovar-"))));

    // The long one could be written, but its name could not be kept for the next save.
    const std::string level = "/" + std::string(250, 'x');
    fs::create_directory(dir.path() + level);
    const std::pair<std::string, std::string> kRefusals[] = {
        {dir / "missing/p", ": No such file or directory"},
        {dir / "new/", ": Is a directory"},
        {dir.path() + level + level, ""},
        {"Work:p", ""},
    };
    for (const auto &[path, why] : kRefusals)
        EXPECT_REFUSED(App_SaveProject(path), "Can't save " + path + why);
    // The path that is too long has to be refused before anything is written.
    EXPECT_THAT(list_dir(dir.path() + level), testing::IsEmpty());
}

TEST_F(Project, ADecimalCommaIsForTheStatusLineOnly)
{
    use_decimal_comma(dir);
    restart();
    ASSERT_EQ(App_AddFile(movie), 0);
    ASSERT_EQ(App_TrimClip(0, 500, 1500), 0);
    EXPECT_EQ(status(), "a.mp4 now runs from 0:00,5 to 0:01,5");
    ASSERT_EQ(App_SetVolume(0, 0.5), 0);
    ASSERT_EQ(App_SetFades(0, 250, 0), 0);

    ASSERT_EQ(App_SaveProject(project), 0);
    // The file keeps the decimal point, and the fade of 250 ms is stored in seconds.
    EXPECT_THAT(read_file(project),
                HasSubstr("VOLUME 0.5\n    EFFECT fade\n        PARAM in 0.25\n"));
    expect_opens_whole(project);
    export_to(dir / "out.mp4");
    EXPECT_THAT(log_text(), HasSubstr("volume=0.5"));
    // Measured from 400 ms on, past the fade of 250 ms, so the volume alone sets the level.
    EXPECT_NEAR(sound_level(decode_samples(dir / "out.mp4"), 400, 900), 0.25, 0.05);
}

} // namespace
