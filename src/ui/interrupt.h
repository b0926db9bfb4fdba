// SIGINT and SIGTERM, which end the program in good order without asking anything.
#pragma once

// From now on either signal ends any wait of Qt's event loop, sets the quit flag and cancels an
// open question. Call it once, after the QApplication has been made.
void Interrupt_Watch();
