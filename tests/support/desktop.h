// A screen of the test's own, with a window manager, a pointer and a keyboard.
#pragma once

#include "support/media.h"
#include "support/process.h"

#include <optional>
#include <string>

struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const WindowBox &) const = default;
};

// While it lives, the programs that the test starts open their windows on it. Windows are named by
// their X id. Throws when it can't be started.
class Desktop {
public:
    Desktop();
    ~Desktop();

    // Runs xdotool with these arguments (shell text) and returns its output, less the line end.
    std::string xdotool(const std::string &arguments) const;

    // The visible window whose whole title matches the regular expression, or "".
    std::string find_window(const std::string &title) const;
    std::string wait_for_window(const std::string &title) const;
    // Waits until it has the keyboard.
    void activate(const std::string &window) const;
    // What lies inside its frame, on the screen.
    WindowBox box_of(const std::string &window) const;
    DecodedPicture screenshot(const std::string &window) const;

    // Positions count from the window's top left corner.
    void click(const std::string &window, int x, int y) const;
    // With the left button, `distance` pixels to the right.
    void drag(const std::string &window, int x, int y, int distance) const;
    // "ctrl+q", "Return", or several with blanks between them.
    void press(const std::string &keys) const;
    void type(const std::string &text) const;

private:
    ScratchDir dir_;
    Process server_;
    std::optional<Process> manager_;
};
