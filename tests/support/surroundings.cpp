/*
 * Changes process or thread state so that tests meet a foreign locale, a file size limit, missing
 * privileges or another working directory. The classes make the change in the constructor and undo
 * it in the destructor, so nested ones end in reverse order. use_decimal_comma has no such undo:
 * its environment and locale stay.
 */
#include "support/surroundings.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void use_capabilities(bool on)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    syscall(SYS_capget, &header, sets);
    // The permitted set is left alone, so the effective one can be filled from it again later.
    for (auto &set : sets)
        set.effective = on ? set.permitted : 0;
    syscall(SYS_capset, &header, sets);
}

} // namespace

void use_decimal_comma(const ScratchDir &dir)
{
    constexpr const char *kLocale = "de_DE.UTF-8";
    const std::string folder = dir / "locales";
    fs::create_directory(folder);
    run_shell("localedef -i de_DE -f UTF-8 " + shell_word(folder + "/" + kLocale));
    setenv("LOCPATH", folder.c_str(), 1);
    setenv("LC_ALL", kLocale, 1);
    // With LOCPATH set, glibc's newlocale() leaks, and a library under FFmpeg calls it as it loads.
    const std::string known_leaks = folder + "/known-leaks";
    write_file(known_leaks, "leak:argz_add_sep\n");
    setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions='" + known_leaks + "'").c_str(), 1);
    if (!setlocale(LC_ALL, ""))
        throw std::runtime_error("localedef did not make a German locale");
}

// By default SIGXFSZ ends the process; ignored, it leaves the write to fail with EFBIG.
FullDisk::FullDisk(size_t file_size) : earlier_handler_(signal(SIGXFSZ, SIG_IGN))
{
    getrlimit(RLIMIT_FSIZE, &earlier_limit_);
    // The hard limit stays, as an unprivileged process could not raise it again.
    const rlimit limit = {file_size, earlier_limit_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk()
{
    setrlimit(RLIMIT_FSIZE, &earlier_limit_);
    signal(SIGXFSZ, earlier_handler_);
}

WithoutPrivileges::WithoutPrivileges()
{
    use_capabilities(false);
}

WithoutPrivileges::~WithoutPrivileges()
{
    use_capabilities(true);
}

WorkingDir::WorkingDir(const std::string &path) : earlier_(fs::current_path())
{
    fs::current_path(path);
}

WorkingDir::~WorkingDir()
{
    std::error_code ignored;
    fs::current_path(earlier_, ignored);
}
