/*
 * Turns the settings file into a list of lines, where a setting also has its parsed key and value.
 * Reading folds that list into a map; updating replaces or inserts lines in it and writes every
 * text back, so comments and other sections pass through. Nothing is kept between calls: each read
 * or update starts from the disk.
 */
#include "platform/settings_file.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char *kFileName = "zeltovar.conf";
constexpr const char *kSection = "[General]";
constexpr std::string_view kBlanks = " \t";

struct Line {
    std::string text;
    std::string key = "", value = ""; // the key is empty unless the line is one of our settings
};

std::optional<fs::path> file_path()
{
    const auto folder = Path_ConfigDir();
    if (!folder)
        return std::nullopt;
    return fs::path(*folder) / kFileName;
}

std::string_view trimmed(std::string_view text)
{
    // For blanks alone the search gives npos, which min turns into the size; below, npos + 1 wraps
    // to 0, so the result is empty.
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

bool is_key(std::string_view key)
{
    // Refusing # and ; keeps a commented-out "#Volume=5" from counting as a setting.
    return !key.empty() && key == trimmed(key) && key.find_first_of("=[;#\r\n") == key.npos;
}

void read_setting(Line *line)
{
    const std::string_view text = line->text;
    const size_t equals = text.find('=');
    if (equals == text.npos || !is_key(trimmed(text.substr(0, equals))))
        return;
    // The key is not empty here, so equals - 1 is a valid index. "A = b" gives "b", but "A= b"
    // keeps its blank.
    const std::string_view value = text.substr(equals + 1);
    // Whoever writes "Key = Value" does not mean the blanks.
    const bool spaced = kBlanks.find(text[equals - 1]) != kBlanks.npos;
    line->key = trimmed(text.substr(0, equals));
    line->value = spaced ? trimmed(value) : value;
}

std::optional<std::vector<Line>> read_lines(const fs::path &path)
{
    std::error_code ignored;
    // Only a file known to be missing counts as empty; after any other error the reading decides,
    // so that an update doesn't take an unreadable file for a blank one.
    if (fs::status(path, ignored).type() == fs::file_type::not_found)
        return std::vector<Line>();
    const auto texts = File_ReadLines(path.c_str());
    if (!texts)
        return std::nullopt;

    std::vector<Line> lines;
    bool in_section = true; // a file written by hand may lack the heading
    for (const std::string &text : *texts) {
        if (trimmed(text).starts_with('['))
            in_section = trimmed(text) == kSection;
        lines.push_back({text});
        if (in_section)
            read_setting(&lines.back());
    }
    return lines;
}

// After the section's last setting or its heading, which is added when there is neither.
std::vector<Line>::iterator place_for_setting(std::vector<Line> *lines)
{
    // base() of a reverse iterator is the place just after the line it found: with [General], A=1,
    // [Other] that is index 2, before [Other].
    const auto last = std::find_if(lines->rbegin(), lines->rend(), [](const Line &line) {
        return !line.key.empty() || trimmed(line.text) == kSection;
    });
    if (last != lines->rend())
        return last.base();
    lines->push_back({kSection});
    return lines->end();
}

void put_setting(std::vector<Line> *lines, const std::string &key, const std::string &value)
{
    // No blank goes before the sign, or read_setting would trim the value's own.
    const Line setting = {key + "=" + value, key, value};
    // Of several lines with one key it is the last that counts.
    const auto found = std::ranges::find(lines->rbegin(), lines->rend(), key, &Line::key);
    if (found != lines->rend())
        *found = setting;
    else
        lines->insert(place_for_setting(lines), setting);
}

} // namespace

std::optional<Settings> SettingsFile_Read()
{
    const auto path = file_path();
    const auto lines = path ? read_lines(*path) : std::nullopt;
    if (!lines)
        return std::nullopt;
    Settings settings;
    // A later duplicate overwrites an earlier one, which matches the line that put_setting picks.
    for (const Line &line : *lines) {
        if (!line.key.empty())
            settings[line.key] = line.value;
    }
    return settings;
}

bool SettingsFile_Holds(std::string_view key, std::string_view value)
{
    // A line break would end the setting early and make its rest a line of its own.
    return is_key(key) && value.find_first_of("\r\n") == value.npos;
}

int SettingsFile_Update(const Settings &changes, std::string *reason)
{
    const auto path = file_path();
    auto lines = path ? read_lines(*path) : std::nullopt;
    if (!lines) {
        if (reason)
            *reason = path ? "it can't be read" : "there is no folder for settings";
        return -1;
    }
    for (const auto &[key, value] : changes)
        put_setting(&*lines, key, value);

    std::string text;
    for (const Line &line : *lines)
        text += line.text + "\n";
    std::error_code ignored;
    fs::create_directories(path->parent_path(), ignored);
    return File_SaveSafely(path->c_str(), text, reason);
}

std::string SettingsFile_Path()
{
    return file_path().value_or(fs::path()).native();
}
