// The one QApplication of the tests that make widgets.
#pragma once

#include <QWidget>

// Makes it, without a display, unless it exists. It lasts until the last test has ended.
void start_gui();

// Shows a window and waits until it is active, so that it takes input and focus.
void show_window(QWidget *window);
