// The game's tests of whether a liquid is drawn from where the eye is: the
// cuboids that a liquid moby names in its private variables (32-bit cuboid
// numbers, -1 none) against the level's cuboid list; the lookup of a sea
// kind's record; and the reflection texture coordinates of liquid strips.
// Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/water/world/sea_records.hpp"

namespace qz::game {

// Whether the liquid of sea-kind row `row` may be drawn: false for a row
// above 5, true for any row but 1; row 1 (the sea of its planet) is hidden
// while the point lies inside one of the first eight cuboids its private
// variables hold.
bool sea_exclusion_test(uint64_t row, std::span<const uint8_t> pvars, const formats::SharedLevelShapes& shapes,
                        const std::array<float, 3>& point);

// Whether a pool overlay may be drawn: always for a volume mode other than
// 1 or a point above 255; otherwise when the point lies inside one of the
// first three cuboids of the private variables (false when they hold none).
bool overlay_inclusion_test(uint8_t volume_mode, std::span<const uint8_t> pvars,
                            const formats::SharedLevelShapes& shapes, const std::array<float, 3>& point);

// True when `force` is set or the point lies inside the cuboid of entry k.
bool grid_cuboid_test(uint64_t k, std::span<const uint8_t> pvars, const formats::SharedLevelShapes& shapes,
                      const std::array<float, 3>& point, bool force);

// Whether the point lies inside the cuboid of entry 0.
bool first_cuboid_test(std::span<const uint8_t> pvars, const formats::SharedLevelShapes& shapes,
                       const std::array<float, 3>& point);

// The first record of sea-kind row `row` in list order; null when there is
// none or no list.
const SeaRecord* find_sea_entry(const std::vector<SeaRecord>* records, uint64_t row);

// The reflection coordinates of a liquid vertex at `p` with normal `n` seen
// from `eye`: the incident direction (length 0.45) itself when it meets the
// surface from behind (its dot with the normal a positive number), else its
// mirror image about the normal; plus 0.5 each. An eye at the vertex gives
// NaN.
std::array<float, 2> liquid_env_uv(const std::array<float, 3>& p, const std::array<float, 3>& n,
                                   const std::array<float, 3>& eye);

}  // namespace qz::game
