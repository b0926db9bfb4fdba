// The engine's pictures as Qt takes them.
#pragma once

#include "engine/picture.h"

#include <QImage>
#include <QtEndian>

// An opaque copy. Qt keeps a pixel as one number, whatever the machine's byte order.
inline QImage to_image(ZT_PictureView picture)
{
    constexpr QRgb kOpaque = 0xFF000000;
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < picture.width; ++x)
            row[x] = qFromBigEndian<QRgb>(picture.row(y) + x * kBytesPerPixel) | kOpaque;
    }
    return image;
}
