/*
 * Appends bytes and integers to a buffer in memory and patches values written earlier. Every
 * append goes through grow(), whose first failure sets a lasting flag: later appends and patches
 * then do nothing, so callers can write a whole chunk and check the flag once.
 */
#include "engine/picture/byte_buffer.h"

#include <algorithm>
#include <new>

namespace {

// Appends zeros and returns them; nothing after a failure.
std::span<uint8_t> grow(ZT_ByteBuf *buf, size_t count)
{
    // Comparing with the room left, not with a sum, keeps a huge count from wrapping round.
    if (buf->failed || count > kMaxPictureFileSize - buf->data.size()) {
        buf->failed = true;
        return {};
    }
    try {
        buf->data.resize(buf->data.size() + count);
    } catch (const std::bad_alloc &) {
        buf->failed = true;
        return {};
    }
    return std::span(buf->data).last(count);
}

void store_big_endian(std::span<uint8_t> bytes, size_t value)
{
    // Fills from the last byte back: 0x1234 in two bytes stores 0x34, then 0x12 before it. Higher
    // bits are dropped, and an empty span stores nothing.
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte, value >>= 8)
        *byte = static_cast<uint8_t>(value);
}

} // namespace

void put(ZT_ByteBuf *buf, std::span<const uint8_t> bytes)
{
    const std::span<uint8_t> room = grow(buf, bytes.size());
    // The room is empty after a failure, so its size is the one to copy by.
    std::copy_n(bytes.begin(), room.size(), room.begin());
}

void put_text(ZT_ByteBuf *buf, std::string_view text)
{
    put(buf, {reinterpret_cast<const uint8_t *>(text.data()), text.size()});
}

void put_zeros(ZT_ByteBuf *buf, size_t count)
{
    grow(buf, count);
}

void put8(ZT_ByteBuf *buf, size_t value)
{
    store_big_endian(grow(buf, sizeof(uint8_t)), value);
}

void put16be(ZT_ByteBuf *buf, size_t value)
{
    store_big_endian(grow(buf, sizeof(uint16_t)), value);
}

void put16le(ZT_ByteBuf *buf, size_t value)
{
    put8(buf, value);
    put8(buf, value >> 8);
}

void put32be(ZT_ByteBuf *buf, size_t value)
{
    store_big_endian(grow(buf, sizeof(uint32_t)), value);
}

void patch8(ZT_ByteBuf *buf, size_t at, size_t value)
{
    if (!buf->failed)
        buf->data[at] = static_cast<uint8_t>(value);
}

void patch32be(ZT_ByteBuf *buf, size_t at, size_t value)
{
    if (!buf->failed)
        store_big_endian(std::span(buf->data).subspan(at, sizeof(uint32_t)), value);
}
