// The level-wide settings the engine takes from the level-settings section of
// a decompressed gameplay file: the background (clear) colour, the linear
// depth fog and the height below which the hero dies. Each reader checks only
// the bytes it reads, so a short section can still give the colour.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

// Fog distances in console depth units (1024 to a game unit), values on the
// console's 0..255 scale (255 leaves a pixel unfogged).
struct LevelFog {
    float near = 0;
    float far = 0;
    float near_value = 0;
    float far_value = 0;
    std::array<uint8_t, 3> colour{};
    friend bool operator==(const LevelFog&, const LevelFog&) = default;
};

// Red, green, blue: the low byte of each of the section's first three words.
FResult<std::array<uint8_t, 3>> read_background_colour(Bytes gameplay);
FResult<LevelFog> read_level_fog(Bytes gameplay);
FResult<float> read_death_height(Bytes gameplay);

}  // namespace qz::formats
