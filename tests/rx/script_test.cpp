// Rexx scripts through zeltovar-rx.
#include "support/editor.h"
#include "support/media.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;

class Scripts : public EditorTest {
protected:
    // Standard error is merged into the output because the tests look for the program's messages
    // there. The arguments are shell text, so a caller quotes what the shell must leave alone.
    static CommandResult run(const std::string &arguments)
    {
        return run_shell(shell_word(kRxProgram) + " " + arguments + " 2>&1");
    }

    // The base class builds dir first, so the tests can use bare names such as b.mp4 for files in
    // it.
    WorkingDir here{dir.path()};
};

TEST_F(Scripts, TheExampleExportsACrossfade)
{
    make_movie("a*.mp4", {.id = 1, .sound = TestSound::Tone});
    make_movie("b.mp4", {.id = 2, .sound = TestSound::Tone});
    start_editor();

    // The quotes keep the shell from expanding a*.mp4, so the pattern itself reaches the script.
    const CommandResult done = run(shell_word(ZT_EXAMPLE_SCRIPT) + " 'a*.mp4' b.mp4 out.mp4");
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(done.output, "Crossfade of 1000 ms\nExport: DONE\n");
    const std::vector<Stamp> stamps = decode_stamps("out.mp4");
    ASSERT_EQ(stamps.size(), 75u);
    // Picture 24 is the last of movie 1 alone. Picture 50 is number 25 of movie 2, which therefore
    // starts at 25 and overlaps movie 1 for 25 pictures.
    EXPECT_EQ(stamps[24], (Stamp{1, 24}));
    EXPECT_EQ(stamps[50], (Stamp{2, 25}));

    const CommandResult refused = run(shell_word(ZT_EXAMPLE_SCRIPT) + " gone.mp4 b.mp4 out.mp4");
    EXPECT_EQ(refused.exit_code, 10);
    EXPECT_THAT(refused.output, HasSubstr("failed: OPEN \"gone.mp4\""));
}

TEST_F(Scripts, GetRcAndResultOfEachCommand)
{
    write_file("ask.rexx", R"(trace off
        address ZELTOVAR
        say arg(1)
        'FORMAT 64 48'; say rc result
        'FORMAT 1 1'; say rc result
        'PLAY STOP'; say rc symbol('RESULT')
        'CLIPS' || '0a'x || 'QUIT'; say rc
        'QUIT'; say rc
        'CLIPS'; exit rc - 13)");
    start_editor();
    const CommandResult asked = run_shell(shell_word(kRxProgram) + " ask.rexx one two");
    // The refused FORMAT 1 1 gives 10 and the format stays at 64 48. PLAY STOP leaves RESULT
    // unset, so symbol gives LIT. The command with a line feed in it is refused whole, since the
    // QUIT after it still finds an editor.
    EXPECT_EQ(asked.output, "one two\n0 64 48 0/1 fit\n10 64 48 0/1 fit\n0 LIT\n10\n0\n");
    // After QUIT the last CLIPS gets 20, and 20 - 13 = 7 becomes the exit code.
    EXPECT_EQ(asked.exit_code, 7);
    EXPECT_EQ(editor->exit_code(), 0);
}

TEST_F(Scripts, WhatCannotRunGivesTwentyAndAMessage)
{
    // A loop without its end can't be parsed. No editor is started in this test, which the CLIPS
    // case relies on.
    write_file("broken.rexx", "do forever\n");
    const std::pair<const char *, const char *> cases[] = {
        {"-c CLIPS", "Zeltovar is not running"},
        {"missing.rexx", "can't run missing.rexx"},
        {"broken.rexx", "can't run broken.rexx"},
        {"-c", "Usage:"},
    };
    for (const auto &[arguments, message] : cases) {
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.exit_code, 20) << arguments;
        EXPECT_THAT(result.output, HasSubstr(message));
    }
}

} // namespace
