/*
 * Starts a program with fork and exec, its output going to a file in the object's own directory,
 * and follows it by polling. running() reaps the child and keeps its status in status_; signals,
 * exit code and destructor all go through it. Their waits share one loop with a deadline.
 */
#include "support/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 90s;
constexpr auto kBetweenLooks = 10ms;
constexpr const char *kOutputFile = "output";
constexpr int kCantRun = 127;

[[noreturn]] void become(std::vector<std::string> command, std::vector<std::string> environment,
                         const std::string &output)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (std::string &entry : environment) {
        // putenv keeps the pointer, not a copy, so these strings must live until execvp; the
        // by-value parameter sees to that.
        if (entry.find('=') == std::string::npos)
            unsetenv(entry.c_str());
        else
            putenv(entry.data());
    }
    const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // Both streams share one file offset, so neither overwrites the other. The copies lack
    // close-on-exec and survive execvp.
    dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);

    std::vector<char *> words;
    for (std::string &word : command)
        words.push_back(word.data());
    words.push_back(nullptr);
    execvp(words[0], words.data());
    perror(words[0]);
    _exit(kCantRun);
}

} // namespace

bool wait_until(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kBetweenLooks);
    }
    return true;
}

// dir_ is declared before pid_, so it is built before the fork and both processes hold the same
// path.
Process::Process(const std::vector<std::string> &command,
                 const std::vector<std::string> &environment)
    : pid_(fork())
{
    if (pid_ < 0)
        throw std::system_error(errno, std::generic_category(), command[0]);
    if (pid_ == 0)
        become(command, environment, dir_ / kOutputFile);
}

Process::~Process()
{
    // Asked first, so that an X server can take its socket away.
    send_signal(SIGTERM);
    if (wait_until([this] { return !running(); }))
        return;
    send_signal(SIGKILL);
    // SIGKILL can't be caught; this wait reaps the child.
    waitpid(pid_, nullptr, 0);
}

bool Process::running()
{
    // Once reaped, the pid may pass to another process, so a stored status stops further waitpid
    // and kill calls.
    if (int status = 0; !status_ && waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
    return !status_;
}

void Process::send_signal(int signal)
{
    if (running())
        kill(pid_, signal);
}

int Process::exit_code()
{
    const bool ended = wait_until([this] { return !running(); });
    return ended && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

std::string Process::output() const
{
    return read_file(dir_ / kOutputFile);
}
