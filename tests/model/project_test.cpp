/*
 * Checks the project file in both directions: text is parsed into an edit, the edit is compared
 * through describe() or layout(), and it is written back and parsed again. Parsing gives an error
 * together with a line number, and the tests for bad input check both. The same edit object is
 * filled again and again within a test, so each successful parse has to replace what the one
 * before left. The last two tests cut and damage a complete project and ask only for an orderly
 * outcome.
 */
#include "model/project.h"

#include "model/edits.h"
#include "model/timeview.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

using enum ZT_ProjectError;

// Serves as input and as the exact text expected from writing, so spacing, order and comments
// matter here. The cutting and damaging tests start from it too: a setting added here is covered
// by them as well.
const std::string kEverything = R"(ZELTOVAR-PROJECT 2
; Zeltovar project. One setting per line; ';' starts a comment.
; If files have moved, change the paths on the SOURCE lines.
; A path that begins with neither '/' nor a volume name and ':'
; (Work:a.mov) is relative to the folder this file is in.
; Times are in milliseconds.

; 0 = take it from the first clip
OUTPUT-SIZE 1280 720
OUTPUT-RATE 30000 1001
OUTPUT-FIT fill
PAD-COLOR 00A0FF
; export: encoder and quality; encoder, kbit/s and Hz; file suffix
EXPORT-VIDEO libx264 best
EXPORT-SOUND pcm_s16le 192 44100
EXPORT-TYPE mkv
; the marks in the overview; 0 at the end = to the end
RANGE 500 0

SOURCE 1 a.mp4
SOURCE 2 ./take 10:15.mp4
SOURCE 3 /music/Grüße.wav

; TRACK video|audio, bottom first; picture tracks higher up
; are drawn on top. CLIP <source> <in> <out>; each clip
; follows the one before it, unless AT gives its start.

TRACK video
    HIDDEN
CLIP 1 0 5000
CLIP 2 1000 4000
    CROSSFADE 1000
    FIT stretch
    EFFECT fade
        PARAM in 0.3333333333
        PARAM out 2
CLIP 1 0 2000
    CROSSFADE 500 wipeleft

TRACK audio
    MUTED
CLIP 3 0 1000
    AT 250
    VOLUME 0
)";

// Lines 1 to 3 of a project.
const std::string kOneClip = "ZELTOVAR-PROJECT 2\nSOURCE 1 a.mp4\nCLIP 1 0 100\n";

class Project : public testing::Test {
protected:
    // The result and the line.
    std::pair<ZT_ProjectError, int> parse(std::string_view text, std::string_view dir = "/films")
    {
        // Starts at a value that no test expects, so a parse that fails to set the line is
        // noticed.
        int line = -1;
        const ZT_ProjectError error = ZT_ProjectParse(tl.get(), text, dir, &line);
        return {error, line};
    }

    // Whatever the text, it gives a sound edit or the number of one of its lines.
    void expect_orderly(const std::string &text)
    {
        const auto [error, line] = parse(text);
        if (error != Ok) {
            // A lone '\r' ends a line too. "\r\n" is counted twice here, which only makes the
            // upper bound looser.
            const auto line_ends = std::ranges::count(text, '\n') + std::ranges::count(text, '\r');
            EXPECT_TRUE(line >= (error == NotAProject ? 0 : 1) && line <= line_ends + 1) << text;
            return;
        }
        EXPECT_EQ(broken_invariant(*tl), "") << text;
        EXPECT_GE(ZT_TimelineViewLength(tl.get()) * kUsPerMs, 0);
        const std::string read = describe(*tl);
        // The text is complete before parse() starts to overwrite tl, and the description to
        // compare with was taken one line earlier.
        EXPECT_EQ(parse(project_text(*tl, "/films")), kRead) << text;
        EXPECT_EQ(describe(*tl), read);
    }

    static constexpr std::pair kRead = {Ok, 0};
    // Only the holder is const; the edit it points to is changed by the tests.
    const Edit tl = make_edit();
};

std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}

TEST_F(Project, ReadsAndWritesEverySetting)
{
    ASSERT_EQ(parse(kEverything), kRead);
    // Numbers that count from 1 in the file count from 0 here. PAD-COLOR 00A0FF is 41215. The
    // second clip starts at 5000 - 1000 = 4000 and, being 3000 long, ends at 7000, so the third
    // starts at 7000 - 500 = 6500.
    EXPECT_EQ(describe(*tl), "frame 1280 720 30000 1001 2 41215\n"
                             "export libx264 4 pcm_s16le 192 44100 mkv\n"
                             "range 500 0\n"
                             "source /films/a.mp4\n"
                             "source /films/take 10:15.mp4\n"
                             "source /music/Grüße.wav\n"
                             "track 0 0 1\n"
                             "track 1 1 0\n"
                             "clip 0 0 0 0 5000 1 0  0\n"
                             "clip 1 0 4000 1000 4000 1 1000  3\n"
                             "effect fade\n"
                             "param in 0.3333333333\n"
                             "param out 2\n"
                             "clip 0 0 6500 0 2000 1 500 wipeleft 0\n"
                             "clip 2 1 250 0 1000 0 0  0\n");
    EXPECT_EQ(project_text(*tl, "/films"), kEverything);

    // The header is a comment, so files saved with its earlier words read the same.
    const std::string read = describe(*tl);
    std::string earlier = kEverything;
    const size_t words = earlier.find("; A path");
    // The replacement runs up to "Times", which then goes on in the same comment line after "is
    // in. ".
    earlier.replace(words, earlier.find("Times") - words,
                    "; A path without a volume name (no ':') is relative to the\n"
                    "; drawer this file is in. ");
    ASSERT_EQ(parse(earlier), kRead);
    EXPECT_EQ(describe(*tl), read);

    // The buffer is exactly as long as the text. Writing must report failure rather than hand out
    // a text without its end mark.
    std::string buf(kEverything.size(), '\0'); // no room for the NUL
    EXPECT_EQ(ZT_ProjectWrite(tl.get(), "/films", buf), -1);
}

TEST_F(Project, AnEmptyEditHasOnlyItsDefaults)
{
    ZT_TimelineInit(tl.get());
    // Because the text ends here, no RANGE, SOURCE or TRACK line is written for an empty edit.
    EXPECT_TRUE(project_text(*tl).ends_with(
        "OUTPUT-FIT fit\nPAD-COLOR 000000\n"
        "; export: encoder and quality; encoder, kbit/s and Hz; file suffix\n"
        "EXPORT-VIDEO mpeg4 high\nEXPORT-SOUND aac 160 48000\nEXPORT-TYPE mp4\n"));
}

TEST_F(Project, SourcesMoveWithTheirFolder)
{
    // Names that could be misread: a colon like a volume's, spaces at the front and doubled,
    // comment signs, and letters outside ASCII.
    for (const char *name : {"a.mp4", "take 10:15.mp4", " a  b.mp4", "; #", "日本/é:.mp4"}) {
        for (const std::string dir : {"/home/u/", "/"}) {
            tl->sources[0].path = dir + name;
            ASSERT_TRUE(ZT_ProjectHoldsPath(tl->sources[0].path));
            // Written relative to one folder and read in another, so a source beside the project
            // must follow it to /mnt/copy.
            ASSERT_EQ(parse(project_text(*tl, dir), "/mnt/copy"), kRead);
            EXPECT_EQ(tl->sources[0].path.view(), std::string("/mnt/copy/") + name);
        }
    }
    // A blank at the end would be lost in reading, and a line break would start a new setting, so
    // such paths are refused before they are saved.
    for (const char *path : {"", "/a.mp4 ", "/a\nCLIP 1 0 5", "/a\r"})
        EXPECT_FALSE(ZT_ProjectHoldsPath(path)) << path;
}

TEST_F(Project, ForgivesAHandsWriting)
{
    // The 600 blanks and dots make lines longer than a path can be; neither may count as part of a
    // value. Words after a complete value are ignored, and so is the second header line.
    ASSERT_EQ(parse("# mine\r\n\r\n  ZELTOVAR-PROJECT\t1 or so\r"
                    "OUTPUT-FIT Default \n"
                    "PAD-COLOR 0xff123456\n"
                    "RANGE 20\n"
                    "SOURCE 1 a.mp4" +
                    std::string(600, ' ') +
                    "\n"
                    "CLIP +1 0 100 the opening" +
                    std::string(600, '.') +
                    "\n"
                    "track audio\nZELTOVAR-PROJECT 9\n"
                    "CLIP 1 0 100\nCROSSFADE 5000 fade slowly\n"
                    "EFFECT e\nPARAM odd\x7F 1\n"
                    "TRACK Audio\nCLIP 1 0 100"),
              kRead);
    // Keywords need their capitals: "track audio" is passed over, so the second clip joins the
    // first on a track that no TRACK line began. The value in "TRACK Audio" may have any case. The
    // crossfade of 5000 is cut to the 100 that the clips have.
    EXPECT_EQ(layout(*tl), "0-100 0-100x | 0-100");
    EXPECT_EQ(tl->tracks[1].kind, ZT_TrackKind::Audio);
    EXPECT_EQ(std::tuple(tl->out_fit, tl->pad_color, tl->range_start, tl->range_end),
              std::tuple(ZT_Fit::Fit, 0x123456u, 20, 0));
}

TEST_F(Project, AStartAfterACrossfadeShortensIt)
{
    for (const auto &[start, expected] :
         {std::pair("90", "0-100 90-190x"), {"150", "0-100 150-250"}}) {
        // The crossfade of 40 puts the second clip at 60. A start of 90 leaves an overlap of 10,
        // and a start of 150 leaves none, so the crossfade goes.
        ASSERT_EQ(parse(kOneClip + "CLIP 1 0 100\nCROSSFADE 40\nAT " + start), kRead);
        EXPECT_EQ(layout(*tl), expected);
        EXPECT_EQ(broken_invariant(*tl), "");
    }
}

TEST_F(Project, KnowsItsHeader)
{
    // 4294967298 is 2 more than a 32-bit number can count, so it would pass for version 2 if it
    // were cut to 32 bits. The case with three lines shows that "\r\n" counts as one line end.
    const struct {
        const char *text;
        ZT_ProjectError error;
        int line;
    } cases[] = {
        {"", NotAProject, 0},
        {"; only this\n\n", NotAProject, 0},
        {";\r\n\r\nOUTPUT-SIZE 1 1\r\n", NotAProject, 3},
        {"ZELTOVAR-PROJECT", NotAProject, 1},
        {"ZELTOVAR-PROJECT 0", NotAProject, 1},
        {"ZELTOVAR-PROJECT 2b", NotAProject, 1},
        {"ZELTOVAR-PROJECT 4294967298", NotAProject, 1},
        {"\nZELTOVAR-PROJECT 3", NewerVersion, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.text), std::pair(c.error, c.line)) << c.text;
}

TEST_F(Project, NamesTheLineThatCannotBeRead)
{
    // Names of 32 characters are too long. Several numbers below are a valid value plus 2 to the
    // power of 32, such as 4294967321 for 25, and catch a check made after narrowing. "/films/"
    // and 505 letters make 512 characters, one more than a path holds. A clip of 100 placed at
    // 999999999901 would end one past the latest time.
    const std::string name32(32, 'n');
    // Of each, the last line is bad.
    const std::string cases[] = {
        "OUTPUT-SIZE 640",
        "OUTPUT-SIZE 640 -1",
        "OUTPUT-RATE 4294967321 1",
        "OUTPUT-FIT fit well",
        "PAD-COLOR 12345G",
        "PAD-COLOR",
        "EXPORT-VIDEO mpeg4",
        "EXPORT-VIDEO mpeg4 High",
        "EXPORT-VIDEO a:b high",
        "EXPORT-VIDEO " + name32 + " high",
        "EXPORT-SOUND aac 641 48000",
        "EXPORT-SOUND aac 160 7999",
        "EXPORT-SOUND aac 4294967456 48000",
        "EXPORT-SOUND aac 160 4295015296",
        "EXPORT-TYPE m_4",
        "EXPORT-TYPE matroska",
        "RANGE",
        "RANGE 0 -1",
        "RANGE 0 99999999999999999999",
        "SOURCE 3 b.mp4",
        "SOURCE 2",
        "SOURCE 2 /" + std::string(511, 'n'),
        "SOURCE 2 " + std::string(505, 'n'), // too long only with its folder
        "SOURCE 2" + std::string(560, ' ') + "/b.mp4.backup",
        std::string("SOURCE 2 /b.mp4\0.backup", 23),
        "TRACK subtitles",
        "MUTED 1",
        "CLIP 1 0",
        "CLIP 1 5 5",
        "CLIP 9 -1 5",
        "CLIP 1 0 9223372036854775807",
        "CLIP 1 0 1000000000000", // ends too late after the first clip
        "AT 5 ms",
        "AT 50\nAT 49",
        "AT 999999999901",
        "TRACK video\nAT 5",
        "CROSSFADE 10",
        "CLIP 1 0 100\nCROSSFADE 0",
        "CLIP 1 0 100\nCROSSFADE 10 Wipe",
        "CLIP 1 0 100\nCROSSFADE 10 " + name32,
        "VOLUME -0.1",
        "VOLUME 1,5",
        "VOLUME nan",
        "VOLUME inf",
        "FIT snug",
        "EFFECT",
        "EFFECT " + name32,
        "EFFECT fade\nPARAM in",
        "EFFECT fade\nPARAM in -1e999",
        "EFFECT fade\nPARAM " + name32 + " 1",
        "EFFECT fade\nCLIP 1 0 100\nPARAM in 1",
    };
    for (const std::string &lines : cases) {
        const int last = 4 + static_cast<int>(std::ranges::count(lines, '\n'));
        EXPECT_EQ(parse(kOneClip + lines + "\n;\nTRACK video\n"), std::pair(BadLine, last))
            << lines;
    }
    // A number that no SOURCE line has given is an error of its own, while one outside the
    // possible range, like the 9 in "CLIP 9 -1 5", comes with a line that is bad anyway.
    EXPECT_EQ(parse(kOneClip + "CLIP 2 0 5"), std::pair(MissingSource, 4));
    EXPECT_EQ(parse("ZELTOVAR-PROJECT 2\nHIDDEN"), std::pair(BadLine, 2));
}

TEST_F(Project, StopsAtTheFirstEntryTooMany)
{
    std::string sources, params = "EFFECT fade\n";
    // Source 1 is in kOneClip already, so number 33 is the one too many.
    for (int i = 2; i <= 33; i++)
        sources += "SOURCE " + std::to_string(i) + " a.mp4\n";
    // Eight names fill the effect. The second "a" only sets its value again and takes no new
    // place, so the "i" after it is the first to be refused.
    for (const char name : std::string("abcdefghai"))
        params += std::string("PARAM ") + name + " 1\n";
    for (const std::string &lines : {sources, params, repeated("TRACK video\n", 16),
                                     repeated("CLIP 1 0 5\n", 256), repeated("EFFECT e\n", 9)}) {
        // Here the last line ends in '\n' itself, hence 3 and not 4 as in the test above.
        const int last = 3 + static_cast<int>(std::ranges::count(lines, '\n'));
        EXPECT_EQ(parse(kOneClip + lines), std::pair(TooMany, last)) << lines;
    }
}

TEST_F(Project, TheLargestValuesReadBack)
{
    // Without its crossfade the second clip would end too late.
    const Edit largest = make_edit("0-1000000000000 999999999990-1000000000000x");
    largest->clips[0].volume = DBL_MAX;
    ZT_EffectSetParam(ZT_ClipAddEffect(&largest->clips[0], "e"), "p", -DBL_MAX);
    ASSERT_EQ(parse(project_text(*largest)), kRead);
    EXPECT_EQ(layout(*tl), layout(*largest));
    // Not compared for equality: the file keeps a limited number of digits, as in 0.3333333333
    // above.
    EXPECT_GT(tl->clips[0].volume, 1e308);
    // What cannot be read back must be refused beforehand: a value that is no number, or a name
    // that would fall into two words.
    EXPECT_FALSE(ZT_ProjectHoldsParam("p", NAN));
    EXPECT_FALSE(ZT_ProjectHoldsParam("two words", 1));
}

TEST_F(Project, SurvivesBeingCutShortAnywhere)
{
    // Stops at the first failure, or one mistake would be reported for hundreds of lengths.
    for (size_t length = 0; length < kEverything.size() && !HasFailure(); length++)
        expect_orderly(kEverything.substr(0, length));
}

TEST_F(Project, SurvivesRandomDamage)
{
    // Besides plain noise there are values close to the limits. The clip of 3000 set to start at
    // 999999997000 ends exactly at the latest time, while the one of 5000 would end too late. The
    // 570 blanks are longer than a path may be.
    const std::string scraps[] = {"-",
                                  " ",
                                  "\r",
                                  "999999999",
                                  "99999999999999999999",
                                  "e308",
                                  "nan",
                                  std::string(5000, '7'),
                                  std::string(570, ' '),
                                  "\nAT 6000\n",
                                  "\nAT 999999997000\n",
                                  "\nCROSSFADE 2500\n",
                                  "\nCLIP 1 0 999999992000\n",
                                  "\nTRACK video\n"};
    // A fixed seed, so a failing round comes up again in the next run.
    std::mt19937 random(1);
    for (int round = 0; round < 3000 && !HasFailure(); round++) {
        std::string text = kEverything;
        for (unsigned damages = 1 + random() % 3; damages > 0; damages--) {
            // One damage erases at most 19 characters and a round has at most three, so the text
            // cannot become empty and the remainder is always defined.
            const size_t at = random() % text.size();
            const std::string &scrap = scraps[random() % std::size(scraps)];
            switch (random() % 4) {
            case 0:
                // Any byte may come out, NUL and halves of UTF-8 letters included.
                text[at] = static_cast<char>(random());
                break;
            case 1:
                text.erase(at, random() % 20);
                break;
            case 2:
                text.insert(at, scrap);
                break;
            default:
                // Adds the scrap at the end of a line, where it extends the last value or, with
                // its own line break, becomes a setting. In the last line find() gives npos, which
                // min() turns into the end of the text.
                text.insert(std::min(text.find('\n', at), text.size()), scrap);
            }
        }
        expect_orderly(text);
    }
}

} // namespace
