// The main window's toolbar, with pictures, labels or both as the setting ToolbarStyle asks.
#pragma once

class QToolBar;

// The window it is put in owns it.
QToolBar *Toolbar_New();
// Shows every button as its command stands now.
void Toolbar_Apply(QToolBar *bar);
