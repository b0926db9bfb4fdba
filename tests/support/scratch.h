// Temporary folders, files and other programs for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A new, empty folder that is removed with all it holds.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Points HOME and the XDG folders at "run", "cache", "config" and "data" inside `dir`, and sound
// at no real device, so that a test never touches the user's own files, port or speakers.
void use_as_home(const ScratchDir &dir);

// "" when the file can't be read.
std::string read_file(const std::string &path);
// Makes the folders on the way.
void write_file(const std::string &path, std::string_view content);
// The names in a folder, sorted.
std::vector<std::string> list_dir(const std::string &path);

struct CommandResult {
    int exit_code; // -1 when it was killed
    std::string output;
};

// Runs a shell command and collects its standard output.
CommandResult run_shell(const std::string &command);
// The text as one word of a shell command.
std::string shell_word(std::string_view text);
