// The buffer in which the picture writers build their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Once `failed` is set no write changes anything, so a writer looks at it once, at the end.
struct ZT_ByteBuf {
    std::vector<uint8_t> data;
    bool failed = false;
};

// Sizes in PNG and IFF files have 31 bits. A buffer fails rather than grow past that.
constexpr size_t kMaxPictureFileSize = INT32_MAX;

void put(ZT_ByteBuf *buf, std::span<const uint8_t> bytes);
void put_text(ZT_ByteBuf *buf, std::string_view text);
void put_zeros(ZT_ByteBuf *buf, size_t count);

// These write the value's low bits.
void put8(ZT_ByteBuf *buf, size_t value);
void put16be(ZT_ByteBuf *buf, size_t value);
void put16le(ZT_ByteBuf *buf, size_t value);
void put32be(ZT_ByteBuf *buf, size_t value);

// These fill in a value that was left open at offset `at`.
void patch8(ZT_ByteBuf *buf, size_t at, size_t value);
void patch32be(ZT_ByteBuf *buf, size_t at, size_t value);
