// The level's water data: the cuboid volumes of the gameplay file and the
// word lists that the water world builder reads out of located sections.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/bytes.hpp"

namespace qz::formats {

// The first 112 bytes of one 128-byte cuboid record, as 28 stored words.
struct WaterCuboid {
    std::array<uint32_t, 28> words{};
};

// The gameplay file's cuboids section (its offset is the header word at byte 96).
FResult<std::vector<WaterCuboid>> read_water_cuboids(Bytes gameplay);
// `count` little-endian words from the start of `bytes`.
FResult<std::vector<uint32_t>> read_u32_list(Bytes bytes, uint64_t count);

}  // namespace qz::formats
