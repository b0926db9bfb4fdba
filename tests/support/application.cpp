#include "support/application.h"

#include "app/app.h"
#include "app/prefs.h"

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
    ApplicationTest::TearDown();
    ApplicationTest::SetUp();
}

std::string ApplicationTest::status()
{
    return App.status.c_str();
}

std::string ApplicationTest::log_text()
{
    return read_file(App_LogFile());
}
