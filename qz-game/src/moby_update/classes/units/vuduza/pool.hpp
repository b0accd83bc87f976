// The pool records of the level overlays: eight 16-bit values each, 16
// bytes apart, which the pool drawing reads in blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::game {

using PoolRecord = std::array<uint16_t, 8>;

// Records start .. end - 1 of the bytes (record k at 16 k, its values little
// endian in order). None when end <= start (a negative count is no count);
// a record that does not lie wholly inside the bytes stops the program at
// the range check.
std::vector<PoolRecord> vuduza_pool_read_records(std::span<const uint8_t> bytes, uint64_t start, uint64_t end);

// The loop of the read: record k of the bytes appended to `out`, one per
// step, for k = start .. end - 1.
void vuduza_pool_copy_records(std::span<const uint8_t> bytes, uint64_t start, uint64_t end,
                              std::vector<PoolRecord>& out);

}  // namespace qz::game
