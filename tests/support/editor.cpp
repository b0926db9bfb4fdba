/*
 * Runs the built editor as a separate process and talks to it through the command line client. The
 * constructor sets the home and the offscreen platform before a test can start anything.
 * start_editor polls with rx until the port answers, and TearDown stops what still runs.
 */
#include "support/editor.h"

#include <csignal>
#include <cstdlib>

const char *const kEditorProgram = ZT_EDITOR_PROGRAM;
const char *const kRxProgram = ZT_RX_PROGRAM;

EditorTest::EditorTest()
{
    use_as_home(dir);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void EditorTest::TearDown()
{
    stop_editor();
}

void EditorTest::write_settings(std::string_view lines) const
{
    write_file(dir / "config/zeltovar/zeltovar.conf", "[General]\n" + std::string(lines) + "\n");
}

void EditorTest::start_editor(const std::vector<std::string> &files)
{
    std::vector<std::string> command = {kEditorProgram};
    command.insert(command.end(), files.begin(), files.end());
    editor = std::make_unique<Process>(command);
    // An editor that dies ends the wait as well, so a failed start is reported with its output and
    // does not use up the whole time.
    const bool settled =
        wait_until([this] { return !editor->running() || rx("CLIPS").exit_code == 0; });
    ASSERT_TRUE(settled && editor->running()) << editor->output();
}

void EditorTest::stop_editor()
{
    // A test may have quit the editor itself, or never started one.
    if (!editor || !editor->running())
        return;
    editor->send_signal(SIGTERM);
    EXPECT_EQ(editor->exit_code(), 0) << editor->output();
}

CommandResult EditorTest::rx(std::string_view command)
{
    // Error text is dropped so that the output holds the result alone; a failure shows in the exit
    // code.
    CommandResult result =
        run_shell(shell_word(kRxProgram) + " -c " + shell_word(command) + " 2>/dev/null");
    if (result.output.ends_with('\n'))
        result.output.pop_back();
    return result;
}

std::string EditorTest::log_text() const
{
    return read_file(dir / "run/zeltovar/Zeltovar.log");
}

bool EditorTest::wait_for_log(std::string_view text) const
{
    return wait_until([&] { return log_text().find(text) != std::string::npos; });
}
