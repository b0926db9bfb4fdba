/*
 * Builds IFF chunks in a byte buffer and packs bit planes for them. Beginning a chunk leaves its
 * size as zero and returns an offset; ending it with that offset measures what was appended since
 * and patches the size in. Nested chunks are therefore ended innermost first. For pixels, a caller
 * extracts one bit plane of a row and hands it to the packer, which chooses between run and
 * literal packets.
 */
#include "engine/picture/iff.h"

#include "model/arithmetic.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kBytesPerWord = 2;
constexpr uint8_t kCompressionByteRun1 = 1;
constexpr size_t kLongestPacket = 128;

// Called where no run worth packing begins, so the first byte belongs to the literal. It ends
// where a run of three starts: 1 2 2 2 gives 1.
size_t literal_length(std::span<const uint8_t> bytes)
{
    const size_t limit = std::min(bytes.size(), kLongestPacket);
    size_t length = 1;
    while (length < limit && Iff_RunLength(bytes.subspan(length), kShortestRun) < kShortestRun)
        ++length;
    return length;
}

} // namespace

size_t Iff_BeginChunk(ZT_ByteBuf *buf, std::string_view type)
{
    const size_t start = buf->data.size();
    put_text(buf, type);
    put32be(buf, 0);
    return start;
}

size_t Iff_BeginForm(ZT_ByteBuf *buf, std::string_view form_type)
{
    const size_t start = Iff_BeginChunk(buf, "FORM");
    put_text(buf, form_type);
    return start;
}

void Iff_EndChunk(ZT_ByteBuf *buf, size_t start)
{
    const size_t size = buf->data.size() - start - kIffHeaderSize;
    patch32be(buf, start + kIffSizeOffset, size);
    // The padding byte isn't in this chunk's size, but an enclosing form counts it.
    put_zeros(buf, size % 2);
}

void Iff_PutBitmapHeader(ZT_ByteBuf *buf, const IffBitmap &bitmap)
{
    const size_t chunk = Iff_BeginChunk(buf, "BMHD");
    put16be(buf, bitmap.width);
    put16be(buf, bitmap.height);
    put16be(buf, 0); // x
    put16be(buf, 0); // y
    put8(buf, bitmap.planes);
    put8(buf, 0); // masking
    put8(buf, kCompressionByteRun1);
    put8(buf, 0);    // padding
    put16be(buf, 0); // transparent colour
    put8(buf, bitmap.x_aspect);
    put8(buf, bitmap.y_aspect);
    put16be(buf, bitmap.width); // of the page
    put16be(buf, bitmap.height);
    Iff_EndChunk(buf, chunk);
}

int Iff_RowBytes(int width)
{
    return divide_up(width, kBytesPerWord * CHAR_BIT) * kBytesPerWord;
}

void Iff_PlaneRow(const uint8_t *bytes, int step, int width, int bit, std::span<uint8_t> row)
{
    // Bits are only ORed in below, so leftovers of an earlier row must go.
    std::ranges::fill(row, 0);
    for (int x = 0; x < width; ++x)
        row[x / CHAR_BIT] |= (bytes[x * step] >> bit & 1) << (CHAR_BIT - 1 - x % CHAR_BIT);
}

size_t Iff_RunLength(std::span<const uint8_t> bytes, size_t limit)
{
    limit = std::min(limit, bytes.size());
    size_t length = 0;
    while (length < limit && bytes[length] == bytes[0])
        ++length;
    return length;
}

// A packet begins with a signed byte: n for n + 1 bytes as they are, -n for one byte n + 1 times.
void byterun1(ZT_ByteBuf *buf, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        size_t length = Iff_RunLength(bytes, kLongestPacket);
        if (length >= kShortestRun) {
            // Only the low byte is kept: a run of 3 gives -2, stored as 0xFE.
            put8(buf, 1 - length);
            put8(buf, bytes[0]);
        } else {
            length = literal_length(bytes);
            put8(buf, length - 1);
            put(buf, bytes.first(length));
        }
        bytes = bytes.subspan(length);
    }
}
