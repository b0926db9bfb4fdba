// The scripting port "ZELTOVAR" and its commands, described in docs/scripting.md.
//
// Commands arrive through Qt's event loop but run only in ARexx_Handle, so none can change the edit
// under an open question. Without a port these do nothing.
#pragma once

// -1 when the port can't be made, as when another editor has it.
int ARexx_Init();
// Whether a command waits; the main loop must not sleep then.
bool ARexx_Waiting();
// Runs and answers the next command of each client, and refreshes the windows.
void ARexx_Handle();
void ARexx_Cleanup();
