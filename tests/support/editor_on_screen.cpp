/*
 * Adds real windows and keys to the editor fixture. open must come first, since it finds the main
 * window that the later calls activate before they send keys. Dialogs are then awaited by title
 * and given the keyboard.
 */
#include "support/editor_on_screen.h"

void EditorOnScreen::open(const std::vector<std::string> &files)
{
    start_editor(files);
    window = desktop.wait_for_window("Zeltovar - .*");
    desktop.activate(window);
}

void EditorOnScreen::choose(MenuItem item) const
{
    std::string keys = "Alt_L";
    for (int i = 0; i < item.menu; ++i)
        keys += " Right";
    // Down lands on the first item, and the first Up wraps round to the last. So {1, 3} sends
    // Alt_L Right Down Up Up Up Return and picks the third item from the end.
    keys += " Down";
    for (int i = 0; i < item.up; ++i)
        keys += " Up";
    desktop.activate(window);
    desktop.press(keys + " Return");
}

void EditorOnScreen::open_dialog(const std::string &keys, const std::string &title) const
{
    desktop.activate(window);
    desktop.press(keys);
    desktop.activate(desktop.wait_for_window(title));
}

std::string EditorOnScreen::open_from_menu(MenuItem item, const std::string &title) const
{
    choose(item);
    const std::string opened = desktop.wait_for_window(title);
    desktop.activate(opened);
    return opened;
}

void EditorOnScreen::enter_name(const std::string &path) const
{
    desktop.press("ctrl+a");
    desktop.type(path);
    desktop.press("Return");
}

Stamp EditorOnScreen::shown_in(const std::string &preview) const
{
    constexpr int kMargin = 8, kWidth = 320, kHeight = 180;
    return desktop.screenshot(preview).stamp_in(kMargin, kMargin, kWidth, kHeight);
}
