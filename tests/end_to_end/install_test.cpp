// What `cmake --install` puts in place.

#include "support/editor.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;

using Install = EditorTest;

TEST_F(Install, GivesBothProgramsWithADesktopEntryAndItsIcon)
{
    const std::string prefix = dir / "prefix";
    // Errors join the output, so that a failed install shows its reason in the assertion below.
    const CommandResult install =
        run_shell(shell_word(ZT_CMAKE_PROGRAM) + " --install " + shell_word(ZT_BUILD_DIR) +
                  " --prefix " + shell_word(prefix) + " 2>&1");
    ASSERT_EQ(install.exit_code, 0) << install.output;

    const std::string entry = read_file(prefix + "/share/applications/zeltovar.desktop");
    // The line break in front ties the key to the start of a line: TryExec= would not match.
    EXPECT_THAT(entry, HasSubstr("\nExec=zeltovar %F\n"));
    EXPECT_THAT(entry, HasSubstr("\nIcon=zeltovar\n"));
    EXPECT_THAT(read_file(prefix + "/share/icons/hicolor/scalable/apps/zeltovar.svg"),
                HasSubstr("<svg"));

    // The installed editor needs time to open its port, so a new zeltovar-rx is run until one gets
    // an answer.
    editor = std::make_unique<Process>(std::vector{prefix + "/bin/zeltovar"});
    EXPECT_TRUE(wait_until([&] {
        return Process({prefix + "/bin/zeltovar-rx", "-c", "CLIPS"}).exit_code() == 0;
    })) << editor->output();
}

} // namespace
