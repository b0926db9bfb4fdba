// Rexx scripts, run by Regina with the editor's port as their command environment.
#pragma once

#include "platform/port.h"

#include <string>
#include <string_view>

// Sends a command over a connection that is made on first use. Without an editor it prints a
// message and answers PortCode::Fatal; the next command tries again.
PortReply send_command(std::string_view command);

// Returns the number that the script exits with, or PortCode::Fatal's when it can't be run.
int run_script(const std::string &path, std::string arguments);
