// The spatial grid: 64 x 64 cells of 16 world units over the level's ground
// plane, each listing the slots of the mobys whose cell rectangle covers it.
// The game state holds it through a shared handle that the renderers may
// share; a writer takes its own copy first (spatial_grid_make_mut).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::game {

inline constexpr uint32_t kGridSide = 64;
inline constexpr uint32_t kGridCells = kGridSide * kGridSide;

struct SpatialGrid {
    std::vector<std::vector<uint16_t>> cells = std::vector<std::vector<uint16_t>>(kGridCells);
    friend bool operator==(const SpatialGrid&, const SpatialGrid&) = default;
};

using SharedSpatialGrid = std::shared_ptr<SpatialGrid>;

// The grid for writing: in place when this handle is its only holder,
// otherwise a copy that the handle then holds.
SpatialGrid& spatial_grid_make_mut(SharedSpatialGrid& grid);

// Takes `slot` out of every cell of the rectangle (bytes: first column, first
// row, last column, last row): the first matching entry of a cell is replaced
// by the cell's last entry and the cell shrinks by one. A rectangle whose top
// byte is 128 or more is none; cells at index 4096 and beyond are skipped.
void grid_remove_slot(SpatialGrid& grid, uint16_t slot, uint32_t rect);

}  // namespace qz::game
