// The user's settings: named texts. Without a store every setting has its default.
#pragma once

#include <string>
#include <string_view>

int Prefs_Open();
void Prefs_Close();

std::string Prefs_GetString(std::string_view key, std::string_view fallback = {});
// Does nothing for a value with a line break, which the file could not hold.
void Prefs_SetString(std::string_view key, std::string_view value);
// On failure the earlier file is whole.
int Prefs_Save();

// Sets one value and saves at once.
void Prefs_Store(std::string_view key, std::string_view value);
// A switch is on unless its text is exactly "0".
bool Prefs_GetSwitch(std::string_view key);
void Prefs_StoreSwitch(std::string_view key, bool on);
// The number that the text begins with; 0 when there is none.
int Prefs_GetNumber(std::string_view key);
