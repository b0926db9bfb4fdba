// The formats of single pictures, and what all picture writers expect of their input.
#pragma once

#include "engine/picture.h"
#include "engine/picture/byte_buffer.h"

constexpr int kMaxPictureSide = 65535;

// Where the colours lie within a pixel.
constexpr int kRedByte = 1, kGreenByte = 2, kBlueByte = 3;
constexpr int kColorBytes[] = {kRedByte, kGreenByte, kBlueByte};

inline bool Picture_IsWritable(ZT_PictureView picture)
{
    return picture.argb && picture.width >= 1 && picture.width <= kMaxPictureSide &&
           picture.height >= 1 && picture.height <= kMaxPictureSide &&
           picture.stride >= picture.width * kBytesPerPixel;
}

// Each appends the whole file of a writable picture.
void Png_Encode(ZT_ByteBuf *buf, ZT_PictureView picture);
void Ilbm_Encode(ZT_ByteBuf *buf, ZT_PictureView picture);
