// A fixture for tests that drive the application's operations. Link zt_test_application.
#pragma once

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Starts the application as the program does, in a home of its own, and shuts it down afterwards.
class ApplicationTest : public testing::Test {
protected:
    ApplicationTest();
    void SetUp() override;
    void TearDown() override;

    // Shuts down and starts again with an empty edit, reading the locale and the settings anew.
    void restart();
    // Does the cache work that reads new files for their fingerprints, and that alone.
    static void read_fingerprints();

    static std::string status();
    // The log file so far.
    static std::string log_text();
    // What follows `start` in the log lines that hold it.
    static std::vector<std::string> logged(std::string_view start);

    ScratchDir dir; // the home, and the place for a test's files
};
