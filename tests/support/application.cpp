/*
 * Drives the application's own start and stop sequence inside the test process, with a scratch
 * folder as its home. The constructor sets that home before SetUp opens the locale, the settings
 * and the log. TearDown undoes the steps in reverse order. The helpers read the shared App state
 * and its log file.
 */
#include "support/application.h"

#include "app/app.h"
#include "app/cache_work.h"
#include "app/prefs.h"

#include <sstream>

ApplicationTest::ApplicationTest()
{
    use_as_home(dir);
}

void ApplicationTest::SetUp()
{
    Locale_Open();
    Prefs_Open();
    App_StartLog();
    ASSERT_EQ(App_Init(), 0);
}

void ApplicationTest::TearDown()
{
    App_Cleanup();
    App_StopLog();
    Prefs_Close();
    Locale_Close();
}

void ApplicationTest::restart()
{
    // Named with the class, so that the overrides of a derived fixture don't run here.
    ApplicationTest::TearDown();
    ApplicationTest::SetUp();
}

void ApplicationTest::read_fingerprints()
{
    while (ZT_CacheKeysPending(&App.cache))
        App_PollCache();
}

std::string ApplicationTest::status()
{
    return App.status.c_str();
}

std::string ApplicationTest::log_text()
{
    return read_file(App_LogFile());
}

std::vector<std::string> ApplicationTest::logged(std::string_view start)
{
    std::vector<std::string> rests;
    std::istringstream log(log_text());
    for (std::string line; std::getline(log, line);) {
        if (const size_t at = line.find(start); at != line.npos)
            rests.push_back(line.substr(at + start.size()));
    }
    return rests;
}
