// The built program, run as a user runs it. Link zt_test_editor, which also builds the programs.
#pragma once

#include "support/process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern const char *const kEditorProgram; // zeltovar
extern const char *const kRxProgram;     // zeltovar-rx

// Gives the editor a home of its own. It runs without a display unless the test makes a Desktop
// first. An editor that still runs at the end is interrupted, and has to end well.
class EditorTest : public testing::Test {
protected:
    EditorTest();
    void TearDown() override;

    // Lines of "Key=Value" for the settings file, in place of all it holds.
    void write_settings(std::string_view lines) const;
    // Returns when the editor answers at its port.
    void start_editor(const std::vector<std::string> &files = {});
    // With SIGTERM. Does nothing unless one runs.
    void stop_editor();

    // Sends one command to the port: its return code, and its result without the line end.
    static CommandResult rx(std::string_view command);
    std::string log_text() const;
    bool wait_for_log(std::string_view text) const;

    ScratchDir dir; // the home, and the place for a test's files
    std::unique_ptr<Process> editor;
};
