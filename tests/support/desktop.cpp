/*
 * Runs a private X server and window manager and drives them through command line tools. The
 * constructor starts Xvfb, points the environment at its display, and then starts openbox, which
 * needs that display. Later calls find a window by its title and pass its id to xdotool, xwininfo
 * or ffmpeg. Calls that wait poll with wait_until and throw through require when the condition
 * isn't met.
 */
#include "support/desktop.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace {

void require(bool condition, const std::string &failure)
{
    if (!condition)
        throw std::runtime_error(failure);
}

// "" when the text has no such place. The pattern marks the wanted part with parentheses.
std::string part_of(const std::string &text, const std::string &pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match.str(1) : "";
}

// Turns a place in the window into one on the screen: 10, 20 in a box at 100, 50 gives "mousemove
// 110 70".
std::string move_to(const WindowBox &box, int x, int y)
{
    return "mousemove " + std::to_string(box.x + x) + " " + std::to_string(box.y + y);
}

} // namespace

// The server picks a free display, and prints its number when it is ready.
Desktop::Desktop()
    : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-noreset", "-nolisten",
               "tcp"})
{
    std::string number;
    wait_until([&] {
        // The pattern asks for the line end too, so a number that has arrived only in part is not
        // taken for the display.
        number = part_of(server_.output(), R"((?:^|\n)(\d+)\n)");
        return !number.empty() || !server_.running();
    });
    require(!number.empty(), "Xvfb did not start: " + server_.output());
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Keeps Qt off the user's session bus. Without any address libdbus searches for one, and leaks.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
    for (const char *variable : {"QT_SCALE_FACTOR", "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "SESSION_MANAGER"})
        unsetenv(variable);

    const std::string ready = dir_ / "ready";
    // Its theme lies in the system's data folders, which use_as_home hides.
    using Words = std::vector<std::string>;
    manager_.emplace(Words{"openbox", "--startup", "touch " + shell_word(ready)},
                     Words{"XDG_DATA_DIRS"});
    // openbox runs the touch command once it is up, so an entry in the folder, empty until then,
    // means ready. An early exit also ends the wait, and the next check tells the two apart.
    wait_until([&] { return !list_dir(dir_.path()).empty() || !manager_->running(); });
    require(manager_->running(), "openbox did not start: " + manager_->output());
}

Desktop::~Desktop()
{
    // The members go after this, in reverse order of declaration: the window manager before the
    // server it is connected to, and the folder last.
    unsetenv("DISPLAY");
}

std::string Desktop::xdotool(const std::string &arguments) const
{
    // Errors are dropped, so a search that finds nothing shows up as an empty string.
    std::string output = run_shell("xdotool " + arguments + " 2>/dev/null").output;
    if (output.ends_with('\n'))
        output.pop_back();
    return output;
}

std::string Desktop::find_window(const std::string &title) const
{
    return xdotool("search --onlyvisible --limit 1 --name " + shell_word("^" + title + "$"));
}

std::string Desktop::wait_for_window(const std::string &title) const
{
    std::string window;
    require(wait_until([&] { return !(window = find_window(title)).empty(); }),
            "no window is called " + title);
    return window;
}

void Desktop::activate(const std::string &window) const
{
    // The request is repeated at each try, since the window manager may not act on the first one.
    require(wait_until([&] {
                xdotool("windowactivate " + window);
                return xdotool("getwindowfocus") == window;
            }),
            "the window does not take the keyboard");
}

WindowBox Desktop::box_of(const std::string &window) const
{
    const std::string report = run_shell("xwininfo -id " + window).output;
    const auto number = [&](const std::string &name) {
        // When the report lacks the field, part_of gives "" and stoi throws.
        return std::stoi(part_of(report, name + R"(: +(-?\d+))"));
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

DecodedPicture Desktop::screenshot(const std::string &window) const
{
    const std::string file = dir_ / "screenshot.png";
    run_ffmpeg("-y -f x11grab -draw_mouse 0 -window_id " + window +
               " -i \"$DISPLAY\" -frames:v 1 " + shell_word(file));
    return decode_pictures(file).at(0);
}

void Desktop::click(const std::string &window, int x, int y) const
{
    xdotool(move_to(box_of(window), x, y) + " click 1");
}

void Desktop::drag(const std::string &window, int x, int y, int distance) const
{
    const WindowBox box = box_of(window);
    // Both ends come from one reading of the box, and one xdotool run does the whole gesture, so
    // the button is not left down between commands.
    xdotool(move_to(box, x, y) + " mousedown 1 " + move_to(box, x + distance, y) + " mouseup 1");
}

void Desktop::press(const std::string &keys) const
{
    xdotool("key " + keys);
}

void Desktop::type(const std::string &text) const
{
    xdotool("type -- " + shell_word(text));
}
