// The editor's socket against clients that misbehave, and against other editors.
#include "platform/port.h"
#include "support/editor.h"
#include "support/media.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <list>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A blocking client that sends and reads raw bytes, so that a test can leave a line unfinished,
// stop writing or never read. Each object closes its descriptor when it goes, so objects are built
// in place and not copied.
class RawClient {
public:
    explicit RawClient(const std::string &path) : socket_(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        // With a limit of 60 seconds both ways, a hang becomes a result: a waiting recv fails with
        // EAGAIN, and a send that gets nowhere makes write return false.
        const timeval patience = {.tv_sec = 60, .tv_usec = 0};
        for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO})
            setsockopt(socket_, SOL_SOCKET, option, &patience, sizeof patience);
        sockaddr_un address = {.sun_family = AF_UNIX, .sun_path = {}};
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(connect(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ~RawClient() { close(socket_); }

    bool write(std::string_view bytes) const
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program. A send that takes only part of the bytes counts as a
        // failure too.
        return send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes);
    }

    // Closes one direction only: the editor meets the end of input after the last byte sent, while
    // its answers can still be read.
    void stop_writing() const { shutdown(socket_, SHUT_WR); }

    // Or "closed", or "silent".
    std::string read_line() const
    {
        std::string line;
        // Takes one byte at a time, so that nothing after the newline is consumed and the next
        // call starts at the next answer. A line cut off by the end of the connection is dropped
        // and reported as "closed".
        for (char c;; line += c) {
            if (const ssize_t count = recv(socket_, &c, 1, 0); count <= 0)
                return count < 0 && errno == EAGAIN ? "silent" : "closed";
            if (c == '\n')
                return line;
        }
    }

private:
    int socket_;
};

class PortSocket : public EditorTest {
protected:
    void SetUp() override { start_editor(); }

    const std::string port = dir / "run/zeltovar/ZELTOVAR";
};

TEST_F(PortSocket, AnswersEveryLineInOrderAlsoAfterTheClientHasStoppedWriting)
{
    const RawClient client(port);
    // The first line ends in \r\n and the others in \n, and both must work. REMOVE 9 fails with 10
    // because there is only one clip, and CLIPS after it still answers 1. "TRA" has no newline, so
    // it gets no answer before the connection closes.
    client.write("OPEN " + make_movie(dir / "a.mp4") + "\r\nPLAYHEAD 1000\nREMOVE 9\nCLIPS\nTRA");
    client.stop_writing();
    for (const char *expected : {"0 0", "0 1000", "10", "0 1", "closed"})
        EXPECT_EQ(client.read_line(), expected);
}

TEST_F(PortSocket, CommandsThatHaveComeAreAnsweredAlsoWhenTheEditorQuits)
{
    const RawClient client(port);
    // All three lines go out in one write, so TRACKS has already arrived when QUIT is carried out
    // and must still get its "0 0".
    client.write("CLIPS\nQUIT\nTRACKS\n");
    for (const char *expected : {"0 0", "0", "0 0", "closed"})
        EXPECT_EQ(client.read_line(), expected);
    EXPECT_EQ(editor->exit_code(), 0);
}

TEST_F(PortSocket, ACommandRefusedForItsArgumentsSaysWhyInTheLog)
{
    const std::pair<const char *, const char *> cases[] = {
        {"CROSSFADE 2 1250 fade", "CROSSFADE refused: KIND needs its keyword: KIND fade"},
        {"TRIM", "TRIM refused: CLIP is missing"},
        {"CANCEL", "CANCEL refused: nothing is being rendered"},
        {"DANCE", "Unknown command: DANCE"},
    };
    for (const auto &[command, why] : cases) {
        EXPECT_EQ(rx(command).exit_code, 10) << command;
        EXPECT_TRUE(wait_for_log(why)) << command;
    }
}

TEST_F(PortSocket, RefusesBadLinesAndGoesOn)
{
    std::string garbage;
    // A newline would split the garbage into two lines and so add an answer, so byte 10 is
    // replaced by a zero.
    for (int byte = 0; byte < 256; ++byte)
        garbage += static_cast<char>(byte == '\n' ? 0 : byte);
    // Fills up with spaces to exactly this many bytes, at least 5. A line of 4096 bytes without
    // its newline is the longest accepted; 4097 is refused.
    const auto padded = [](size_t size) { return "CLIPS" + std::string(size - 5, ' '); };

    const RawClient client(port);
    // The explicit length 6 keeps the zero byte after CLIPS, which a plain literal would lose.
    // 2147483648 is one more than a signed 32-bit integer holds.
    for (const std::string &line :
         {std::string(), garbage, std::string("CLIPS\0", 6), padded(4097), padded(3'000'000),
          std::string("PLAYHEAD 2147483648"), std::string("OPEN \"a.mp4"), std::string("DANCE")}) {
        // The good line goes out together with the bad one. Its "0 0" shows that the rest of a
        // refused line, even one of 3,000,000 bytes, was skipped up to its newline and not taken
        // for further commands.
        client.write(line + '\n' + padded(4096) + '\n');
        EXPECT_EQ(client.read_line(), "10") << line.substr(0, 20);
        EXPECT_EQ(client.read_line(), "0 0");
    }
}

TEST_F(PortSocket, ClientsBeyondTheLimitAreToldSoAndNoEarlierOneIsDropped)
{
    // A list never moves its elements, whereas a growing vector would copy the clients and close
    // their sockets with the old copies. Each one stays connected with half a command sent.
    std::list<RawClient> stalled;
    for (size_t i = 0; i < kMaxPortClients; ++i)
        stalled.emplace_back(port).write("CLI");
    const RawClient extra(port);
    EXPECT_EQ(extra.read_line(), "20 " + std::string(kPortFull));
    EXPECT_EQ(extra.read_line(), "closed");
    EXPECT_EQ(rx("CLIPS").exit_code, 20);

    // The first of them, which an earlier editor dropped for the newcomer, is served still.
    stalled.front().write("PS\n");
    // "CLI" from before and "PS" now make CLIPS, so the half line was kept while newcomers were
    // turned away.
    EXPECT_EQ(stalled.front().read_line(), "0 0");
    stalled.pop_front();
    // The editor notices the closed connection at some later moment, so the command is tried until
    // a place is free.
    EXPECT_TRUE(wait_until([] { return rx("FORMAT 64 48").exit_code == 0; }));
    stalled.back().write("PS\n");
    EXPECT_EQ(stalled.back().read_line(), "0 0");
}

TEST_F(PortSocket, AClientThatNeverReadsIsCutOff)
{
    const RawClient deaf(port);
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += "EXPORTSETTINGS\n";
    int rounds = 0;
    // Each round sends 1000 lines of 15 bytes and reads none of the answers. The loop ends at the
    // first write that fails, and until then another client must be served in every round.
    for (; rounds < 1000 && deaf.write(flood); ++rounds)
        EXPECT_EQ(rx("CLIPS").exit_code, 0);
    EXPECT_LT(rounds, 1000);
    EXPECT_EQ(rx("CLIPS").exit_code, 0);
}

TEST_F(PortSocket, OnlyItsOwnUserGetsIn)
{
    EXPECT_EQ(fs::status(dir / "run/zeltovar").permissions(), fs::perms::owner_all);
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can connect as somebody else";

    // Even when the permissions would let a stranger through.
    for (fs::path path = port; path != fs::path(dir.path()).parent_path();
         path = path.parent_path())
        fs::permissions(path, fs::perms::all);
    constexpr uid_t kNobody = 65534;
    // On Linux a Unix socket's peer credentials are those at the time of connecting, so the
    // stranger's identity sticks although root is restored before anything is written.
    ASSERT_EQ(seteuid(kNobody), 0);
    const RawClient stranger(port);
    ASSERT_EQ(seteuid(0), 0);
    stranger.write("CLIPS\n");
    EXPECT_EQ(stranger.read_line(), "closed");
}

TEST_F(PortSocket, ASecondEditorRunsOnAndLeavesThePortAlone)
{
    // Sets a format in the first editor only. Getting it back at the end shows that the port still
    // leads there and not to the second editor.
    rx("FORMAT 64 48");
    Process second({kEditorProgram});
    ASSERT_TRUE(wait_until([&] {
        return second.output().find(
                   "Zeltovar: scripting port not available: another editor has it\n") !=
               std::string::npos;
    }));
    EXPECT_TRUE(second.running());
    second.send_signal(SIGINT);
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_EQ(rx("FORMAT").output, "64 48 0/1 fit");
}

TEST_F(PortSocket, AFallbackFolderThatSomebodyElseTookIsLeftAloneAndThePortFoundElsewhere)
{
    stop_editor();
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    const std::string usual = dir / ("tmp/zeltovar-" + std::to_string(geteuid()));
    fs::create_directories(dir / "tmp");
    fs::create_directory(dir / "theirs");
    // Each entry takes the folder in one way and tells whether that worked, with the words
    // expected in the log. The chown fails for an ordinary user, and that case is then skipped.
    const std::pair<std::function<bool()>, std::string> takers[] = {
        {[&] { return fs::create_symlink(dir / "theirs", usual), true; }, "is a link"},
        // Only root can give it away.
        {[&] { return fs::create_directory(usual), chown(usual.c_str(), 65534, 65534) == 0; },
         "belongs to another user"},
    };
    for (const auto &[take, why] : takers) {
        if (!take())
            continue;
        start_editor();
        EXPECT_EQ(rx("FORMAT 64 48").exit_code, 0);
        EXPECT_TRUE(list_dir(usual).empty()) << why;
        const std::string record = read_file(dir / "cache/zeltovar/temporary-folder");
        // The folder's path follows the first newline of the record and ends in a newline itself,
        // which is cut off before the log's name is added.
        const std::string folder = record.substr(record.find('\n') + 1);
        EXPECT_THAT(read_file(folder.substr(0, folder.size() - 1) + "/Zeltovar.log"),
                    testing::HasSubstr(usual + " " + why + ": the port is "));
        stop_editor();
        fs::remove(usual);
    }
    unsetenv("TMPDIR");
}

TEST_F(PortSocket, ThatAKilledEditorLeftIsTakenOver)
{
    editor->send_signal(SIGKILL);
    // Waits until the process is really gone. SIGKILL leaves it no chance to tidy up, so the
    // socket file must still be there for the next editor to find.
    editor->exit_code();
    ASSERT_TRUE(fs::is_socket(port));
    start_editor();
    stop_editor();
    // The file disappears with the second editor's orderly end, so that editor had made the port
    // its own.
    EXPECT_FALSE(fs::exists(port));
}

} // namespace
