// PNG files, written without compression.
#include "engine/picture/formats.h"

#include <algorithm>
#include <array>

namespace {

// What every PNG file begins with.
constexpr uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypeRgb = 2;
constexpr uint8_t kFilterNone = 0;
constexpr size_t kFieldSize = 4; // of a chunk's length, and of its type

constexpr uint8_t kZlibHeader[] = {0x78, 0x01};
constexpr size_t kMaxStoredBlock = 65535;
constexpr uint32_t kAdlerModulus = 65521;
constexpr uint32_t kCrcPolynomial = 0xEDB88320;

// Built at compile time: entry n is what eight single-bit steps make of the byte n, so crc32_of()
// can take a whole byte at a step.
constexpr auto crc_table = [] {
    std::array<uint32_t, 256> table = {};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? kCrcPolynomial ^ (crc >> 1) : crc >> 1;
        table[byte] = crc;
    }
    return table;
}();

uint32_t crc32_of(std::span<const uint8_t> bytes)
{
    uint32_t crc = UINT32_MAX;
    for (const uint8_t byte : bytes)
        crc = crc_table[static_cast<uint8_t>(crc ^ byte)] ^ (crc >> 8);
    return ~crc;
}

size_t png_begin_chunk(ZT_ByteBuf *buf, std::string_view type)
{
    const size_t start = buf->data.size();
    put32be(buf, 0);
    put_text(buf, type);
    return start;
}

void png_end_chunk(ZT_ByteBuf *buf, size_t start)
{
    // A failed buffer may end before `start` + 4, where subspan() below would be out of range.
    if (buf->failed)
        return;
    // The length counts the data alone, 13 for IHDR, while the checksum covers the type too.
    patch32be(buf, start, buf->data.size() - start - 2 * kFieldSize);
    put32be(buf, crc32_of(std::span(buf->data).subspan(start + kFieldSize)));
}

// A zlib stream of known length that compresses nothing.
class StoredStream {
public:
    // `length` must be the exact sum of all writes. The last block is marked by it, and a byte
    // beyond it would find no room in any block, so write() would never return.
    StoredStream(ZT_ByteBuf *buf, size_t length) : buf_(buf), left_(length)
    {
        put(buf, kZlibHeader);
    }

    void write(std::span<const uint8_t> bytes)
    {
        for (const uint8_t byte : bytes) {
            // Reducing at each byte keeps both sums below 65521, so finish() can store each in 16
            // bits.
            adler_low_ = (adler_low_ + byte) % kAdlerModulus;
            adler_high_ = (adler_high_ + adler_low_) % kAdlerModulus;
        }
        while (!bytes.empty()) {
            if (block_left_ == 0)
                begin_block();
            const size_t count = std::min(bytes.size(), block_left_);
            put(buf_, bytes.first(count));
            bytes = bytes.subspan(count);
            block_left_ -= count;
        }
    }

    void finish()
    {
        put16be(buf_, adler_high_);
        put16be(buf_, adler_low_);
    }

private:
    void begin_block()
    {
        // 100000 bytes become a block of 65535, then one of 34465 that is marked as the last.
        block_left_ = std::min(left_, kMaxStoredBlock);
        left_ -= block_left_;
        const bool last = left_ == 0;
        // Bit 0 marks the last block; the zero bits above it mean stored, and fill up the byte so
        // that what follows starts on a byte boundary.
        put8(buf_, last);
        put16le(buf_, block_left_);
        put16le(buf_, ~block_left_);
    }

    ZT_ByteBuf *buf_;
    size_t left_; // for the blocks after this one
    size_t block_left_ = 0;
    uint32_t adler_low_ = 1, adler_high_ = 0;
};

void put_header(ZT_ByteBuf *buf, ZT_PictureView picture)
{
    const size_t chunk = png_begin_chunk(buf, "IHDR");
    put32be(buf, picture.width);
    put32be(buf, picture.height);
    put8(buf, kBitDepth);
    put8(buf, kColorTypeRgb);
    put8(buf, 0); // compression method
    put8(buf, 0); // filter method
    put8(buf, 0); // interlace method
    png_end_chunk(buf, chunk);
}

void put_pixels(ZT_ByteBuf *buf, ZT_PictureView picture)
{
    std::vector<uint8_t> row(1 + std::size(kColorBytes) * picture.width);
    const size_t chunk = png_begin_chunk(buf, "IDAT");
    // Each row carries its filter byte: a picture 2 pixels wide and 3 high makes 3 rows of 7
    // bytes, 21 in all.
    StoredStream stream(buf, row.size() * picture.height);
    for (int y = 0; y < picture.height && !buf->failed; ++y) {
        auto out = row.begin();
        *out++ = kFilterNone;
        for (int x = 0; x < picture.width; ++x) {
            for (const int color : kColorBytes)
                *out++ = picture.row(y)[x * kBytesPerPixel + color];
        }
        stream.write(row);
    }
    stream.finish();
    png_end_chunk(buf, chunk);
}

} // namespace

void Png_Encode(ZT_ByteBuf *buf, ZT_PictureView picture)
{
    put(buf, sig);
    put_header(buf, picture);
    put_pixels(buf, picture);
    // An empty chunk: length 0, the type, and a checksum of the type alone.
    png_end_chunk(buf, png_begin_chunk(buf, "IEND"));
}
