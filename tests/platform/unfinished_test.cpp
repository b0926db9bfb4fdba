#include "platform/unfinished.h"

#include "support/scratch.h"

#include <gmock/gmock.h>

#include <filesystem>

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
    ASSERT_EQ(Unfinished_Commit(std::move(committed)), 0);
    EXPECT_EQ(read_file(dir / "film.mp4"), "new");
    EXPECT_THAT(list_dir(dir.path()), ElementsAre("film.mp4"));
    EXPECT_THAT(list_dir(notes), IsEmpty());
}

TEST_F(Unfinished, StartRemovesOnlyWhatOurWritersThatAreGoneLeft)
{
    const UnfinishedPtr live = Unfinished_Create((dir / "live.mp4").c_str());
    ASSERT_TRUE(live);
    const std::string live_name = fs::path(live->path).filename();
    leave(gone_process(), "");
    // A name may hold a line break.
    leave(gone_process(), "", "newline0", "a\nfilm.mp4");
    // The same number, but another process: the system gave it out again.
    leave(getpid(), "another boot 123", "reused00");
    // Notes that were written by hand, or whose file has gone: they name no file of theirs.
    write_note(std::to_string(gone_process()) + "-other000", live->path, "");
    write_file(dir / "mine.mp4", "a film");
    write_note(std::to_string(gone_process()) + "-byhand00", dir / "mine.mp4", "");
    fs::create_directory(dir / ".zeltovar-1-folder00.x");
    write_note("1-folder00", dir / ".zeltovar-1-folder00.x", "");
    write_note("1-nofile00", dir / ".zeltovar-1-nofile00.x", "");
    std::vector<std::string> kept = {".zeltovar-1-folder00.x", live_name, "mine.mp4"};
    // Only root can give a file away: what is another user's is for them to remove.
    constexpr uid_t kOther = 4321;
    const std::string others = leave(gone_process(), "", "others00");
    if (chown((dir / others).c_str(), kOther, kOther) == 0)
        kept.push_back(others);
    else
        fs::remove(dir / others);

    EXPECT_EQ(Unfinished_Sweep(), 3);
    EXPECT_THAT(list_dir(dir.path()), testing::UnorderedElementsAreArray(kept));
    EXPECT_THAT(list_dir(notes), ElementsAre(fs::path(live->note).filename()));
}

} // namespace
