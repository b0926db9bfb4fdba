// Drawing for the timeline widgets: a current colour, inclusive boxes and fitted text, in the
// widget's own pixels whatever the screen's scale.
#pragma once

#include "engine/picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

// Both ends belong to it. At a deep zoom a clip's ends lie as far out as an int reaches, so sums of
// positions need the wider type; a box is cut to the canvas before Qt sees it.
struct Box {
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;

    int64_t width() const { return x1 - x0 + 1; }
    int64_t height() const { return y1 - y0 + 1; }
    bool empty() const { return x0 > x1 || y0 > y1; }
    // The same rows with other columns.
    Box columns(int64_t from, int64_t to) const { return {from, y0, to, y1}; }
    Box rows(int64_t from, int64_t to) const { return {x0, from, x1, to}; }
    Box shrunk(int by) const { return {x0 + by, y0 + by, x1 - by, y1 - by}; }
    Box cut_to(const Box &other) const
    {
        return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
                std::min(y1, other.y1)};
    }

    bool operator==(const Box &) const = default;
};

using Rgb = uint32_t; // 0xRRGGBB

// The colours that follow the user's theme.
enum class Pen {
    Background,
    Text,
    Shadow, // quieter than Text, and legible on Background
    Fill,   // behind what is selected
    FillText,
};

// Paints a widget, in its font and palette, for as long as it exists.
struct Canvas {
    explicit Canvas(QWidget *widget);

    QPainter painter;
    QFontMetrics font;
    QPalette palette;
    Box bounds;
    QColor color;
};

// A source's colours, light to dark.
using Ramp = std::array<Rgb, 4>;
const Ramp &Track_SourceRamp(int source);

QColor Track_PenColor(const QPalette &palette, Pen pen);
void Track_SetPen(Canvas *canvas, Pen pen);
void Track_SetRGB(Canvas *canvas, Rgb rgb);

// An empty box draws nothing.
void Track_Fill(Canvas *canvas, const Box &box);
void Track_FillClipped(Canvas *canvas, const Box &clip, const Box &box);
// The border inside `box`: `side` columns left and right, `rim` rows at the top and the bottom.
void Track_Frame(Canvas *canvas, const Box &clip, const Box &box, int side, int rim);
// A column that is equally thin wherever it stands; at a scale of 1.5 a filled one is not.
void Track_Hairline(Canvas *canvas, int64_t x, int64_t y0, int64_t y1);
// From the box's top left corner to its bottom right one.
void Track_Diagonal(Canvas *canvas, const Box &clip, const Box &box);
// One bar for each column from `clip`'s left edge on, reaching that far above and below `centre`;
// none for a reach of 0.
void Track_Bars(Canvas *canvas, const Box &clip, int64_t centre, std::span<const int> reaches);
// With the picture's top left corner at (x, y).
void Track_Picture(Canvas *canvas, const Box &clip, int64_t x, int64_t y, ZT_PictureView picture);

// Draws as many characters as fit in `width`, with the top of their line at `y`.
void Track_Text(Canvas *canvas, int64_t x, int64_t y, int64_t width, const QString &text);
// The `y` that puts a line of text midway between the box's top and bottom.
int64_t Track_TextTop(const Canvas *canvas, const Box &box);
// In the middle of the box, or from its left edge when it is too long.
void Track_CentredText(Canvas *canvas, const Box &box, const QString &text);
