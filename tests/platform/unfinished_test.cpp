#include "platform/unfinished.h"

#include "support/scratch.h"
#include "support/surroundings.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class Unfinished : public testing::Test {
protected:
    Unfinished() { use_as_home(home); }

    // What a writer with that process id leaves when it is killed. Returns the file's name.
    std::string leave(pid_t maker, std::string_view identity, std::string_view tag = "abcd1234",
                      std::string_view target = "film.mp4")
    {
        const std::string note = std::to_string(maker) + "-" + std::string(tag);
        const std::string name = ".zeltovar-" + note + "." + std::string(target);
        write_file(dir / name, "half a film");
        write_note(note, dir / name, identity);
        return name;
    }

    void write_note(const std::string &name, const std::string &path,
                    std::string_view identity) const
    {
        write_file(notes + "/" + name, std::string(identity) + "\n" + path);
    }

    static pid_t gone_process()
    {
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }

    ScratchDir home, dir;
    const std::string notes = home / "cache/zeltovar/Unfinished";
};

TEST_F(Unfinished, IsCommittedUnderTheTargetsNameOrDroppedWithoutATrace)
{
    write_file(dir / "film.mp4", "earlier");
    UnfinishedPtr dropped = Unfinished_Create((dir / "film.mp4").c_str());
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(Unfinished_IsOurName(fs::path(dropped->path).filename().native()));
    EXPECT_THAT(list_dir(notes), testing::SizeIs(1));
    dropped.reset();
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("film.mp4"));
    EXPECT_THAT(list_dir(notes), IsEmpty());

    UnfinishedPtr committed = Unfinished_Create((dir / "film.mp4").c_str());
    ASSERT_EQ(write(committed->fd, "new", 3), 3);
    ASSERT_EQ(Unfinished_Commit(std::move(committed), 3), 0);
    EXPECT_EQ(read_file(dir / "film.mp4"), "new");
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("film.mp4"));
    EXPECT_THAT(list_dir(notes), IsEmpty());
}

TEST_F(Unfinished, ALinkPutInItsPlaceIsNeitherFollowedNorGivenTheName)
{
    write_file(dir / "film.mp4", "earlier");
    write_file(dir / "source.mp4", "footage");
    for (const bool link : {true, false}) {
        UnfinishedPtr file = Unfinished_Create((dir / "film.mp4").c_str());
        ASSERT_TRUE(file);
        // Someone who may write the folder swaps it for a link, or for a file of their own.
        const std::string swapped = dir / "swapped";
        if (link)
            fs::create_symlink("source.mp4", swapped);
        else
            write_file(swapped, "theirs");
        fs::rename(swapped, file->path);
        ASSERT_EQ(write(file->fd, "new", 3), 3);
        EXPECT_EQ(Unfinished_Commit(std::move(file), 3), ESTALE) << link;
        EXPECT_EQ(read_file(dir / "source.mp4"), "footage");
        EXPECT_EQ(read_file(dir / "film.mp4"), "earlier");
        EXPECT_FALSE(fs::is_symlink(dir / "film.mp4"));
        EXPECT_THAT(list_dir(dir.path()), ElementsAre("film.mp4", "source.mp4"));
    }
}

TEST_F(Unfinished, TellsWhatItReplacesAsItWasFoundWhenItWasMade)
{
    write_file(dir / "source.mp4", "footage");
    write_file(dir / "other.mp4", "more footage");
    // A link that was swapped in before the file was made, after the sources were compared with
    // the name.
    fs::create_symlink("source.mp4", dir / "film.mp4");
    const UnfinishedPtr file = Unfinished_Create((dir / "film.mp4").c_str());
    ASSERT_TRUE(file);
    fs::remove(dir / "film.mp4");
    fs::create_symlink("other.mp4", dir / "film.mp4");
    EXPECT_TRUE(Unfinished_Replaces(*file, (dir / "source.mp4").c_str()));
    EXPECT_FALSE(Unfinished_Replaces(*file, (dir / "other.mp4").c_str()));
    EXPECT_FALSE(Unfinished_Replaces(*file, (dir / "missing.mp4").c_str()));
}

TEST_F(Unfinished, AFolderThatTakesNoNewFileHasItsWritableFileWrittenInPlace)
{
    const WithoutPrivileges ordinary_user;
    write_file(dir / "film.mp4", "the earlier film");
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);

    UnfinishedPtr file = Unfinished_Create((dir / "film.mp4").c_str());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->in_place);
    EXPECT_THAT(list_dir(notes), IsEmpty());
    ASSERT_EQ(write(file->fd, "new", 3), 3);
    ASSERT_EQ(Unfinished_Commit(std::move(file), 3), 0);
    EXPECT_EQ(read_file(dir / "film.mp4"), "new");

    // A failure leaves an empty file, which can't be taken for a whole film.
    file = Unfinished_Create((dir / "film.mp4").c_str());
    ASSERT_TRUE(file);
    ASSERT_EQ(write(file->fd, "ha", 2), 2);
    file.reset();
    EXPECT_EQ(read_file(dir / "film.mp4"), "");

    // Killed while it is written, it holds nothing of what was there before.
    write_file(dir / "film.mp4", "the earlier film");
    file = Unfinished_Create((dir / "film.mp4").c_str());
    ASSERT_TRUE(file);
    ASSERT_EQ(write(file->fd, "ha", 2), 2);
    const std::unique_ptr<UnfinishedFile> killed(file.release());
    close(killed->fd);
    close(killed->folder);
    EXPECT_EQ(read_file(dir / "film.mp4"), "ha");

    // Nor is a new file made there.
    std::string reason;
    EXPECT_FALSE(Unfinished_Create((dir / "new.mp4").c_str(), &reason));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(reason, strerror(EACCES));
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("film.mp4"));
}

TEST_F(Unfinished, AnotherUsersWritableFileInASharedFolderIsWrittenInPlace)
{
    // A folder with the sticky bit, of someone else, lets no one but a file's owner rename over it.
    constexpr uid_t kOther = 4321;
    const std::string shared = dir / "shared", film = shared + "/film.mp4";
    fs::create_directory(shared);
    write_file(film, "their earlier film");
    if (chown(shared.c_str(), kOther, kOther) != 0 || chown(film.c_str(), kOther, kOther) != 0)
        GTEST_SKIP() << "only root can give files away";
    chmod(shared.c_str(), 01777);
    chmod(film.c_str(), 0666);
    const WithoutPrivileges ordinary_user;

    UnfinishedPtr file = Unfinished_Create(film.c_str());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->in_place);
    EXPECT_THAT(list_dir(notes), IsEmpty());
    ASSERT_EQ(write(file->fd, "new", 3), 3);
    ASSERT_EQ(Unfinished_Commit(std::move(file), 3), 0);
    EXPECT_EQ(read_file(film), "new");
    EXPECT_THAT(list_dir(shared), ElementsAre("film.mp4"));

    // A new name in it is ours, and is written beside as anywhere.
    file = Unfinished_Create((shared + "/new.mp4").c_str());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->in_place);
}

TEST_F(Unfinished, ALinkThatAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    constexpr uid_t kOther = 65534;
    write_file(dir / "mine/film.mp4", "ours");
    fs::create_directory(dir / "share");
    fs::permissions(dir / "share", fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(dir / "mine/film.mp4", dir / "share/planted.mp4");
    fs::create_symlink(dir / "mine/film.mp4", dir / "share/own.mp4");
    if (lchown((dir / "share/planted.mp4").c_str(), kOther, kOther) != 0)
        GTEST_SKIP() << "only root can make a link of another user";

    std::string reason;
    EXPECT_FALSE(Unfinished_Create((dir / "share/planted.mp4").c_str(), &reason));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(reason, dir / "share/planted.mp4 is a link that another user made");
    EXPECT_EQ(read_file(dir / "mine/film.mp4"), "ours");
    EXPECT_THAT(list_dir(dir / "mine"), ElementsAre("film.mp4"));

    UnfinishedPtr file = Unfinished_Create((dir / "share/own.mp4").c_str());
    ASSERT_TRUE(file);
    ASSERT_EQ(write(file->fd, "new", 3), 3);
    ASSERT_EQ(Unfinished_Commit(std::move(file), 3), 0);
    EXPECT_EQ(read_file(dir / "mine/film.mp4"), "new");
}

TEST_F(Unfinished, AFileWhoseNoteCantBeMadeIsNotMadeAndSaysWhy)
{
    fs::create_directories(fs::path(notes).parent_path());
    write_file(notes, "a file where the notes' folder would be");
    std::string reason;
    EXPECT_FALSE(Unfinished_Create((dir / "film.mp4").c_str(), &reason));
    EXPECT_THAT(reason, testing::StartsWith("no note of it can be kept in " + notes + ": "));
    EXPECT_THAT(list_dir(dir.path()), IsEmpty());
}

TEST_F(Unfinished, StartRemovesOnlyWhatWritersThatAreKnownToBeGoneLeft)
{
    const UnfinishedPtr live = Unfinished_Create((dir / "live.mp4").c_str());
    ASSERT_TRUE(live);
    const std::string live_name = fs::path(live->path).filename();
    // "<machine> <boot> <process namespace> <start>", as the live writer's note has it.
    const std::string ours = read_file(live->note).substr(0, read_file(live->note).find('\n'));
    const std::string system = ours.substr(0, ours.rfind(' '));
    const std::string machine = system.substr(0, system.find(' '));
    const std::string boot = system.substr(0, system.rfind(' '));
    const std::string start = ours.substr(ours.rfind(' ') + 1);

    leave(gone_process(), system + " 1");
    // A name may hold a line break.
    leave(gone_process(), system + " 1", "newline0", "a\nfilm.mp4");
    // The same number, but another process: the system gave it out again.
    leave(getpid(), system + " 1", "reused00");
    // Of an earlier boot of this machine, even with the number and start of one that runs now.
    leave(getpid(), machine + " earlier-boot pid:[1] " + start, "earlier0");
    std::vector<std::string> kept = {
        live_name,
        // A writer that did not say who it was, or that runs elsewhere, may still run.
        leave(gone_process(), "", "unsaid00"),
        leave(gone_process(), boot.substr(boot.find(' ') + 1) + " pid:[1] 1", "oldform0"),
        leave(gone_process(), boot + " pid:[1] 1", "contain0"),
        leave(gone_process(), "another-machine " + system.substr(machine.size() + 1) + " 1",
              "remote00"),
        leave(getpid(), "another-machine earlier-boot pid:[1] " + start, "remote01"),
    };
    // Notes that were written by hand, or whose file has gone: they name no file of theirs.
    write_note(std::to_string(gone_process()) + "-other000", live->path, system + " 1");
    write_file(dir / "mine.mp4", "a film");
    kept.push_back("mine.mp4");
    write_note(std::to_string(gone_process()) + "-byhand00", dir / "mine.mp4", system + " 1");
    fs::create_directory(dir / ".zeltovar-1-folder00.x");
    kept.push_back(".zeltovar-1-folder00.x");
    write_note("1-folder00", dir / ".zeltovar-1-folder00.x", system + " 1");
    write_note("1-nofile00", dir / ".zeltovar-1-nofile00.x", system + " 1");
    // On a drive that isn't mounted yet: the note stays for a later start.
    write_note("1-unmount0", dir / "drive/.zeltovar-1-unmount0.x", system + " 1");
    // Only root can give a file away: what is another user's is for them to remove.
    constexpr uid_t kOther = 4321;
    const std::string others = leave(gone_process(), system + " 1", "others00");
    if (chown((dir / others).c_str(), kOther, kOther) == 0)
        kept.push_back(others);
    else
        fs::remove(dir / others);

    EXPECT_EQ(Unfinished_Sweep(), 4);
    EXPECT_THAT(list_dir(dir.path()), testing::UnorderedElementsAreArray(kept));
    EXPECT_THAT(list_dir(notes), testing::SizeIs(7));
}

TEST_F(Unfinished, ANoteThatNamesNoFileIsRemovedOnceItsWriterWouldHaveWrittenIt)
{
    const auto aged = [](const std::string &path, std::chrono::seconds age) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    };
    const std::pair<std::string, std::string> notes_left[] = {
        {"1-empty000", ""},
        {"1-noline00", "a writer that was killed before the line end"},
        {"1-nopath00", "some identity\n"},
    };
    for (const auto &[name, text] : notes_left) {
        write_file(notes + "/" + name, text);
        aged(notes + "/" + name, std::chrono::seconds(61));
    }
    write_file(notes + "/1-fresh000", "");
    EXPECT_EQ(Unfinished_Sweep(), 0);
    EXPECT_THAT(list_dir(notes), ElementsAre("1-fresh000"));
    aged(notes + "/1-fresh000", std::chrono::seconds(61));
    Unfinished_Sweep();
    EXPECT_THAT(list_dir(notes), IsEmpty());
}

TEST_F(Unfinished, AWriterInAnotherProcessNamespaceKeepsItsFile)
{
    // As in a container or a sandbox: its process numbers are not ours, and its first process is
    // number 1, which runs here too but is another process.
    const std::string target = dir / "film.mp4";
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0)
            _exit(2);
        const pid_t inner = fork();
        if (inner == 0) {
            // With a view of its own processes.
            if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("proc", "/proc", "proc", 0, nullptr) != 0)
                _exit(2);
            _exit(Unfinished_Create(target.c_str()).release() ? 0 : 1);
        }
        int status = 0;
        waitpid(inner, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "this system makes no process namespace for us";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> left = list_dir(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(left[0], testing::StartsWith(".zeltovar-1-"));

    EXPECT_EQ(Unfinished_Sweep(), 0);
    EXPECT_EQ(list_dir(dir.path()), left);
    EXPECT_THAT(list_dir(notes), testing::SizeIs(1));
}

} // namespace
