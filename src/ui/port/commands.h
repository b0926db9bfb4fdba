// The port's commands. Each does what the matching action in the windows does.
#pragma once

#include "platform/port.h"

#include <string_view>

// Runs one command line. Why a command failed is told in the status line, not in the reply.
PortReply run_port_command(std::string_view line);
