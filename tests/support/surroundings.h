// The awkward machines that a test can put itself on.
#pragma once

#include "support/scratch.h"

#include <cstddef>
#include <string>

#include <signal.h>
#include <sys/resource.h>

// Makes the user's locale German, with a decimal comma, for this process and those it starts. The
// locale is compiled into `dir`, as the machine may not have it. Call it after use_as_home. Like
// Qt at start-up, it also sets the C library's locale, so that plain printf writes a comma.
void use_decimal_comma(const ScratchDir &dir);

// While it lives, writing a file beyond that size fails as on a full disk.
class FullDisk {
public:
    explicit FullDisk(size_t file_size);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    rlimit earlier_limit_;
    sighandler_t earlier_handler_;
};

// While it lives, file permissions hold for this thread even when the tests run as root.
class WithoutPrivileges {
public:
    WithoutPrivileges();
    ~WithoutPrivileges();
    WithoutPrivileges(const WithoutPrivileges &) = delete;
    WithoutPrivileges &operator=(const WithoutPrivileges &) = delete;
};

// While it lives, this is the working directory.
class WorkingDir {
public:
    explicit WorkingDir(const std::string &path);
    ~WorkingDir();
    WorkingDir(const WorkingDir &) = delete;
    WorkingDir &operator=(const WorkingDir &) = delete;

private:
    std::string earlier_;
};
