// Pictures in memory: 4 bytes a pixel in the order A, R, G, B, rows from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kBytesPerPixel = 4;

// Somebody else's pixels.
struct ZT_PictureView {
    const uint8_t *argb = nullptr;
    int width = 0, height = 0;
    int stride = 0; // bytes from one row to the next

    const uint8_t *row(int y) const { return argb + static_cast<ptrdiff_t>(y) * stride; }
};

// A picture that owns its pixels, in packed rows. Its buffer only grows, so reusing one for
// pictures of the same size allocates nothing.
struct ZT_Picture {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    int stride = 0;
    int64_t time_ms = 0;

    ZT_PictureView view() const { return {pixels.data(), width, height, stride}; }
};

// Returns -1 and leaves `picture` as it was when `from` is empty or memory runs out.
int ZT_PictureCopy(ZT_Picture *picture, ZT_PictureView from, int64_t time_ms);
