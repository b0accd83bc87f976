// Small tables for the water and sound readers: the two fixed-size tables of
// a liquid grid in a level overlay, and tables of plain 32-bit fields read
// record by record (the first short read fails the whole table).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::formats {

inline constexpr size_t kLiquidStripEntries = 124;
inline constexpr uint64_t kLiquidDataSize = 992;

struct LiquidGridTables {
    std::array<uint8_t, kLiquidDataSize> data{};
    std::array<uint8_t, kLiquidStripEntries> strip_order{};  // entry / 8, 0 .. 63
};

// The tables of the liquid grid at console address `address` (beside the grid
// record that the water readers take): the strip order
// 256 bytes before it and the data table 16 bytes after it.
FResult<LiquidGridTables> read_liquid_grid_tables(const EeImage& overlay, uint32_t address);

struct SoundRecord {
    uint32_t w0 = 0, w4 = 0, w8 = 0, w32 = 0;
    uint8_t b36 = 0, b37 = 0, b38 = 0, b39 = 0;
    uint32_t w40 = 0;
    bool operator==(const SoundRecord&) const = default;
};

// Records first .. end-1 (none when first >= end).
FResult<std::vector<std::array<uint32_t, 2>>> read_word_pairs(Bytes buf, uint64_t first, uint64_t end);
FResult<std::vector<std::array<uint32_t, 4>>> read_four_word_records(Bytes buf, uint64_t first, uint64_t end);
// Record i at base + 48 i + 16.
FResult<std::vector<SoundRecord>> read_sound_records(Bytes buf, uint64_t base, uint64_t first, uint64_t end);

}  // namespace qz::formats
