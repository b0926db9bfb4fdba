/*
 * Copies a borrowed picture into an owned one, row by row, because the source's rows may be padded
 * while the copy's are packed: 3 pixels take 12 bytes whatever the source's stride.
 */
#include "engine/picture.h"

#include <algorithm>
#include <new>

int ZT_PictureCopy(ZT_Picture *picture, ZT_PictureView from, int64_t time_ms)
{
    if (from.width <= 0 || from.height <= 0)
        return -1;
    const size_t stride = static_cast<size_t>(from.width) * kBytesPerPixel;
    try {
        // A resize that throws leaves the vector unchanged, and the other fields are set only
        // later.
        picture->pixels.resize(stride * from.height);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    for (int y = 0; y < from.height; ++y)
        std::copy_n(from.row(y), stride, &picture->pixels[y * stride]);
    picture->width = from.width;
    picture->height = from.height;
    picture->stride = static_cast<int>(stride);
    picture->time_ms = time_ms;
    return 0;
}
