// The fixed colours of ANIM files, and dithering a picture to them.
#include "engine/anim.h"

#include "engine/picture/formats.h"

#include <algorithm>

namespace {

constexpr int kFull = 255;
// Green has a level more, since the eye tells its shades apart best.
constexpr int kRedLevels = 6, kGreenLevels = 7, kBlueLevels = 6;
// They fill the palette up; no pixel is given one.
constexpr uint8_t kSpareGreys[] = {51, 102, 153, 204};

constexpr int kDitherSide = 4;
constexpr int bayer[kDitherSide][kDitherSide] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

uint8_t value_of(int level, int levels)
{
    return static_cast<uint8_t>(kFull * level / (levels - 1));
}

// Rounds up or down to a level. The matrix's thresholds lie evenly spread between two levels, at
// 1/32, 3/32 ... 31/32 of the way.
int level_of(int value, int levels, int dither)
{
    constexpr int kParts = 2 * kDitherSide * kDitherSide;
    return (value * (levels - 1) * kParts + (2 * dither + 1) * kFull) / (kFull * kParts);
}

} // namespace

ZT_Palette ZT_AnimPalette()
{
    ZT_Palette palette;
    auto out = palette.begin();
    for (int red = 0; red < kRedLevels; ++red) {
        for (int green = 0; green < kGreenLevels; ++green) {
            for (int blue = 0; blue < kBlueLevels; ++blue) {
                *out++ = value_of(red, kRedLevels);
                *out++ = value_of(green, kGreenLevels);
                *out++ = value_of(blue, kBlueLevels);
            }
        }
    }
    for (const uint8_t grey : kSpareGreys)
        out = std::fill_n(out, std::size(kColorBytes), grey);
    return palette;
}

void ZT_AnimQuantize(ZT_PictureView picture, std::span<uint8_t> indices)
{
    size_t at = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t *pixel = picture.row(y);
        for (int x = 0; x < picture.width; ++x, pixel += kBytesPerPixel) {
            const int dither = bayer[y % kDitherSide][x % kDitherSide];
            const int red = level_of(pixel[kRedByte], kRedLevels, dither);
            const int green = level_of(pixel[kGreenByte], kGreenLevels, dither);
            const int blue = level_of(pixel[kBlueByte], kBlueLevels, dither);
            indices[at++] = static_cast<uint8_t>((red * kGreenLevels + green) * kBlueLevels + blue);
        }
    }
}
