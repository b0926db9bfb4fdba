/*
 * Checks how a path is made absolute, where the program's folders lie, and how a path is walked
 * link by link. The fixture makes a scratch folder the home, and expected results are built from
 * it. Resolving takes names such as T: and PROGDIR: to real folders and keeps a path leading to
 * the same file; walking then takes out the links, or stops at one that must not be followed.
 */
#include "platform/paths.h"

#include "support/scratch.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr uid_t kOtherUser = 65534;

class Paths : public testing::Test {
protected:
    Paths() { use_as_home(dir); }

    ScratchDir dir;
};

TEST_F(Paths, BecomeAbsoluteAndStillLeadToTheSameFile)
{
    fs::create_directories(dir / "films/2026");
    fs::create_symlink("films/2026", dir / "latest");
    // Relative names resolve against the working directory, so it has to be the scratch folder
    // while the table runs.
    const WorkingDir here(dir.path());

    // A ".." is folded only where that leads to the same place. latest is a link to films/2026, so
    // latest/../a is films/a, while missing/../a stays as it is, since nothing tells where missing
    // would lead. The colon behind "./" belongs to a file name, but the one in Work: marks an
    // unknown volume.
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
    // A relative value counts as unset, so the config folder falls back to .config in the home.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string temporary = dir / ("zeltovar-" + std::to_string(geteuid()));

    EXPECT_EQ(Path_Resolve("PROGDIR:"), dir / ".cache/zeltovar");
    EXPECT_EQ(Path_ConfigDir(), dir / ".config/zeltovar");
    EXPECT_EQ(Path_Resolve("T:"), temporary);
    // A runtime folder that does not exist is passed over in the same way as an unset one.
    setenv("XDG_RUNTIME_DIR", (dir / "gone").c_str(), 1);
    EXPECT_EQ(Path_Resolve("T:"), temporary);
    unsetenv("TMPDIR");
}

TEST_F(Paths, ATakenTemporaryFolderIsLeftAloneForAPrivateOneThatIsFoundAgain)
{
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string usual = dir / ("zeltovar-" + std::to_string(geteuid()));
    ASSERT_EQ(Path_Resolve("T:"), usual);
    EXPECT_EQ(fs::status(usual).permissions(), fs::perms::owner_all);
    EXPECT_EQ(Path_TemporaryProblem(), "");
    // Frees the name, so that each taker can occupy it in its own way.
    fs::remove(usual);

    const std::pair<std::function<void()>, std::string> takers[] = {
        {[&] { fs::create_symlink(dir / "cache", usual); }, " is a link"},
        {[&] { fs::create_directory(usual), fs::permissions(usual, fs::perms::all); },
         " is open to other users"},
        // Only root can give it away.
        {[&] { fs::create_directory(usual), (void)!chown(usual.c_str(), kOtherUser, kOtherUser); },
         geteuid() == 0 ? " belongs to another user" : " is open to other users"},
    };
    for (const auto &[take, why] : takers) {
        take();
        const auto taken = fs::symlink_status(usual);
        const auto folder = Path_Resolve("T:");
        ASSERT_TRUE(folder) << why;
        EXPECT_THAT(*folder, testing::StartsWith(usual + "-"));
        EXPECT_EQ(fs::symlink_status(*folder).permissions(), fs::perms::owner_all);
        EXPECT_EQ(Path_TemporaryProblem(), usual + why);
        // Found again, as a script finds it.
        EXPECT_EQ(Path_Resolve("T:ZELTOVAR"), *folder + "/ZELTOVAR");
        EXPECT_EQ(fs::symlink_status(usual).permissions(), taken.permissions());
        EXPECT_EQ(fs::symlink_status(usual).type(), taken.type());

        // A record of another boot is not followed: the system may have given the name away.
        write_file(dir / "cache/zeltovar/temporary-folder", "another boot\n" + *folder + "\n");
        // The record still names a good folder, but its first line does not match this boot, so
        // the answer must be a different one.
        EXPECT_NE(Path_Resolve("T:"), folder);
        fs::remove_all(*folder);
        fs::remove(usual);
    }
}

TEST_F(Paths, ALinkInASharedFolderIsFollowedOnlyWhenItIsOursOrTheFolderOwners)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a link of another user";
    struct Case {
        fs::perms folder_mode;
        uid_t folder_owner, link_owner;
        bool followed;
    };
    const uid_t us = geteuid();
    // A link is followed when it is ours, when it belongs to the folder's owner, or when others
    // can't write the folder. The second row meets none of these; the last has the same owners but
    // no write bit for group or others, so it is followed.
    const Case cases[] = {
        {fs::perms::all | fs::perms::sticky_bit, us, us, true},
        {fs::perms::all | fs::perms::sticky_bit, us, kOtherUser, false},
        {fs::perms::all | fs::perms::sticky_bit, kOtherUser, kOtherUser, true},
        {fs::perms::all | fs::perms::sticky_bit, kOtherUser, us, true},
        {fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid, us, kOtherUser, false},
        {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, us, kOtherUser,
         true},
    };
    write_file(dir / "mine/film.mp4", "ours");
    for (const Case &c : cases) {
        const std::string share = dir / "share";
        fs::create_directory(share);
        fs::create_symlink(dir / "mine/film.mp4", share + "/film.mp4");
        fs::create_symlink(dir / "mine", share + "/folder");
        // lchown changes the link itself; chown would follow it and give away the film and its
        // folder.
        for (const char *link : {"/film.mp4", "/folder"})
            ASSERT_EQ(lchown((share + link).c_str(), c.link_owner, c.link_owner), 0);
        ASSERT_EQ(chown(share.c_str(), c.folder_owner, c.folder_owner), 0);
        fs::permissions(share, c.folder_mode);

        SCOPED_TRACE(std::to_string(static_cast<int>(c.folder_mode)) + " " +
                     std::to_string(c.link_owner));
        PathWay way;
        EXPECT_EQ(Path_Walk(share + "/film.mp4", &way), c.followed ? 0 : EACCES);
        // foreign_link names the link that stopped the walk and is empty when none did.
        EXPECT_EQ(way.foreign_link, c.followed ? "" : share + "/film.mp4");
        // A folder on the way counts as much as the last name.
        EXPECT_EQ(Path_Walk(share + "/folder/new.mp4", &way), c.followed ? 0 : EACCES);
        // A refused walk leaves the link and the rest of the path as they were. new.mp4 does not
        // exist, which is no error for a last name.
        EXPECT_EQ(way.real, c.followed ? dir / "mine/new.mp4" : share + "/folder/new.mp4");
        // Nor does ".." after it take the link out of the path before the walk can meet it.
        const auto resolved = Path_Resolve(share + "/folder/../film.mp4");
        ASSERT_TRUE(resolved);
        EXPECT_EQ(Path_Walk(*resolved, &way), c.followed ? 0 : EACCES) << *resolved;
        fs::remove_all(share);
    }
}

TEST_F(Paths, AWalkTakesOutEveryLinkAndStopsAtWhatIsMissing)
{
    fs::create_directories(dir / "films/2026");
    fs::create_symlink("films/2026", dir / "latest");
    fs::create_symlink("../a.mp4", dir / "films/2026/link");
    fs::create_symlink("ring", dir / "ring");
    // latest/link goes through two links: films/2026 first, then ../a.mp4 seen from there, which
    // gives films/a.mp4. A missing last name is fine, but a missing folder on the way gives
    // ENOENT, with the rest of the path kept.
    const std::tuple<std::string, int, std::string, std::string> cases[] = {
        {"latest/b.mp4", 0, dir / "films/2026/b.mp4", "b.mp4"},
        {"latest/link", 0, dir / "films/a.mp4", "a.mp4"},
        {"latest/../a.mp4", 0, dir / "films/a.mp4", "a.mp4"},
        {"latest/", 0, dir / "films/2026", ""},
        {"missing/a.mp4", ENOENT, dir / "missing/a.mp4", "missing"},
        {"ring", ELOOP, dir / "ring", ""},
    };
    for (const auto &[given, error, real, name] : cases) {
        PathWay way;
        EXPECT_EQ(Path_Walk(dir / given, &way), error) << given;
        EXPECT_EQ(way.real, real) << given;
        if (error == 0) {
            EXPECT_EQ(way.name, name) << given;
        }
    }
}

} // namespace
