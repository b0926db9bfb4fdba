#include "engine/picture/anim_delta.h"

#include "engine/picture/iff.h"
#include "model/arithmetic.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kPlanePointers = 16;
constexpr size_t kPointerSize = 4;

// An op's first byte is kSameOp, the rows to skip, or kUniqOp plus the rows that follow.
constexpr size_t kSameOp = 0;
constexpr size_t kUniqOp = 0x80;
constexpr size_t kLongestSkip = 127;
constexpr size_t kLongestUniq = 127;
constexpr size_t kLongestSame = 255;
constexpr size_t kOpLimit = 253;
// A single unchanged row is cheaper to repeat than to skip.
constexpr size_t kShortestSkip = 2;

// A column of bytes, from some row to the bottom.
struct Column {
    std::span<const uint8_t> current, reference;

    size_t rows() const { return current.size(); }
    Column from(size_t row) const { return {current.subspan(row), reference.subspan(row)}; }

    size_t unchanged_rows(size_t limit) const
    {
        const auto top = current.first(std::min(limit, rows()));
        return std::ranges::mismatch(top, reference).in1 - top.begin();
    }
};

// Up to where another kind of op does better.
size_t uniq_length(Column column)
{
    const size_t limit = std::min(column.rows(), kLongestUniq);
    size_t length = 1;
    for (; length < limit; ++length) {
        const Column rest = column.from(length);
        if (rest.unchanged_rows(kShortestSkip) == kShortestSkip ||
            Iff_RunLength(rest.current, kShortestRun) == kShortestRun)
            break;
    }
    return length;
}

size_t put_uniq(ZT_ByteBuf *buf, Column column, size_t rows)
{
    put8(buf, kUniqOp + rows);
    put(buf, column.current.first(rows));
    return rows;
}

// Returns the rows that the op covers, or 0 when the rest of the column needs none.
size_t put_best_op(ZT_ByteBuf *buf, Column column)
{
    if (const size_t unchanged = column.unchanged_rows(kLongestSkip)) {
        if (unchanged == column.rows())
            return 0;
        put8(buf, unchanged);
        return unchanged;
    }
    const size_t run = Iff_RunLength(column.current, kLongestSame);
    if (run < kShortestRun)
        return put_uniq(buf, column, uniq_length(column));
    put8(buf, kSameOp);
    put8(buf, run);
    put8(buf, column.current[0]);
    return run;
}

void put_column(ZT_ByteBuf *buf, Column column)
{
    const size_t count_at = buf->data.size();
    put8(buf, 0);
    size_t ops = 0;
    while (column.rows() > 0) {
        // The count is one byte. Near its limit only the longest ops still reach the bottom.
        const size_t fewest_to_come = divide_up(column.rows(), kLongestUniq);
        const size_t rows = ops + fewest_to_come > kOpLimit
                                ? put_uniq(buf, column, std::min(column.rows(), kLongestUniq))
                                : put_best_op(buf, column);
        if (rows == 0)
            break;
        column = column.from(rows);
        ++ops;
    }
    patch8(buf, count_at, ops);
}

void put_plane(ZT_ByteBuf *buf, std::span<const uint8_t> current,
               std::span<const uint8_t> reference, size_t row_bytes)
{
    const size_t rows = current.size() / row_bytes;
    std::vector<uint8_t> current_column(rows), reference_column(rows);
    for (size_t x = 0; x < row_bytes; ++x) {
        for (size_t y = 0; y < rows; ++y) {
            current_column[y] = current[y * row_bytes + x];
            reference_column[y] = reference[y * row_bytes + x];
        }
        put_column(buf, {current_column, reference_column});
    }
}

} // namespace

void Delta_PutChunk(ZT_ByteBuf *buf, std::span<const uint8_t> current,
                    std::span<const uint8_t> reference, int row_bytes)
{
    const size_t chunk = Iff_BeginChunk(buf, "DLTA");
    const size_t pointers = buf->data.size();
    put_zeros(buf, kPlanePointers * kPointerSize);

    const size_t plane_size = current.size() / kPlanesPerByte;
    for (size_t plane = 0; plane < kPlanesPerByte; ++plane) {
        const auto now = current.subspan(plane * plane_size, plane_size);
        const auto before = reference.subspan(plane * plane_size, plane_size);
        if (std::ranges::equal(now, before))
            continue;
        patch32be(buf, pointers + plane * kPointerSize, buf->data.size() - pointers);
        put_plane(buf, now, before, row_bytes);
    }
    Iff_EndChunk(buf, chunk);
}
