// What the fire-field renderer reads of the game's flame cells: the run of
// cells a fire-field moby owns, the next state of a cell (worked out on a
// copy, so that the drawing runs one step ahead of the game without
// changing it) and a cell's point placed by its field's cuboid. Ordinary
// single precision throughout.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

inline constexpr uint32_t kFireCellLimit = 1200;
inline constexpr size_t kFireFieldPvarsMin = 96;

// The timings a cell step reads: the ticks a fade-out lasts (the low 16
// bits) and the per-tick rates of the fade-in and the fade-out.
struct FireCellParams {
    uint16_t fade_out_ticks = 0;
    float fade_in_rate = 0.0f;
    float fade_out_rate = 0.0f;
};
FireCellParams fire_cell_params(const FireCellTable& table);

// The cells [start, end) of a field: start = the first cell (signed 16 bits
// at +0) when above 0, else 0; end = first + flame count (+2) + ember count
// (+64), 0 when that is 0 or below, at most 1200. Private variables shorter
// than 96 bytes give (0, 0). start may lie past end (no cells).
struct FireCellRange {
    uint32_t start = 0;
    uint32_t end = 0;
    friend bool operator==(const FireCellRange&, const FireCellRange&) = default;
};
FireCellRange fire_field_cell_range(std::span<const uint8_t> pvars);

// The cell one step on. An ember keeps its intensity and timers; a flame
// fades in (intensity (1 - fade_in × rate) × 127 with the fade-in counted
// down first), else fades out (fade_out × rate × 127, 0 and the counter
// cleared at the last tick), else holds at 127 while its hold ticks run out
// and then starts its fade-out. Either way the scroll moves back by its
// speed and gains 8 when it reaches -8 or less. Counters step to
// max(v - 1, 0) (a negative one to 0).
FireCell fire_field_cell_step(const FireCellParams& params, const FireCell& cell);

// The first three components of c0 x + c1 y + c2 z + c3 w for a matrix of
// four columns, each component summed in that order.
using FireFieldMatrix = std::array<std::array<float, 4>, 4>;
std::array<float, 3> fire_field_cell_position(const FireFieldMatrix& columns, const std::array<float, 4>& point);

}  // namespace qz::game
