// The built program from its start to its end.

#include "support/editor_on_screen.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

namespace {

using testing::HasSubstr;

using Program = EditorTest;

TEST_F(Program, WithoutADisplayItSaysSoAndFails)
{
    // A screen that can't be reached and a platform that Qt doesn't have must end alike, with the
    // same single message and exit code 20.
    for (const char *lack : {"DISPLAY", "DISPLAY=:65000", "QT_QPA_PLATFORM=none"}) {
        Process process({kEditorProgram}, {"QT_QPA_PLATFORM=xcb", lack});
        EXPECT_EQ(process.exit_code(), 20);
        EXPECT_EQ(process.output(), "Zeltovar: can't open window (is there a display, named by "
                                    "DISPLAY or WAYLAND_DISPLAY?)\n");
    }
}

TEST_F(Program, CarriesItsVersion)
{
    // Searches the bytes of the executable itself, so the text must stay in it as one piece. It
    // has the form that the Amiga's Version command looks for. The test of --version below expects
    // the same version and date, so they change together.
    EXPECT_NE(read_file(kEditorProgram).find("$VER: Zeltovar 1.1 (22.11.2026)"), std::string::npos);
}

TEST_F(Program, EveryArgumentIsAFileAndTheyAreOpenedInOrder)
{
    // The names have to be relative, since an absolute path would never start with a dash.
    const WorkingDir inside(dir.path());
    // Qt has a -style option of its own that swallows the argument after it. Behind "--" the name
    // must come through as a file all the same.
    std::filesystem::copy(make_movie("a.mp4"), "-style");
    make_sound("b.wav");
    start_editor({"a.mp4"});
    ASSERT_EQ(rx("SAVEPROJECT film").exit_code, 0);
    stop_editor();

    start_editor({"b.wav", "film", "--", "-style", "missing.mp4", "b.wav"});
    // Opening the project film replaces the first b.wav by the project's a.mp4. Then -style and
    // the second b.wav are added, while missing.mp4 adds nothing and doesn't stop the files after
    // it: three clips, where keeping the first b.wav would give four.
    EXPECT_EQ(rx("CLIPS").output, "3");
    ASSERT_EQ(rx("SAVEPROJECT").exit_code, 0);
    EXPECT_THAT(read_file("film"), testing::ContainsRegex("a\\.mp4.*-style.*b\\.wav"));
}

// Without a display too, as a shell asks them before anything opens.
TEST_F(Program, AnswersHelpAndVersionAndRefusesAnUnknownOption)
{
    const std::string usage = "Usage: zeltovar [OPTION]... [--] [FILE]...\n";
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string output_starts;
    };
    // The first option that decides wins: -V before --help prints the version, and --bogus before
    // --help is an error, even with a file in front. Only the start of the output is compared,
    // because more text may follow the usage line.
    for (const Case &c :
         {Case{{"--help"}, 0, usage}, Case{{"-h", "film.mp4"}, 0, usage},
          Case{{"--version"}, 0, "Zeltovar 1.1 (22.11.2026)\n"},
          Case{{"-V", "--help"}, 0, "Zeltovar 1.1 (22.11.2026)\n"},
          Case{{"a.mp4", "--bogus", "--help"}, 20, "zeltovar: unknown option --bogus\n" + usage},
          Case{{"-style"}, 20, "zeltovar: unknown option -style\n" + usage}}) {
        std::vector<std::string> command = {kEditorProgram};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.arguments.front());
        Process process(command, {"QT_QPA_PLATFORM=none"});
        EXPECT_EQ(process.exit_code(), c.exit_code);
        EXPECT_TRUE(process.output().starts_with(c.output_starts)) << process.output();
    }
}

TEST_F(Program, ASignalEndsItInGoodOrderAndLeavesNoUnfinishedExport)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        start_editor({make_still(dir / "a.png")});
        // 36,000,000 ms are ten hours of film, so the export can't be finished when the signal
        // comes.
        ASSERT_EQ(rx("TRIM 0 IN 0 OUT 36000000").exit_code, 0);
        ASSERT_EQ(rx("EXPORT " + dir / "out.mp4").exit_code, 0);
        editor->send_signal(signal);
        EXPECT_EQ(editor->exit_code(), 0) << editor->output();
        // Both are checked after exit_code has waited for the end, so the editor itself must have
        // removed the unfinished film and its socket.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
        EXPECT_FALSE(std::filesystem::exists(dir / "run/zeltovar/ZELTOVAR"));
    }
}

TEST_F(Program, AKilledExportLeavesTheEarlierFilmAndTheNextStartRemovesWhatItWrote)
{
    const std::string film = dir / "out.mp4";
    write_settings("MakeProxies=0\nShowPictures=0\nBackgroundRender=0");
    start_editor({make_still(dir / "a.png")});
    ASSERT_EQ(rx("TRIM 0 IN 0 OUT 2000").exit_code, 0);
    ASSERT_EQ(rx("EXPORT " + film).exit_code, 0);
    ASSERT_TRUE(wait_until([] { return rx("RENDERSTATUS").output == "DONE"; }));
    const std::string earlier = read_file(film);
    // 2000 ms at 40 ms a picture make 50 pictures. This shows that the earlier film is complete
    // before the next export aims at the same name.
    ASSERT_EQ(decode_pictures(film).size(), 50u);

    ASSERT_EQ(rx("TRIM 0 IN 0 OUT 36000000").exit_code, 0);
    ASSERT_EQ(rx("EXPORT " + film).exit_code, 0);
    // True once a hidden work file holds data. An empty one doesn't count, so the kill comes when
    // the export has really begun to write.
    const auto unfinished = [&] {
        for (const std::string &name : list_dir(dir.path())) {
            if (name.starts_with(".zeltovar-") && std::filesystem::file_size(dir / name) > 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(wait_until(unfinished));
    editor->send_signal(SIGKILL);
    EXPECT_EQ(editor->exit_code(), -1);
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both films in full on a
    // failure.
    EXPECT_TRUE(read_file(film) == earlier);

    start_editor();
    // Checked at once, without waiting: the clearing up has to be over by the time start_editor
    // returns. Here a missing file and an empty one look the same, so the next check rules out any
    // hidden name.
    EXPECT_FALSE(unfinished());
    EXPECT_THAT(list_dir(dir.path()), testing::Each(testing::Not(testing::StartsWith("."))));
    EXPECT_THAT(log_text(), HasSubstr("Removed 1 unfinished files that a killed run left"));
}

TEST_F(Program, AFileThatMayNotGrowFailsTheExportButNotTheEditor)
{
    write_settings("Log=0\nMakeProxies=0\nShowPictures=0\nBackgroundRender=0");
    const std::string movie = make_movie(dir / "a.mp4", {.sound = TestSound::Tone});
    // prlimit holds the editor, and whatever it starts, to files of 4096 bytes. The movie is made
    // before that, outside the limit. Writing past the limit raises SIGXFSZ, which ends a process
    // unless it is handled or ignored, so the answer to CLIPS at the end shows that the editor
    // lived through it.
    editor = std::make_unique<Process>(
        std::vector<std::string>{"prlimit", "--fsize=4096", kEditorProgram, movie});
    // The process is started directly here, so the port may not answer yet. The export is asked
    // for again until it is accepted.
    ASSERT_TRUE(wait_until([&] { return rx("EXPORT " + dir / "out.mp4").exit_code == 0; }));
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(dir / "out.mp4"); }));
    EXPECT_EQ(rx("CLIPS").output, "1");
}

class ProgramOnScreen : public EditorOnScreen {
protected:
    struct Spot {
        int x, y;
    };

    // The pixels in these rows whose colour passes the test, from the top left on.
    static std::vector<Spot> spots(const DecodedPicture &picture, int top, int bottom,
                                   const std::function<bool(Spot, uint32_t rgb)> &test)
    {
        std::vector<Spot> found;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (test({x, y}, picture.rgb(x, y)))
                    found.push_back({x, y});
            }
        }
        return found;
    }
};

TEST_F(ProgramOnScreen, ShowsThumbnailsAndWaveformsByItself)
{
    constexpr uint32_t kMagenta = 0xFF00FF;
    constexpr int kFilmBorder = 10, kSoundRow = 20; // pixels
    const std::string movie = dir / "a.mp4";
    run_ffmpeg("-f lavfi -i color=0xFF00FF:s=128x72:d=20 -c:v mpeg4 " + shell_word(movie));
    const std::vector files = {movie, make_sound(dir / "b.wav", {.length = 20'000, .level = 0.9})};

    write_settings("ShowPictures=0");
    open(files);
    // Waits for the background work to end, so that the picture to compare with no longer changes.
    ASSERT_TRUE(wait_for_log("rendered ahead"));
    const DecodedPicture bare = desktop.screenshot(window);
    stop_editor();

    write_settings("");
    open(files);
    EXPECT_TRUE(wait_until([&] {
        const DecodedPicture now = desktop.screenshot(window);
        const auto pictures = spots(
            now, 0, now.height, [](Spot, uint32_t rgb) { return similar_color(rgb, kMagenta); });
        // A picture of 128 x 72 shown 48 pixels high is about 86 wide, so this is the area of one
        // whole thumbnail. Returning here also keeps back() away from an empty list.
        if (pictures.size() < 86 * 48)
            return false;
        // In the lanes below, nothing but a waveform can make a difference.
        const int top = pictures.back().y + kFilmBorder;
        const auto changed = [&](Spot at, uint32_t rgb) { return rgb != bare.rgb(at.x, at.y); };
        return spots(now, top, top + 3 * kSoundRow, changed).size() > 1000;
    }));
}

TEST_F(ProgramOnScreen, ExportsFromItsButtonWhileTheGaugeMovesAndCancelAnswers)
{
    constexpr uint32_t kExportArrow = 0x3D8FE0;              // also in buttons further left
    constexpr int kToolbarBottom = 80, kGaugeAndStatus = 45; // pixels
    open({make_still(dir / "a.png")});
    // Four hours of film keep the export running until it is cancelled below.
    ASSERT_EQ(rx("TRIM 0 IN 0 OUT 14400000").exit_code, 0);

    std::vector<Spot> arrow;
    ASSERT_TRUE(wait_until([&] {
        arrow = spots(desktop.screenshot(window), 0, kToolbarBottom,
                      [](Spot, uint32_t rgb) { return rgb == kExportArrow; });
        return !arrow.empty();
    }));
    // The rightmost pixel of that colour belongs to the export button, as the other buttons that
    // use it lie further left. The wait above makes sure that there is one.
    const Spot button = std::ranges::max(arrow, {}, &Spot::x);
    desktop.click(window, button.x, button.y);
    desktop.activate(desktop.wait_for_window("Export video"));
    enter_name(dir / "out.mp4");
    ASSERT_TRUE(wait_for_log("Rendering " + dir / "out.mp4"));

    const auto gauge = [&] {
        const DecodedPicture now = desktop.screenshot(window);
        // Counts a pixel as blue when its blue exceeds its red by more than 80. The arrow's
        // 0x3D8FE0 would pass with 224 against 61, while greys, with equal parts, don't.
        const auto blue = [](Spot, uint32_t rgb) { return (rgb & 0xFF) > (rgb >> 16) + 80; };
        return spots(now, now.height - kGaugeAndStatus, now.height, blue).size();
    };
    // Other blue in these rows is counted here as well, so only the growth from this first count
    // says that the gauge moves.
    const size_t at_first = gauge();
    EXPECT_TRUE(wait_until([&] { return gauge() > at_first + 100; }));

    // While an export runs, the same button cancels it.
    desktop.click(window, button.x, button.y);
    EXPECT_TRUE(wait_for_log("Render cancelled"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
}

TEST_F(ProgramOnScreen, KeysWorkFromTheStartAndQuitAsksFirst)
{
    open({make_movie(dir / "a.mp4")});
    ASSERT_EQ(rx("PLAYHEAD 1000").exit_code, 0);
    // No click comes before this, so the main window must have the keyboard from the moment it
    // opens.
    desktop.press("bracketleft");
    EXPECT_TRUE(wait_until([] { return rx("RANGE").output.starts_with("1000"); }));
    desktop.press("I");
    EXPECT_TRUE(wait_until([] { return rx("PLAYHEAD").output == "0"; }));

    open_dialog("ctrl+question", "About Zeltovar");
    desktop.press("Return");
    open_dialog("ctrl+q", "Unsaved changes");
    // Return takes the question's default answer, which is to save. The project has no name yet,
    // so the file dialog follows, and the editor quits only after saving.
    desktop.press("Return");
    desktop.activate(desktop.wait_for_window("Save project as"));
    enter_name(dir / "film");
    EXPECT_EQ(editor->exit_code(), 0);
    EXPECT_EQ(editor->output(), "");
    // The name was entered as "film", so the extension was added on saving.
    EXPECT_THAT(read_file(dir / "film.vindelk"), HasSubstr("a.mp4"));
}

TEST_F(ProgramOnScreen, AFieldKeepsItsEditingKeysAndTheMenusTakeTheDesktopsOwn)
{
    constexpr uint32_t kFirstFileFill = 0x5DCAA5, kSelectionFrame = 0xFFFFFF;
    open({make_movie(dir / "a.mp4", {.length = 60'000})});
    std::vector<Spot> clip;
    ASSERT_TRUE(wait_until([&] {
        clip = spots(desktop.screenshot(window), 0, desktop.box_of(window).height,
                     [](Spot, uint32_t rgb) { return rgb == kFirstFileFill; });
        return clip.size() > 100;
    }));
    // The top row of its box, which its name does not reach.
    const Spot top = {std::ranges::max(clip, {}, &Spot::x).x / 2 + clip.front().x / 2,
                      clip.front().y};
    desktop.click(window, top.x, top.y);
    // The selection's white frame covers the box's top row, so the very pixel that was clicked
    // tells when the clip is selected.
    ASSERT_TRUE(wait_until(
        [&] { return desktop.screenshot(window).rgb(top.x, top.y) == kSelectionFrame; }));

    // Select all, copy and paste in the clip's length, beside menus that hold other Ctrl keys.
    desktop.press("Tab Tab Tab Tab ctrl+a");
    desktop.type("2");
    // The field holds "2" by now. Copying it and pasting it at the end makes "22", hence the
    // 0:22.0 in the log. Had a menu taken one of these keys, the length would be another.
    desktop.press("ctrl+a ctrl+c End ctrl+v Return");
    EXPECT_TRUE(wait_for_log("a.mp4 now runs from 0:00.0 to 0:22.0"));

    // Elsewhere Ctrl+A asks nothing, so the keys after it still reach the main window.
    desktop.click(window, top.x, top.y);
    desktop.press("ctrl+a space");
    EXPECT_TRUE(wait_for_log("status  Playing from"));
    desktop.press("space");
    open_dialog("ctrl+shift+s", "Save project as");
    enter_name(dir / "film");
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(dir / "film.vindelk"); }));
}

TEST_F(ProgramOnScreen, AnOpenQuestionHoldsCommandsBackButNotAnInterrupt)
{
    open({make_movie(dir / "a.mp4")});
    open_dialog("ctrl+n", "Unsaved changes");
    Process script({kRxProgram, "-c", "CLIPS"});
    // Going on to a second dialog takes far longer than an answer would.
    desktop.press("Return");
    desktop.activate(desktop.wait_for_window("Save project as"));
    // The command was sent while the question was open and must still be waiting, even after one
    // dialog has given way to the next.
    EXPECT_TRUE(script.running());
    enter_name(dir / "film");
    EXPECT_EQ(script.exit_code(), 0);
    // No clips are left, so the command was carried out after the new project had begun and not in
    // the middle of the questions.
    EXPECT_EQ(script.output(), "0\n");

    // The deepest that questions go: one about overwriting, on top of a file dialog.
    open_dialog("ctrl+shift+s", "Save project as");
    enter_name(dir / "film.vindelk");
    // xdotool prints one window to a line, so a newline inside its output means two windows with
    // this title: the file dialog and the question on top of it.
    ASSERT_TRUE(wait_until([&] {
        return desktop.xdotool("search --onlyvisible --name 'Save project as'").find('\n') !=
               std::string::npos;
    }));
    editor->send_signal(SIGINT);
    EXPECT_EQ(editor->exit_code(), 0);
    // The project in the editor is empty by now. That the file still names a.mp4 shows that the
    // interrupt did not answer the question with yes.
    EXPECT_THAT(read_file(dir / "film.vindelk"), HasSubstr("a.mp4"));
}

} // namespace
