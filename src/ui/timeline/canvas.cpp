/*
 * Draws the timeline's boxes, lines, bars, pictures and text through one QPainter that lives as
 * long as its Canvas. Callers choose a colour with Track_SetPen() or Track_SetRGB(), and it holds
 * for the shapes and text that follow until the next choice. Positions are 64 bits wide and boxes
 * include both ends, so filled shapes and pictures are cut to the canvas before they are narrowed
 * to Qt's int coordinates.
 */
#include "ui/timeline/canvas.h"

#include "ui/common/image.h"

#include <QTextLayout>
#include <QWidget>

#include <cmath>
#include <iterator>

namespace {

constexpr Ramp Ramps[] = {
    {0x5dcaa5, 0x1d9e75, 0x0f6e56, 0x04342c}, {0xafa9ec, 0x7f77dd, 0x534ab7, 0x26215c},
    {0xef9f27, 0xba7517, 0x854f0b, 0x412402}, {0x85b7eb, 0x378add, 0x185fa5, 0x042c53},
    {0xed93b1, 0xd4537e, 0x993556, 0x4b1528}, {0x97c459, 0x639922, 0x3b6d11, 0x173404},
    {0xf0997b, 0xd85a30, 0x993c1d, 0x4a1b0c}, {0xf09595, 0xe24b4a, 0xa32d2d, 0x501313},
};

// The selection's frame and a moved clip's outline are white, and would be lost on anything
// lighter.
constexpr int kLightestBackground = 0xcc;
constexpr int kShadowTextPercent = 65;

QColor background_color(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    if (window.value() <= kLightestBackground)
        return window;
    // Hue and saturation stay and only the brightness drops: a white window, of value 255, turns
    // into the grey 0xcccccc.
    return QColor::fromHsv(window.hsvHue(), window.hsvSaturation(), kLightestBackground).toRgb();
}

// The palette's own shadow is black in dark themes too, so this is the text faded instead.
QColor shadow_color(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor back = background_color(palette);
    // Each channel goes 65 percent of the way from background to text: from 200 to 0 it stops at
    // 70.
    const auto mix = [](int from, int to) { return from + (to - from) * kShadowTextPercent / 100; };
    return {mix(back.red(), text.red()), mix(back.green(), text.green()),
            mix(back.blue(), text.blue())};
}

// For a box that has been cut to the canvas and is not empty.
QRect to_rect(const Box &box)
{
    // QRect's constructor from two points includes both of them, as Box does, so nothing is added
    // here. The casts rely on the cut.
    return {QPoint(static_cast<int>(box.x0), static_cast<int>(box.y0)),
            QPoint(static_cast<int>(box.x1), static_cast<int>(box.y1))};
}

} // namespace

Canvas::Canvas(QWidget *widget)
    : painter(widget), font(widget->fontMetrics()),
      palette(widget->palette()), bounds{0, 0, widget->width() - 1, widget->height() - 1}
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

const Ramp &Track_SourceRamp(int source)
{
    // A negative source takes the first ramp, and numbers past the last start over: with eight
    // ramps, source 9 gets ramp 1.
    return Ramps[std::max(source, 0) % std::ssize(Ramps)];
}

QColor Track_PenColor(const QPalette &palette, Pen pen)
{
    switch (pen) {
    case Pen::Background:
        return background_color(palette);
    case Pen::Shadow:
        return shadow_color(palette);
    case Pen::Fill:
        return palette.color(QPalette::Highlight);
    case Pen::FillText:
        return palette.color(QPalette::HighlightedText);
    case Pen::Text:
        break;
    }
    return palette.color(QPalette::WindowText);
}

void Track_SetPen(Canvas *canvas, Pen pen)
{
    canvas->color = Track_PenColor(canvas->palette, pen);
}

void Track_SetRGB(Canvas *canvas, Rgb rgb)
{
    canvas->color = QColor::fromRgb(rgb);
}

void Track_Fill(Canvas *canvas, const Box &box)
{
    // Without antialiasing Qt rounds each edge to the screen's pixels, so at any scale boxes are
    // sharp and neighbours meet without a seam.
    if (const Box shown = box.cut_to(canvas->bounds); !shown.empty())
        canvas->painter.fillRect(to_rect(shown), canvas->color);
}

void Track_FillClipped(Canvas *canvas, const Box &clip, const Box &box)
{
    Track_Fill(canvas, box.cut_to(clip));
}

void Track_Frame(Canvas *canvas, const Box &clip, const Box &box, int side, int rim)
{
    // The edges are taken from the whole box and clipped afterwards, so a side that lies out of
    // view is not redrawn at the clip's border. With rows 0 to 9 and a rim of 2, rows 0, 1, 8 and
    // 9 are filled.
    Track_FillClipped(canvas, clip, box.rows(box.y0, box.y0 + rim - 1));
    Track_FillClipped(canvas, clip, box.rows(box.y1 - rim + 1, box.y1));
    Track_FillClipped(canvas, clip, box.columns(box.x0, box.x0 + side - 1));
    Track_FillClipped(canvas, clip, box.columns(box.x1 - side + 1, box.x1));
}

void Track_Hairline(Canvas *canvas, int64_t x, int64_t y0, int64_t y1)
{
    const double scale = canvas->painter.deviceTransform().m11();
    // The width is a whole number of device pixels, at least one. At a scale of 1.5 that is 1 /
    // 1.5 units, one device pixel; at 2 it is one unit, two device pixels.
    const double width = std::max(std::floor(scale), 1.0) / scale;
    canvas->painter.fillRect(QRectF(x, y0, width, y1 - y0 + 1), canvas->color);
}

void Track_Diagonal(Canvas *canvas, const Box &clip, const Box &box)
{
    const Box shown = box.cut_to(clip).cut_to(canvas->bounds);
    // A box of one column has no slope, and would divide by zero below.
    if (shown.empty() || box.x0 == box.x1)
        return;
    // The slope comes from the whole box, so the line keeps its angle while only a part shows. For
    // a box 100 across and 50 down from the origin, a view that begins at column 40 starts the
    // line at y 20.5.
    const double slope = static_cast<double>(box.y1 - box.y0) / (box.x1 - box.x0);
    const auto middle_at = [&](int64_t x) {
        return QPointF(x + 0.5, box.y0 + slope * (x - box.x0) + 0.5);
    };
    // The clip and the pen set here must not outlast this line, so the painter's state is put back
    // afterwards.
    canvas->painter.save();
    canvas->painter.setClipRect(to_rect(shown));
    canvas->painter.setPen(QPen(canvas->color, 1));
    canvas->painter.drawLine(middle_at(shown.x0), middle_at(shown.x1));
    canvas->painter.restore();
}

void Track_Bars(Canvas *canvas, const Box &clip, int64_t centre, std::span<const int> reaches)
{
    // Neighbours of one height are one box.
    for (size_t first = 0, next = 0; first < reaches.size(); first = next) {
        // `next` still equals `first` here, so the loop below takes at least one column and the
        // outer loop moves on. Reaches of 5, 5, 5 and 2 give a box of three columns and one of a
        // single column.
        const int reach = reaches[first];
        while (next < reaches.size() && reaches[next] == reach)
            next++;
        if (reach > 0) {
            Track_FillClipped(canvas, clip,
                              {clip.x0 + static_cast<int64_t>(first), centre - reach,
                               clip.x0 + static_cast<int64_t>(next) - 1, centre + reach});
        }
    }
}

void Track_Picture(Canvas *canvas, const Box &clip, int64_t x, int64_t y, ZT_PictureView picture)
{
    const Box whole{x, y, x + picture.width - 1, y + picture.height - 1};
    const Box shown = whole.cut_to(clip).cut_to(canvas->bounds);
    if (shown.empty())
        return;
    const QRect target = to_rect(shown);
    // Drawing starts at the first visible pixel, while the stride stays that of the whole picture,
    // so each row skips the same hidden part. A picture at x -10 on a canvas from 0 starts ten
    // pixels into its rows.
    const uint8_t *corner =
        picture.row(static_cast<int>(shown.y0 - y)) + (shown.x0 - x) * kBytesPerPixel;
    canvas->painter.drawImage(target,
                              to_image({corner, target.width(), target.height(), picture.stride}));
}

void Track_Text(Canvas *canvas, int64_t x, int64_t y, int64_t width, const QString &text)
{
    if (width < 1 || text.isEmpty())
        return;
    // What fits is the first line of the text when it may break anywhere. That takes one layout,
    // where measuring and then drawing would take several.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAnywhere);
    QTextLayout layout(text, canvas->painter.font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
    // A line takes at least one character even when that is too wide, and then nothing is drawn.
    if (line.naturalTextWidth() > width)
        return;
    canvas->painter.setPen(canvas->color);
    // A fallback font can make the line taller than the widget's font. Shifting by the difference
    // in ascent keeps the baselines of different texts level.
    line.draw(&canvas->painter, QPointF(x, y + canvas->font.ascent() - line.ascent()));
}

int64_t Track_TextTop(const Canvas *canvas, const Box &box)
{
    return box.y0 + (box.height() - canvas->font.height()) / 2;
}

void Track_CentredText(Canvas *canvas, const Box &box, const QString &text)
{
    const int64_t spare = box.x1 - box.x0 - canvas->font.horizontalAdvance(text);
    // In a box from 0 to 99, a text 40 wide leaves 59 to spare and starts at 29. One that is too
    // long starts at the left edge, and Track_Text() drops what does not fit.
    const int64_t x = box.x0 + std::max<int64_t>(spare, 0) / 2;
    Track_Text(canvas, x, Track_TextTop(canvas, box), box.x1 - x + 1, text);
}
