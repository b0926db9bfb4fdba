// The user's settings file: Key=Value lines under [General]. A value is the rest of its line just
// as it stands, with no quoting, so that a command or a folder can be typed in by hand.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

using Settings = std::map<std::string, std::string, std::less<>>;

// Empty when there is no file yet; nothing when there is one that can't be read.
std::optional<Settings> SettingsFile_Read();

// Whether the file could give this setting back.
bool SettingsFile_Holds(std::string_view key, std::string_view value);

// Puts these settings into the file as it is now; all its other lines stay. On failure it is
// unchanged, and `reason`, when given, says why.
int SettingsFile_Update(const Settings &changes, std::string *reason = nullptr);
// Where the settings are kept; "" when there is no place for them.
std::string SettingsFile_Path();
