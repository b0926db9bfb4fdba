// The main window's questions. Each holds the main loop up until it is answered, and counts as
// cancelled when the program is interrupted.
#pragma once

#include "app/messages.h"

#include <optional>
#include <string>
#include <string_view>

// Each kind remembers the folder in which a file was last chosen.
enum class FileKind { Media = 0, Project = 1, Export = 2 };
enum class FileMode { Load, Save };

// Reads those folders from the settings.
void load_drawers();

// Nothing when cancelled. An existing file is given for saving only with the user's consent.
std::optional<std::string> ask_file(FileKind kind, Msg title, FileMode mode,
                                    std::string_view initial_file = {});

// In the order of the buttons.
enum class UnsavedAnswer { Save, Discard, Cancel };
UnsavedAnswer ask_about_unsaved_changes();

bool may_remove_track(int track);
// Asks whether the running export may be stopped for the program to quit.
bool may_stop_export();
void show_about();
