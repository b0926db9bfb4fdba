// What ILBM pictures and ANIM files share: chunks, the bitmap header, bit planes and their packing.
#pragma once

#include "engine/picture/byte_buffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int kPlanesPerByte = 8;
// A chunk begins with its type and its size.
constexpr size_t kIffSizeOffset = 4;
constexpr size_t kIffHeaderSize = 8;

// These return the chunk's offset, for Iff_EndChunk.
size_t Iff_BeginChunk(ZT_ByteBuf *buf, std::string_view type);
size_t Iff_BeginForm(ZT_ByteBuf *buf, std::string_view form_type);
// Fills in the size and pads the chunk to an even length.
void Iff_EndChunk(ZT_ByteBuf *buf, size_t start);

struct IffBitmap {
    int width, height;
    int planes;
    int x_aspect, y_aspect;
};

// The BMHD chunk of a picture whose rows are packed with byterun1().
void Iff_PutBitmapHeader(ZT_ByteBuf *buf, const IffBitmap &bitmap);

// The length of one row of one plane: a bit for each pixel, in whole 16-bit words.
int Iff_RowBytes(int width);
// Fills `row` with one bit of each of `width` bytes, which lie `step` apart.
void Iff_PlaneRow(const uint8_t *bytes, int step, int width, int bit, std::span<uint8_t> row);

// How many bytes at the front, up to `limit`, equal the first.
size_t Iff_RunLength(std::span<const uint8_t> bytes, size_t limit);
// A shorter run saves nothing.
constexpr size_t kShortestRun = 3;

void byterun1(ZT_ByteBuf *buf, std::span<const uint8_t> bytes);
