// The sound bank's remap tables: runs of 4-byte slots whose first 16-bit word
// is a remap value. The sound-bank reader owns the bank's layout.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

// `count` values from the table at buffer byte base + offset.
FResult<std::vector<uint16_t>> read_remap_table(Bytes bank, uint64_t base, int16_t offset, uint64_t count);

}  // namespace qz::formats
