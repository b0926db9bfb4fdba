// Starting other programs.
#pragma once

#include <string>
#include <string_view>

// Starts the program that `command` names, with `argument` after the command's own. No shell is
// involved: blanks separate the command's words and double quotes group them. The program has no
// input or output, is not waited for and outlives this one. Returns -1 when it can't be started.
int Process_Start(std::string_view command, const std::string &argument);
