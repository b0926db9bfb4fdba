/*
 * Gives a test a folder of its own and lets it read, write and list files and run commands. The
 * constructor makes the folder and the destructor removes it, so a ScratchDir must outlive
 * whatever uses its paths. use_as_home changes the environment of the whole process, which the
 * commands of run_shell inherit.
 */
#include "support/scratch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/wait.h>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : path_(fs::canonical(fs::temp_directory_path()) / "zt-XXXXXX")
{
    // mkdtemp replaces the six X's in path_ itself, so path_ then names the new folder.
    if (!mkdtemp(path_.data()))
        throw std::system_error(errno, std::generic_category(), path_);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void use_as_home(const ScratchDir &dir)
{
    constexpr std::pair<const char *, const char *> kFolders[] = {
        {"XDG_RUNTIME_DIR", "run"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
    };
    for (const auto &[variable, name] : kFolders) {
        fs::create_directory(dir / name);
        fs::permissions(dir / name, fs::perms::owner_all);
        setenv(variable, (dir / name).c_str(), 1);
    }
    setenv("HOME", dir.path().c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

std::string read_file(const std::string &path)
{
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return std::move(content).str();
}

void write_file(const std::string &path, std::string_view content)
{
    // A bare file name has no parent path until it is made absolute.
    fs::create_directories(fs::absolute(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file << content << std::flush;
}

std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    std::error_code ignored;
    // A folder that can't be opened gives an end iterator, hence an empty list.
    for (const auto &entry : fs::directory_iterator(path, ignored))
        names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

CommandResult run_shell(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::system_error(errno, std::generic_category(), command);
    std::string output;
    std::array<char, 65536> block;
    while (const size_t count = fread(block.data(), 1, block.size(), pipe))
        output.append(block.data(), count);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

std::string shell_word(std::string_view text)
{
    std::string word = "'";
    // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and opens
    // them again: it's becomes 'it'\''s'.
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}
