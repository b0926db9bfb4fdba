/*
 * Stores a window's place as one settings string, "left top width height", and puts the window
 * back there if the place still fits the desktop. WinPrefs_Save and WinPrefs_Tags must agree on
 * the order of the four numbers.
 */
#include "ui/common/winprefs.h"

#include "app/prefs.h"
#include "model/log.h"

#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <sstream>

namespace {

constexpr int kLeastWidth = 40;
constexpr int kLeastHeight = 20;

struct Place {
    int left, top, width, height;
};

bool lies_on(const QRect &desktop, const Place &place)
{
    // The sums are made in 64 bits because the numbers come from saved text: a left edge near the
    // largest int plus a width would overflow an int.
    return place.width >= kLeastWidth && place.height >= kLeastHeight &&
           place.left >= desktop.left() && place.top >= desktop.top() &&
           int64_t{place.left} + place.width <= desktop.left() + desktop.width() &&
           int64_t{place.top} + place.height <= desktop.top() + desktop.height();
}

} // namespace

bool WinPrefs_Tags(const char *key, QWidget *window)
{
    Place place;
    std::istringstream saved(Prefs_GetString(key));
    // Fails on an empty string, on fewer than four numbers and on one too large for an int.
    if (!(saved >> place.left >> place.top >> place.width >> place.height)) {
        ZT_Log(ZT_LogLevel::Trace, "gui", "  %s: no saved place", key);
        return false;
    }
    // The rectangle around all screens together, so left and top may be negative.
    const QRect desktop = window->screen()->virtualGeometry();
    if (!lies_on(desktop, place)) {
        ZT_Log(ZT_LogLevel::Trace, "gui",
               "  %s: saved place %d,%d %dx%d doesn't fit the screen (%dx%d): placed anew", key,
               place.left, place.top, place.width, place.height, desktop.width(), desktop.height());
        return false;
    }
    ZT_Log(ZT_LogLevel::Trace, "gui", "  %s: saved place %d,%d %dx%d", key, place.left, place.top,
           place.width, place.height);
    window->resize(place.width, place.height);
    window->move(place.left, place.top);
    return true;
}

void WinPrefs_Save(const char *key, const QWidget *window)
{
    std::ostringstream place;
    place << window->x() << ' ' << window->y() << ' ' << window->width() << ' ' << window->height();
    Prefs_Store(key, place.str());
}
