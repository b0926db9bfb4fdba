// Every command of the port, through zeltovar-rx and the built editor.
#include "support/editor.h"
#include "support/media.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// The replies begin with a code: 0 for a command carried out, 10 for one refused wholly or in
// part, 20 when no editor answers.
class PortCommands : public EditorTest {
protected:
    // A command, and its reply as the socket carries it.
    using Exchange = std::pair<std::string, std::string>;

    void SetUp() override
    {
        make_movie("my film.mp4", {.id = 1, .length = 4000, .sound = TestSound::Tone});
        make_movie("b.mkv", {.id = 2});
        // With the background work off, a test sees only the work that its own commands start. The
        // settings must be written before start_editor, which each test calls itself.
        write_settings("MakeProxies=0\nBackgroundRender=0\nShowPictures=0");
    }

    // Joins code and result with a space, or gives the code alone when the result is empty: "0 6",
    // but "10".
    static std::string reply(std::string_view command)
    {
        const auto [code, result] = rx(command);
        return std::to_string(code) + (result.empty() ? "" : " " + result);
    }

    // The commands run in order on one editor, so each expected reply rests on those before it. A
    // wrong reply does not stop the rest, and later mismatches may only follow from the first.
    static void talk(std::initializer_list<Exchange> exchanges)
    {
        for (const auto &[command, expected] : exchanges)
            EXPECT_EQ(reply(command), expected) << command;
    }

    // Sends the command again and again, so it is only for those that merely ask.
    static bool comes_to(std::string_view command, std::string_view expected)
    {
        return wait_until([&] { return reply(command) == expected; });
    }

    // Set up after the base's dir and before SetUp runs, so the relative names in SetUp and in the
    // tests lie in the test's own folder.
    WorkingDir here{dir.path()};
};

TEST_F(PortCommands, BuildAnEditThatIsSavedAndOpenedAgain)
{
    make_sound("music.wav");
    // Numbers must keep their decimal point in commands and in the project file even where the
    // locale writes a comma: 0.25 below would fail otherwise.
    use_decimal_comma(dir);
    start_editor();
    // SPLIT without a track cuts both tracks at 1500, which makes six clips: three of the film,
    // b.mkv and two of the music. REMOVE 1 renumbers those after it, so 2 is then b.mkv and 4 the
    // music's end. Clip 1 can't move to 999 because clip 0 ends at 1000. The edit ends at 1200 +
    // 2000 + 2000 - 500 = 4700. The fade-out is cut to 750, what the fade-in of 250 leaves of a
    // clip of 1000.
    talk({
        {"SAVEPROJECT", "10"},
        {"OPEN \"my film.mp4\"", "0 0"},
        {"open missing.mp4", "10"},
        {"APPEND 0 b.mkv", "0"},
        {"APPEND 0 music.wav", "10"},
        {"OPEN FILE=music.wav", "0 1"},
        {"TRACKS", "0 2"},
        {"SPLIT AT 1000 TRACK 0", "0"},
        {"SPLIT 1500", "0"},
        {"SPLIT 0", "10"},
        {"CLIPS", "0 6"},
        {"REMOVE 1", "0"},
        {"REMOVE 5", "10"},
        {"TRIM 1 out=3500", "0"},
        {"TRIM 1 IN 3500", "10"},
        {"trim 7 in=100", "10"},
        {"MOVE 1 1200", "0"},
        {"MOVE 1 999", "10"},
        {"MOVE 4 AT 300 TRACK 2", "0 4"},
        {"MOVE 4 0 0", "10"},
        {"CROSSFADE 2 9000 KIND wipeleft", "0 2000"},
        {"CROSSFADE 2 500", "0 500"},
        {"CROSSFADE 0 500", "10"},
        {"VOLUME 0 50", "0"},
        {"VOLUME 9 50", "10"},
        {"FIT 2 Fill", "0"},
        {"FIT 2 squeeze", "10"},
        {"MODULES", "0 fade"},
        {"EFFECT 0 fade", "0 0"},
        {"EFFECT 0 fade", "0 1"},
        {"EFFECT 0 sparkle", "10"},
        {"REMOVEEFFECT 0 1", "0"},
        {"REMOVEEFFECT 0 1", "10"},
        {"SETPARAM 0 0 in 0.25", "0"},
        {"SETPARAM 0 0 in nan", "10"},
        {"FADES 0 OUT 5000", "0 250 750"},
        {"FADES 9", "10"},
        {"RANGE FROM 2000", "0 2000 4700"},
        {"RANGE CLEAR", "0 0 4700"},
        {"RANGE 3000 1000", "0 1000 3000"},
        {"SAVEPROJECT edit.vindelk", "0 " + dir / "edit.vindelk"},
        {"NEWPROJECT", "0"},
        {"CLIPS", "0 0"},
        {"OPENPROJECT b.mkv", "10"},
        {"OPENPROJECT edit.vindelk", "0"},
        {"RANGE", "0 1000 3000"},
        {"SAVEPROJECT", "0 " + dir / "edit.vindelk"},
    });
    // The last SAVEPROJECT wrote this after the project had been opened again, so the text has
    // also survived being read. Clips name their source by a number from 1, then their in and out
    // points. AT stands only where a clip doesn't begin right after the one before it or at the
    // track's start.
    EXPECT_THAT(read_file("edit.vindelk"), HasSubstr(R"(
TRACK video
CLIP 1 0 1000
    VOLUME 0.5
    EFFECT fade
        PARAM in 0.25
        PARAM out 0.75
CLIP 1 1500 3500
    AT 1200
CLIP 2 0 2000
    CROSSFADE 500 wipeleft
    FIT fill

TRACK audio
CLIP 3 0 1500

TRACK audio
CLIP 3 1500 2000
    AT 300
)"));
}

TEST_F(PortCommands, ANameWithALineBreakIsRefusedAndForgesNoLineOfTheLog)
{
    // Has the form of a genuine log line, so it would pass for one if the break before it reached
    // the log.
    const std::string forged = "12:00:00 info    render  Done: x.mp4";
    // The port carries no line break, but a carriage return; the command line carries either.
    for (const std::string &name : {"a\n" + forged, "b\r" + forged, std::string("edit\r.vindelk")})
        std::filesystem::copy_file("my film.mp4", name);
    // Nor may a name that a link leads to.
    std::filesystem::create_symlink("c\nout.mp4", "link.mp4");
    start_editor({dir / ("a\n" + forged)});
    // The film gets track 0, so the file from the command line has added none; the single track at
    // the end shows the same for the files refused here.
    talk({
        {"OPEN \"my film.mp4\"", "0 0"},
        {"OPEN \"./b\r" + forged + "\"", "10"},
        {"APPEND 0 \"./b\r" + forged + "\"", "10"},
        {"OPENPROJECT \"edit\r.vindelk\"", "10"},
        {"SAVEPROJECT \"edit\r.vindelk\"", "10"},
        {"EXPORT \"out\r.mp4\"", "10"},
        {"EXPORTRANGE \"out\r.gif\"", "10"},
        {"GRAB \"frame\r.png\"", "10"},
        {"EXPORT link.mp4", "10"},
        {"TRACKS", "0 1"},
    });
    EXPECT_FALSE(std::filesystem::exists("out\r.mp4"));
    // The link's own name is harmless; its target's name is what counts.
    EXPECT_FALSE(std::filesystem::exists("c\nout.mp4"));

    const std::string log = log_text();
    // The log spells a break as a backslash and a letter, which the raw strings below match.
    const std::string unkept = ": its name holds a line break\n";
    EXPECT_THAT(log, HasSubstr("status  Can't open " + dir / R"(a\n)" + forged + unkept));
    EXPECT_THAT(log, HasSubstr("status  Can't open " + dir / R"(b\r)" + forged + unkept));
    EXPECT_THAT(log, HasSubstr("status  Can't save " + dir / R"(out\r.mp4)" +
                               ": its name holds a line break\n"));
    // getline splits at line feeds only, so a carriage return would stay within its line, where
    // the pattern refuses it.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_THAT(
            line,
            MatchesRegex("[0-9]{2}:[0-9]{2}:[0-9]{2} (error|warning|info|debug|trace) [^\r]*"));
    // The pattern above would accept the forged line, so its place at the start of a line is ruled
    // out separately.
    EXPECT_THAT(log, testing::Not(HasSubstr("\n" + forged)));
}

TEST_F(PortCommands, SetTheFormatAndTheExportSettings)
{
    start_editor();
    // A refused word doesn't undo the others: "FPS 2x FIT stretch" answers 10 and keeps the rate,
    // yet sets the fit. The odd width 641 becomes 640.
    talk({
        {"FORMAT", "0 0 0 0/1 fit"},
        {"FORMAT 641 360 FPS 30000/1001 FIT fill PADCOLOR #ff8000", "0 640 360 30000/1001 fill"},
        {"FORMAT FPS 25/0", "10 640 360 30000/1001 fill"},
        {"FORMAT FPS 2x FIT stretch", "10 640 360 30000/1001 stretch"},
        {"FORMAT WIDTH 100 FPS 25", "10 640 360 25/1 stretch"},
        {"FORMAT 0 0 FPS auto PADCOLOR 100000000", "10 0 0 0/1 stretch"},
        {"FORMAT FIT default", "10 0 0 0/1 stretch"},
        {"EXPORTSETTINGS", "0 mpeg4 high aac 160 48000 mp4"},
        {"EXPORTSETTINGS VIDEO mjpeg QUALITY BEST SOUND mp2 192 44100 TYPE .MKV",
         "0 mjpeg best mp2 192 44100 mkv"},
        {"EXPORTSETTINGS QUALITY superb TYPE avi", "10 mjpeg best mp2 192 44100 mkv"},
        {"EXPORTSETTINGS BITRATE 5", "10 mjpeg best mp2 192 44100 mkv"},
        {"SAVEPROJECT edit.vindelk", "0 " + dir / "edit.vindelk"},
    });
    // The colour is not part of FORMAT's reply, so the file has to show that the refused 100000000
    // left it alone.
    EXPECT_THAT(read_file("edit.vindelk"), HasSubstr("PAD-COLOR FF8000\n"));
}

TEST_F(PortCommands, FormatReadsItsNumbersAsTheCLibraryDoes)
{
    start_editor();
    const auto saved_colour = [] {
        rx("SAVEPROJECT edit.vindelk");
        const std::string text = read_file("edit.vindelk");
        std::smatch colour;
        return std::regex_search(text, colour, std::regex("PAD-COLOR (\\w+)")) ? colour.str(1) : "";
    };
    // Reading stops at the first character that can't belong to the number, and anything left over
    // is refused: "ff 80" leaves " 80", "0x" leaves the x, and a lone space is left whole. Empty
    // text leaves nothing and counts as 0.
    const struct {
        const char *padcolor, *reply, *saved;
    } colours[] = {
        {"\"#ff8000\"", "0", "FF8000"}, {"\"\"", "0", "000000"},    {"\" +80\"", "0", "000080"},
        {"\"#\"", "0", "000000"},       {"\" \"", "10", "102030"},  {"\"ff 80\"", "10", "102030"},
        {"\"-1\"", "10", "102030"},     {"\"0x\"", "10", "102030"},
    };
    for (const auto &[padcolor, code, saved] : colours) {
        // Set anew each time, so that a refused value shows as 102030 and not as the colour of the
        // case before.
        rx("FORMAT PADCOLOR #102030");
        EXPECT_EQ(reply(std::string("FORMAT PADCOLOR ") + padcolor),
                  code + std::string(" 0 0 0/1 fit"))
            << padcolor;
        EXPECT_EQ(saved_colour(), saved) << padcolor;
    }
    // 4294967321 is 2^32 + 25, which would pass as 25 if it were cut to 32 bits.
    talk({
        {"FORMAT FPS \" 24\"", "0 0 0 24/1 fit"},
        {"FORMAT FPS +30000/+1001", "0 0 0 30000/1001 fit"},
        {"FORMAT FPS \"25/ 2\"", "0 0 0 25/2 fit"},
        {"FORMAT FPS \"25 \"", "10 0 0 25/2 fit"},
        {"FORMAT FPS -25", "10 0 0 25/2 fit"},
        {"FORMAT FPS 4294967321", "10 0 0 25/2 fit"},
        {"FORMAT FPS \"\"", "0 0 0 0/1 fit"},
    });
}

TEST_F(PortCommands, ExportAndGrabFrames)
{
    start_editor();
    // Refused while there are no clips, and later for b.mkv, which the export would overwrite
    // while reading it.
    talk({{"RENDERSTATUS", "0 IDLE"},
          {"EXPORT out.mp4", "10"},
          {"GRAB frame.png", "10"},
          {"OPEN b.mkv", "0 0"},
          {"EXPORT b.mkv", "10"},
          {"EXPORT out.mp4", "0"}});
    ASSERT_TRUE(comes_to("RENDERSTATUS", "0 DONE"));
    EXPECT_EQ(decode_stamps("out.mp4"), stamp_run(2, 0, 50));

    talk({{"EXPORT quick.mp4 PREVIEW", "0"}});
    ASSERT_TRUE(comes_to("RENDERSTATUS", "0 DONE"));
    EXPECT_EQ(probe_stream("quick.mp4", "v", "width"), "320");

    talk({{"RANGE 1000 1600", "0 1000 1600"}, {"EXPORTRANGE range.gif WIDTH 64 FPS 5", "0"}});
    ASSERT_TRUE(comes_to("RENDERSTATUS", "0 DONE"));
    EXPECT_EQ(probe_stream("range.gif", "v", "width"), "64");
    // 600 ms at 5 pictures a second.
    EXPECT_EQ(decode_pictures("range.gif").size(), 3u);

    // The export starts, so the command succeeds and the failure shows only in the status; GRAB
    // below does its work at once and answers 10 itself.
    talk({{"EXPORTRANGE nowhere/range.anim", "0"}});
    EXPECT_TRUE(comes_to("RENDERSTATUS", "0 FAILED"));

    talk({{"PLAYHEAD -5", "0 0"},
          {"PLAYHEAD 1200", "0 1200"},
          {"GRAB here.png FULL", "0 1200"},
          {"GRAB end.iff AT 9000", "0 1960"},
          {"GRAB nowhere/frame.png", "10"}});
    // GRAB without AT takes the playhead's 1200 ms, picture 30.
    EXPECT_EQ(decode_stamps("here.png"), stamp_run(2, 30, 1));
    EXPECT_EQ(probe_stream("here.png", "v", "width"), "128");
    EXPECT_EQ(decode_stamps("end.iff"), stamp_run(2, 49, 1));
}

TEST_F(PortCommands, AnswerAndCancelWhileAnExportRuns)
{
    start_editor({make_still("title.png")});
    // A still can be drawn out to any of these lengths: 2000000000 ms is some 23 days, so the
    // export can't finish before CANCEL.
    talk({{"TRIM 0 0 2000000000", "0"}, {"EXPORT long.mp4", "0"}});
    EXPECT_THAT(reply("RENDERSTATUS"), MatchesRegex("0 RUNNING [0-9]+ 2000000000"));
    talk({{"EXPORT second.mp4", "10"},
          // Its end would put the film in the place of the clip's footage.
          {"OPEN long.mp4", "10"},
          {"APPEND 0 long.mp4", "10"},
          {"PLAY", "10"},
          {"PREVIEW", "10"},
          {"CANCEL", "0"},
          {"RENDERSTATUS", "0 CANCELLED"},
          // It has ended: nothing was stopped.
          {"CANCEL", "10"}});
    EXPECT_FALSE(std::filesystem::exists("long.mp4"));
}

TEST_F(PortCommands, PlayAndRenderAPreview)
{
    const std::string playlist = dir / "run/zeltovar/zeltovar-preview.m3u";
    start_editor();
    talk({{"PLAY", "10"}, {"PREVIEW", "10"}, {"OPEN \"my film.mp4\"", "0 0"}, {"PLAY 3000", "0"}});
    EXPECT_TRUE(wait_for_log("Played to the end"));

    talk({{"PREVIEW AT 3000", "0 " + playlist}});
    ASSERT_TRUE(wait_for_log("Preview ready to the end"));
    // From 3000 ms, picture 75, one second is left of the film's four.
    EXPECT_EQ(decode_stamps(dir / "run/zeltovar/zeltovar-preview-000.mp4"), stamp_run(1, 75, 25));

    // The gap of 15 minutes before the clip keeps playback and preview busy until they are
    // stopped.
    talk({{"MOVE 0 900000", "0"}, {"PLAY", "0"}, {"PLAY STOP", "0"}});
    EXPECT_THAT(log_text(), HasSubstr("status  Stopped at"));
    talk({{"PREVIEW", "0 " + playlist}, {"PREVIEW STOP", "0"}});
    EXPECT_THAT(log_text(), HasSubstr("Preview stopped"));
}

TEST_F(PortCommands, SwitchTheBackgroundWork)
{
    start_editor({"b.mkv"});
    // Of ON and OFF the later word wins, while AUTO overrides the width given with it. The last
    // number of CACHE is the work still to do; RENDERAHEAD gives the pieces done and their total.
    talk({{"CACHE ON OFF", "0 OFF 320 0"},
          {"CACHE WIDTH 480", "0 OFF 480 0"},
          {"CACHE AUTO WIDTH 480", "0 OFF 320 0"},
          {"RENDERAHEAD", "0 OFF 0 1"},
          {"CACHE ON", "0 ON 320 1"}});
    EXPECT_TRUE(comes_to("CACHE", "0 ON 320 0"));
    talk({{"RENDERAHEAD ON", "0 ON 0 1"}});
    EXPECT_TRUE(comes_to("RENDERAHEAD", "0 ON 1 1"));
}

TEST_F(PortCommands, QuitIsAnsweredAndAsksNothing)
{
    start_editor({"b.mkv"});
    // The refused QUIT must leave the editor running, or the second would get no answer.
    talk({{"QUIT now", "10"}, {"QUIT", "0"}});
    EXPECT_EQ(editor->exit_code(), 0);
    talk({{"CLIPS", "20"}});
}

} // namespace
