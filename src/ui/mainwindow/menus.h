// The main window's menus, and the plain keys that stand for some of their items.
#pragma once

class QMenuBar;
class QWidget;

void build_menus(QMenuBar *bar);
// Enables and checks every item as its command stands now.
void sync_menus(QMenuBar *bar);

// They work wherever the focus is in the window, except in a text field.
void add_plain_keys(QWidget *window);
