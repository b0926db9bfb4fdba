// Programs that run beside a test, and waiting for what they do.
#pragma once

#include "support/scratch.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Asks again and again; false when even a very busy machine should have got there.
bool wait_until(const std::function<bool()> &condition);

// Started in the test's environment and working directory. It does not outlive the object, nor a
// test that crashes.
class Process {
public:
    // Each of `environment` is "NAME=value", or "NAME" to remove that variable.
    explicit Process(const std::vector<std::string> &command,
                     const std::vector<std::string> &environment = {});
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool running();
    void send_signal(int signal);
    // Waits for its end. -1 when a signal killed it or it goes on running.
    int exit_code();
    // Its standard output and standard error so far.
    std::string output() const;

private:
    ScratchDir dir_;
    pid_t pid_;
    std::optional<int> status_;
};
