/*
 * Checks that a save either puts the new text in place or leaves the earlier file, and that
 * reading, saving and opening a device refuse the wrong kind of file. The fixture gives each test
 * a scratch home and a folder holding one file, so a leftover shows up in the listing. Failures
 * are brought about for real, with a size limit, a kill, withdrawn permissions and links.
 */
#include "platform/files.h"
#include "platform/unfinished.h"

#include "support/scratch.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

constexpr size_t kRoomLeft = 1000;

class SafeSave : public testing::Test {
protected:
    SafeSave()
    {
        use_as_home(home);
        write_file(path, "earlier");
    }

    void expect_untouched() const
    {
        EXPECT_EQ(read_file(path), "earlier");
        EXPECT_THAT(list_dir(dir.path()), ElementsAre("file"));
    }

    ScratchDir home, dir;
    // Built from `dir`, so it has to be declared after it.
    const std::string path = dir / "file";
};

TEST_F(SafeSave, KeepsPermissionsAndOwner)
{
    chmod(path.c_str(), 0640);
    // Only root can give a file away; for others it is their own that must stay.
    constexpr uid_t kOther = 4321;
    const bool given_away = chown(path.c_str(), kOther, kOther) == 0;

    ASSERT_EQ(File_SaveSafely(path.c_str(), "new"), 0);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & ALLPERMS, 0640u);
    EXPECT_EQ(status.st_uid, given_away ? kOther : geteuid());
    EXPECT_EQ(read_file(path), "new");
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("file"));
}

TEST_F(SafeSave, WritesWhereALinkLeads)
{
    // Folding the link's ".." as text would lead to `path`.
    write_file(dir / "deep/file", "earlier");
    fs::create_directories(dir / "deep/folder");
    fs::create_symlink("../file", dir / "deep/folder/link");
    fs::create_symlink("deep/folder", dir / "shortcut");
    fs::create_symlink("not yet", dir / "dangling");
    fs::create_symlink("ring", dir / "ring");

    // The link is read from deep/folder, so its "../file" is deep/file. A save that put a file in
    // the place of the link itself would fail the last check.
    EXPECT_EQ(File_SaveSafely((dir / "shortcut/link").c_str(), "new"), 0);
    EXPECT_EQ(read_file(dir / "deep/file"), "new");
    EXPECT_EQ(read_file(path), "earlier");
    EXPECT_EQ(File_SaveSafely((dir / "dangling").c_str(), "first"), 0);
    EXPECT_EQ(read_file(dir / "not yet"), "first");
    EXPECT_EQ(File_SaveSafely((dir / "ring").c_str(), "new"), ELOOP);
    for (const char *link : {"shortcut/link", "dangling", "ring"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
}

TEST_F(SafeSave, FullDiskLeavesTheEarlierFile)
{
    // A short text waits in a buffer and fails only when that is flushed.
    for (const size_t size : {kRoomLeft + 1, kRoomLeft * 1000}) {
        // The comma keeps the temporary FullDisk alive just until the save returns, so the limit
        // is gone before the checks and their output.
        const int result =
            (FullDisk(kRoomLeft), File_SaveSafely(path.c_str(), std::string(size, 'x')));
        EXPECT_EQ(result, EFBIG) << size;
        expect_untouched();
    }
}

TEST_F(SafeSave, KillPartWayLeavesTheEarlierFileAndALeftoverThatTheNextStartRemoves)
{
    const auto save_until_killed = [this] {
        const FullDisk full(kRoomLeft);
        // Set after FullDisk, so that going over the limit kills the child on the spot. SIGKILL
        // can't be caught, so no cleanup in that process runs.
        signal(SIGXFSZ, [](int) { raise(SIGKILL); });
        File_SaveSafely(path.c_str(), std::string(kRoomLeft * 1000, 'x'));
    };
    // The kill happens in a child process; this one lives on and sees the folder as a crash would
    // leave it.
    EXPECT_EXIT(save_until_killed(), testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(read_file(path), "earlier");
    const std::vector<std::string> names = list_dir(dir.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(Unfinished_IsOurName(names[0])) << names[0];

    EXPECT_EQ(Unfinished_Sweep(), 1);
    expect_untouched();
    EXPECT_THAT(list_dir(home / "cache/zeltovar/Unfinished"), testing::IsEmpty());
}

TEST_F(SafeSave, TheLongestNameKeepsItsSuffix)
{
    // The unfinished file's name would be longer than a name can be.
    const std::string name = std::string(251, 'x') + ".png";
    const std::string long_path = dir / name;
    ASSERT_EQ(name.size(), 255u);
    ASSERT_EQ(File_SaveSafely(long_path.c_str(), "new"), 0);
    EXPECT_EQ(read_file(long_path), "new");
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("file", name));
}

TEST_F(SafeSave, RespectsWriteProtectionAndWritesInPlaceWhereOnlyTheFolderIsGuarded)
{
    // Root passes the permission checks, so without this both halves would prove nothing.
    const WithoutPrivileges ordinary_user;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
    std::string reason;
    EXPECT_EQ(File_SaveSafely(path.c_str(), "new", &reason), EACCES);
    EXPECT_EQ(reason, strerror(EACCES));
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    expect_untouched();

    // With the folder closed no second file can be put beside the first, so the new text goes
    // straight into the existing one.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(File_SaveSafely(path.c_str(), "new"), 0);
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(read_file(path), "new");
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("file"));
}

TEST_F(SafeSave, NeverWritesUnderAnotherName)
{
    // The byte E9 alone is not valid UTF-8, and some file systems refuse it. Then nothing may
    // appear under a changed name.
    const std::string latin1 = dir / "caf\xE9";
    if (File_SaveSafely(latin1.c_str(), "new") == 0)
        EXPECT_EQ(read_file(latin1), "new");
    else
        expect_untouched();
}

TEST(Files, PipesAndFoldersAreNeitherReadNorReplaced)
{
    const ScratchDir dir;
    use_as_home(dir);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const auto &[path, why] : {std::pair{dir / "pipe", EPERM}, {dir / "folder", EISDIR}}) {
        const fs::file_type type = fs::status(path).type();
        // Opening a pipe that has no writer normally blocks, so a plain open would hang the test
        // here.
        EXPECT_FALSE(File_Read(path.c_str(), 1 << 20));
        EXPECT_EQ(File_SaveSafely(path.c_str(), "new"), why);
        EXPECT_EQ(fs::status(path).type(), type) << path;
    }
}

TEST(Files, OnlyADeviceIsOpenedAsOneAndNothingElseIsMadeOrEmptied)
{
    const ScratchDir dir;
    const int null_device = File_OpenDevice("/dev/null");
    ASSERT_GE(null_device, 0);
    EXPECT_EQ(write(null_device, "x", 1), 1);
    close(null_device);

    // A link to the device may have been swapped for one to a file since the device was seen.
    write_file(dir / "film.mp4", "footage");
    fs::create_symlink(dir / "film.mp4", dir / "link");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A pipe without a reader fails a non-blocking open for writing with ENXIO. The link gives
    // ENODEV because what counts is the file it leads to.
    for (const auto &[name, why] :
         {std::pair{"film.mp4", ENODEV}, {"link", ENODEV}, {"pipe", ENXIO}, {"missing", ENOENT}}) {
        EXPECT_EQ(File_OpenDevice((dir / name).c_str()), -1) << name;
        EXPECT_EQ(errno, why) << name;
    }
    // Creating or truncating on open would show here, as an added name or as lost footage.
    EXPECT_EQ(read_file(dir / "film.mp4"), "footage");
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("film.mp4", "link", "pipe"));
}

} // namespace
