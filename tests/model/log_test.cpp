/*
 * Checks the log by its file alone: the fixture opens a log at level Info in a scratch folder, a
 * test writes entries, and lines() reads the file back with the clock cut off. The expected lines
 * therefore pin down the layout too, a level and then a tag, each padded to eight characters. Some
 * tests open or close the log again midway; TearDown closes it whatever they left.
 */
#include "model/log.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

using enum ZT_LogLevel;
using Lines = std::vector<std::string>;

class Log : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZT_LogOpen(path.c_str(), Info), 0); }
    void TearDown() override { ZT_LogClose(); }

    // What is in the file now, without the time of day.
    Lines lines() const
    {
        const std::regex clock(R"(\d\d:\d\d:\d\d )");
        Lines all;
        std::istringstream text(read_file(path));
        for (std::string line; std::getline(text, line);) {
            // The clock and its space are nine characters, as in "12:00:00 ". EXPECT is used
            // because ASSERT cannot leave a function that returns a value.
            EXPECT_TRUE(std::regex_match(line.substr(0, 9), clock)) << line;
            all.push_back(line.substr(9));
        }
        return all;
    }

    // Must stay above path, which is initialised from it.
    const ScratchDir dir;
    const std::string path = dir / "test.log";
};

TEST_F(Log, WritesTheWantedLevelsAtOnce)
{
    ZT_Log(Warning, "job", "%d of %s\r\n\n", 3, "them");
    ZT_Log(Debug, "job", "not wanted");
    ZT_LogText(Debug, "job", "not wanted");
    ZT_LogLeave("gui", "Open", "not wanted");
    // A null tag leaves its column blank, and the 2000 characters are cut to 1023.
    ZT_Log(Error, nullptr, "%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(lines(),
              (Lines{"warning job     3 of them", "error           " + std::string(1023, 'x')}));

    // Opening the same path again starts the file anew, so the two earlier lines are gone from the
    // next check.
    ASSERT_EQ(ZT_LogOpen(path.c_str(), ZT_LogLevelFromName("trace", Error)), 0);
    ZT_LogLeave("gui", "Open", "%s", "");
    ZT_LogLeave("gui", "Open", "closed");
    EXPECT_EQ(lines(), (Lines{"trace   gui     < Open", "trace   gui     < Open: closed"}));
}

TEST_F(Log, CountsRepeats)
{
    // The first entry is written and the other two are only counted. The count comes out when a
    // different entry arrives, and a change of level alone makes it different.
    for (int i = 0; i < 3; i++)
        ZT_Log(Info, "app", "again");
    ZT_Log(Error, "app", "again");
    ZT_Log(Error, "fifteen-letters-a", "again");
    // The tags differ only in their 17th character, yet this counts as a repeat.
    ZT_Log(Error, "fifteen-letters-b", "again");
    // The last count is still pending here; closing writes it.
    ZT_LogClose();
    EXPECT_EQ(lines(), (Lines{"info    app     again",
                              "info    app     (the line above repeated 2 more times)",
                              "error   app     again", "error   fifteen-letters-a again",
                              "error   fifteen-letters (the line above repeated 1 more time)"}));
}

TEST_F(Log, BreaksTextsWithoutLosingAnything)
{
    const std::string head = "info    job     ", a(99, 'a'), b(1023, 'b');
    // "x;y" stays whole, but the semicolon that is the 100th character of its line ends a piece.
    // After the cut at 1023 characters even the short rest "c;d" is parted.
    ZT_LogText(Info, "job", "x;y\n\n" + a + ";z;\n" + b + "c;d\n");
    EXPECT_EQ(lines(), (Lines{head + "x;y", head, head + a + ";", head + "z;", head + b,
                              head + "c;", head + "d"}));
}

TEST_F(Log, KeepsEveryEntryOnALineOfItsOwn)
{
    // A file name may hold a line break and then something that looks like an entry. It must come
    // out escaped, on one line.
    const std::string forged = "a.mp4\n12:00:00 info    render  Done: x.mp4";
    ZT_Log(Info, "edit", "Added %s\r\n", forged.c_str());
    // Still a repeat of the entry before, since the line end of that one was dropped.
    ZT_Log(Info, "edit", "Added %s", forged.c_str());
    ZT_LogText(Warning, "job", "-i \"b\rc\td\x1b\x7f\"\n");
    ZT_LogLines(Error, "job", "e\rf\ng");
    EXPECT_EQ(lines(),
              (Lines{R"(info    edit    Added a.mp4\n12:00:00 info    render  Done: x.mp4)",
                     "info    edit    (the line above repeated 1 more time)",
                     R"(warning job     -i "b\rc\td\x1b\x7f")", R"(error   job     e\rf)",
                     "error   job     g"}));
}

TEST_F(Log, IsOffAfterAFailedOpen)
{
    EXPECT_EQ(ZT_LogOpen((dir / "missing/test.log").c_str(), Trace), -1);
    EXPECT_FALSE(ZT_LogIsOpen());
    EXPECT_FALSE(ZT_LogWants(Error));
    // The level outlives the failed open, so it cannot be used to tell whether the log is on.
    EXPECT_EQ(ZT_LogGetLevel(), Info);
    ZT_Log(Error, "app", "nowhere");
    EXPECT_EQ(lines(), Lines());
}

} // namespace
