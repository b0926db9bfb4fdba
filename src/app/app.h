// The application: start and stop, the status line, the log switches and project files.
//
// For all App_ operations, here and in the headers beside this one:
//  - They run on the main thread and return at once. A render only starts; the main loop polls it.
//  - -1 is a refusal, which changes nothing but the status line.
//  - Times are milliseconds. A path may be relative or on a volume (see platform/paths.h).
#pragma once

#include "app/catalog.h"
#include "app/state.h"

#include <string>
#include <string_view>

// A macro, so that it can be part of a longer literal.
#define ZT_VERSION_TEXT "1.1 (22.11.2026)"

// Starts with an empty edit. Open the locale and the settings first.
int App_Init();
// Stops all work. Harmless without App_Init.
void App_Cleanup();

// Shows the text, and logs it. Its control characters are shown as escapes ("\n" and so on), as
// the log shows them, so that it stays on one line.
void App_SetStatus(std::string_view text);

// Shows a catalog text with its placeholders filled in.
template <typename... Args>
void App_SetStatus(Msg id, const Args &...args)
{
    App_SetStatus(ZT_Format(id, args...));
}

// ---- The log file

bool App_LogEnabled();
std::string App_LogFile();
// Does nothing when the log is switched off or can't be opened.
void App_StartLog();
void App_StopLog();
// Stores the setting and acts on it.
void App_SetLogging(bool on);

// ---- Projects. None of these asks about unsaved changes.

int App_NewProject();
// By the file's first bytes, not by its name.
bool App_IsProjectFile(std::string_view path);
// Missing sources do not fail it; the status line counts them.
int App_OpenProject(std::string_view path);
// "" = under its present name. On failure an earlier file of that name is whole.
int App_SaveProject(std::string_view path = {});
