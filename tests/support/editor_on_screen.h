// The built program on a screen, for what Qt's offscreen platform can't tell: real keys, a window
// manager and pixels. Link zt_test_editor.
#pragma once

#include "support/desktop.h"
#include "support/editor.h"

#include <string>
#include <vector>

// The way to a menu item by the arrow keys, which pass over disabled items.
struct MenuItem {
    int menu; // 0 = the leftmost
    int up;   // 0 = its first item, 1 = its last, 2 = the one before that
};

// With clips in the edit, and no render running.
constexpr MenuItem kProjectSettingsItem = {0, 9};
constexpr MenuItem kShowPreviewItem = {0, 3};
constexpr MenuItem kClipSettingsItem = {1, 3};
constexpr MenuItem kCrossfadeItem = {1, 2};
constexpr MenuItem kAppendFileItem = {2, 0};

class EditorOnScreen : public EditorTest {
protected:
    // Starts the editor and gives its main window the keyboard.
    void open(const std::vector<std::string> &files = {});

    void choose(MenuItem item) const;
    // Presses the keys in the main window, and gives the keyboard to the dialog that opens.
    void open_dialog(const std::string &keys, const std::string &title) const;
    // The same for a menu item. Returns the window that opens.
    std::string open_from_menu(MenuItem item, const std::string &title) const;
    // Into a file dialog, in place of the name that it offers.
    void enter_name(const std::string &path) const;

    // What the preview window shows of a 16:9 edit, at its first size.
    Stamp shown_in(const std::string &preview) const;

    Desktop desktop;
    std::string window; // the main one
};
