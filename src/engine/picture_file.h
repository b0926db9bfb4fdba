// Single pictures as PNG or 24-bit IFF ILBM files. Alpha is ignored.
#pragma once

#include "engine/picture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class ZT_PictureFormat { Ilbm = 0, Png = 1 };

// PNG for a name that ends in ".png", in any case.
ZT_PictureFormat ZT_PictureFormatFor(std::string_view name);
// Writes the format that the name asks for. Sides must be 1 to 65535 pixels. A failure leaves
// an earlier file of that name as it was, and `reason`, when given, says why.
int ZT_PictureWrite(const char *path, ZT_PictureView picture, std::string *reason = nullptr);
// Returns the file's size, 0 on failure. It is copied to `out` only when it fits.
size_t ZT_PictureEncode(ZT_PictureFormat format, ZT_PictureView picture, std::span<uint8_t> out);
