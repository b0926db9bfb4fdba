#include "app/prefs.h"

#include "app/status.h"
#include "model/arithmetic.h"
#include "platform/settings_file.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

namespace {

std::optional<Settings> store;
// Only these are written, so that what another editor or the user has put in the file since stays.
Settings unsaved;

} // namespace

int Prefs_Open()
{
    unsaved.clear();
    store = SettingsFile_Read();
    return store ? 0 : -1;
}

void Prefs_Close()
{
    store.reset();
}

std::string Prefs_GetString(std::string_view key, std::string_view fallback)
{
    if (store) {
        if (const auto found = store->find(key); found != store->end())
            return found->second;
    }
    return std::string(fallback);
}

void Prefs_SetString(std::string_view key, std::string_view value)
{
    if (!store || !SettingsFile_Holds(key, value))
        return;
    (*store)[std::string(key)] = value;
    unsaved[std::string(key)] = value;
}

int Prefs_Save()
{
    if (!store)
        return -1;
    std::string reason;
    if (SettingsFile_Update(unsaved, &reason) != 0) {
        // What was chosen is used until the program ends, but would be lost without a word.
        report_failure(Msg::CantSaveBecause, SettingsFile_Path(), reason);
        return -1;
    }
    unsaved.clear();
    return 0;
}

void Prefs_Store(std::string_view key, std::string_view value)
{
    Prefs_SetString(key, value);
    Prefs_Save();
}

bool Prefs_GetSwitch(std::string_view key)
{
    return Prefs_GetString(key) != "0";
}

void Prefs_StoreSwitch(std::string_view key, bool on)
{
    Prefs_Store(key, on ? "1" : "0");
}

int Prefs_GetNumber(std::string_view key)
{
    const long number = strtol(Prefs_GetString(key).c_str(), nullptr, kDecimal);
    return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}
