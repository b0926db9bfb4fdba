#include "platform/paths.h"

#include "support/scratch.h"
#include "support/surroundings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class Paths : public testing::Test {
protected:
    Paths() { use_as_home(dir); }

    ScratchDir dir;
};

TEST_F(Paths, BecomeAbsoluteAndStillLeadToTheSameFile)
{
    fs::create_directories(dir / "films/2026");
    fs::create_symlink("films/2026", dir / "latest");
    const WorkingDir here(dir.path());

    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a.mp4", dir / "a.mp4"},
        {"./take 10:15.mp4", dir / "take 10:15.mp4"},
        {"/home//u/./take 10:15.mp4", "/home/u/take 10:15.mp4"},
        {"/../a", "/a"},
        {"films/2026/../../a", dir / "a"},
        {"latest/a", dir / "latest/a"},
        {"latest/../a", dir / "films/a"},
        {"missing/../a", dir / "missing/../a"},
        {"new/", dir / "new/"},
        {"T:", dir / "run/zeltovar"},
        {"t:Zeltovar.log", dir / "run/zeltovar/Zeltovar.log"},
        {"T:/a", dir / "run/zeltovar/a"},
        {"PROGDIR:Cache", dir / "cache/zeltovar/Cache"},
        {"NIL:", "/dev/null"},
        {"Work:Films/a.mov", std::nullopt},
        {"TT:a", std::nullopt},
        {"http://host/a.mp4", std::nullopt},
        {"", std::nullopt},
        {"a\0b"s, std::nullopt},
    };
    for (const auto &[given, resolved] : cases)
        EXPECT_EQ(Path_Resolve(given), resolved) << given;
    EXPECT_TRUE(fs::is_directory(dir / "cache/zeltovar"));
}

TEST_F(Paths, FallBackWithoutTheXdgVariables)
{
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string temporary = dir / ("zeltovar-" + std::to_string(geteuid()));

    EXPECT_EQ(Path_Resolve("PROGDIR:"), dir / ".cache/zeltovar");
    EXPECT_EQ(Path_ConfigDir(), dir / ".config/zeltovar");
    EXPECT_EQ(Path_Resolve("T:"), temporary);
    setenv("XDG_RUNTIME_DIR", (dir / "gone").c_str(), 1);
    EXPECT_EQ(Path_Resolve("T:"), temporary);
    unsetenv("TMPDIR");
}

TEST_F(Paths, TemporaryFolderIsPrivateOrNotUsed)
{
    const std::string folder = dir / "run/zeltovar";
    ASSERT_TRUE(Path_Resolve("T:"));
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

    fs::permissions(folder, fs::perms::all);
    ASSERT_TRUE(Path_Resolve("T:"));
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

    // Only root can give it away.
    if (chown(folder.c_str(), geteuid() + 1, getegid()) == 0) {
        EXPECT_FALSE(Path_Resolve("T:a"));
    }

    fs::remove(folder);
    fs::create_symlink(dir / "cache", folder);
    EXPECT_FALSE(Path_Resolve("T:a"));
}

} // namespace
