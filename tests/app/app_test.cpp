/*
 * Tests the application from start to cleanup: its greeting, status line and log, and what it
 * leaves on disk. The tests work on the global App through the App_ functions and check files
 * below the fixture's `dir`.
 */
#include "app/app.h"

#include "app/cache_work.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/prefs.h"
#include "model/log.h"
#include "support/application.h"
#include "support/media.h"

#include <gmock/gmock.h>

using testing::Contains;
using testing::Each;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

using Application = ApplicationTest;

// Uses no fixture, so that cleanup runs without a start before it.
TEST(ApplicationNeverStarted, CanBeCleanedUp)
{
    App_Cleanup();
    App_StopLog();
    EXPECT_FALSE(App.backend);
}

TEST_F(Application, StartsWithAGreetingAndALog)
{
    EXPECT_EQ(status(), "Drop a video file in the window, or click Add file.");
    EXPECT_EQ(App_LogFile(), dir / "run/zeltovar/Zeltovar.log");
    const std::string log = log_text();
    EXPECT_THAT(log.substr(0, log.find('\n')),
                EndsWith("info    app     Zeltovar 1.1 (22.11.2026), log level info"));
    EXPECT_THAT(log, HasSubstr("info    status  " + status()));
}

TEST_F(Application, ShuttingDownLeavesNoUnfinishedFile)
{
    ASSERT_EQ(App_AddFile(make_movie(dir / "a.mp4")), 0);
    const std::string cache = dir / "cache/zeltovar/Cache";
    read_fingerprints();
    App_PollCache();
    // Makes sure that there is a partial file to remove; without one, the check after the cleanup
    // would pass on nothing.
    ASSERT_THAT(list_dir(cache), Contains(HasSubstr("-part")));
    ASSERT_EQ(App_Export(dir / "data/out.mp4", ZT_JobQuality::Full), 0);

    App_Cleanup();
    EXPECT_THAT(list_dir(cache), Each(Not(HasSubstr("-part"))));
    EXPECT_THAT(list_dir(dir / "data"), IsEmpty());
    // Cleanup ends the work in progress but keeps the clip in the edit.
    EXPECT_EQ(App.timeline.nclips, 1);
}

TEST_F(Application, StatusIsOneLineCutBetweenCharactersAndIsNoFormat)
{
    App_SetStatus("Added a\nb\r\x1b.mp4");
    // The raw string expects the control characters spelt out as backslash sequences, so the
    // status fills one line of the log.
    EXPECT_EQ(status(), R"(Added a\nb\r\x1b.mp4)");
    EXPECT_THAT(log_text(), EndsWith(" status  " + status() + "\n"));
    App_SetStatus(std::string(300, 'x'));
    EXPECT_EQ(status(), std::string(255, 'x'));
    // The euro sign takes three bytes in UTF-8, and 253 + 3 is one more than the 255 that fit, so
    // it is dropped whole.
    App_SetStatus(std::string(253, 'x') + "€");
    EXPECT_EQ(status(), std::string(253, 'x'));
    App_SetStatus("100%s%n");
    EXPECT_THAT(log_text(), EndsWith("100%s%n\n"));
}

TEST_F(Application, LogSwitchActsAtOnceAndIsRemembered)
{
    App_SetStatus("before");
    App_SetLogging(true);
    EXPECT_THAT(log_text(), HasSubstr("before"));

    App_SetLogging(false);
    restart();
    EXPECT_FALSE(App_LogEnabled());
    // The old closing line is still the last, so the restarted application has written nothing.
    EXPECT_THAT(log_text(), EndsWith("Log closed\n"));

    Prefs_Store("LogFile", dir / "my.log");
    Prefs_Store("LogLevel", "debug");
    // Both preferences were stored while the log was off; switching it on has to pick them up
    // without a restart.
    App_SetLogging(true);
    EXPECT_THAT(read_file(dir / "my.log"), HasSubstr("log level debug"));
}

TEST_F(Application, RunsWithoutALogThatCannotBeOpened)
{
    for (const std::string &path : {dir / "missing/my.log", std::string("Work:my.log")}) {
        Prefs_Store("LogFile", path);
        restart();
        EXPECT_FALSE(ZT_LogIsOpen()) << path;
        // The chosen name is still reported, although no log is open.
        EXPECT_EQ(App_LogFile(), path);
    }
}

} // namespace
