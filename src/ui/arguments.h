// The editor's command line, as on any desktop: a few options, then the files to open.
#pragma once

#include <span>
#include <string_view>
#include <vector>

enum class StartAction {
    Edit,    // open the editor on `files`
    Help,    // print the usage and exit
    Version, // print the version and exit
    Refuse,  // an unknown option: `refused` names it
};

struct StartArguments {
    StartAction action = StartAction::Edit;
    std::vector<const char *> files;
    std::string_view refused;
};

// Reads the arguments after the program's name. "--" ends the options, and "-" on its own is a
// file's name, as is every argument after the first that is not an option. The first of "--help"
// or "--version" settles the action.
StartArguments ReadStartArguments(std::span<char *const> arguments);
