// The byte-vertical delta of ANIM files: how each plane has changed, column by column.
#pragma once

#include "engine/picture/byte_buffer.h"

#include <cstdint>
#include <span>

constexpr int kDeltaOperation = 5;
// A column has at most 255 ops, and an op that spells rows out holds at most 127.
constexpr int kMaxDeltaRows = 255 * 127;

// Appends the DLTA chunk that turns `reference` into `current`. Each is eight planes, one after
// another, of rows `row_bytes` long.
void Delta_PutChunk(ZT_ByteBuf *buf, std::span<const uint8_t> current,
                    std::span<const uint8_t> reference, int row_bytes);
