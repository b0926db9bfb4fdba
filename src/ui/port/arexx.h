// The scripting port "ZELTOVAR" and its commands, described in docs/scripting.md.
//
// Commands arrive through Qt's event loop but run only in ARexx_Handle, so none can change the edit
// under an open question. Without a port these do nothing.
#pragma once

#include <string>

// -1 when the port can't be made, as when another editor has it, and then `why` says why. Where
// the port is, and why it is not in its usual folder, goes to the log.
int ARexx_Init(std::string *why);
// Whether a command waits; the main loop must not sleep then.
bool ARexx_Waiting();
// Runs and answers the next command of each client, and refreshes the windows.
void ARexx_Handle();
void ARexx_Cleanup();
