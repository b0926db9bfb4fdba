/*
 * Loads the SVG pictures from the program's resources and makes icons of them. load_icon wraps the
 * file's text in a TintedPicture, which renders it afresh at each paint in the current text
 * colour, while application_icon renders its drawing once into pixmaps of fixed sizes.
 */
#include "ui/pictures/pictures.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

namespace {

constexpr double kDisabledOpacity = 0.35;
constexpr int kApplicationIconSizes[] = {16, 32, 48, 64, 128};

// Draws a picture with the palette's text colour in place of "currentColor".
class TintedPicture : public QIconEngine {
public:
    explicit TintedPicture(QByteArray svg) : svg_(std::move(svg)) {}

    QIconEngine *clone() const override { return new TintedPicture(svg_); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Looked up at each paint, which is how a new theme takes effect. The active colour serves
        // for all modes; a disabled picture differs by its opacity.
        const QColor ink = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
        // Replaces in a copy, since svg_ must keep "currentColor" for the next paint.
        QSvgRenderer renderer(QByteArray(svg_).replace("currentColor", ink.name().toLatin1()));
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(kDisabledOpacity);
        renderer.render(painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, and the picture does not cover all of it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }

private:
    QByteArray svg_;
};

} // namespace

QIcon load_icon(const char *name)
{
    QFile file(QString(":/pictures/%1.svg").arg(name));
    // A name without a picture gives a null icon.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The icon takes ownership of the engine.
    return QIcon(new TintedPicture(file.readAll()));
}

// A window manager is handed finished pictures, in the sizes that the icon lists.
QIcon application_icon()
{
    const QIcon drawing = load_icon("zeltovar");
    QIcon icon;
    for (const int size : kApplicationIconSizes)
        icon.addPixmap(drawing.pixmap(size));
    return icon;
}
