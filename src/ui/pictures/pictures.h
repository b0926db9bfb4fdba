// The pictures that are compiled into the program, from the SVG files in pictures/.
#pragma once

#include <QIcon>

// Sharp at any size, and drawn in the theme's text colour, also after the theme has changed.
QIcon load_icon(const char *name);

QIcon application_icon();
