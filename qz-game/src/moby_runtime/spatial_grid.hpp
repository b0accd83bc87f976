// The spatial grid: 64 x 64 cells of 16 world units over the level's ground
// plane, each listing the slots of the mobys whose cell rectangle covers it.
// The game state holds it through a shared handle that the renderers may
// share; a writer takes its own copy first (spatial_grid_make_mut).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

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

// The cell rectangle of a bounding sphere (centre x, y and radius r in world
// units x 1024): each truncated to a 32-bit integer the console's way, then
// ((x - r) >> 14) & 0xff, ((y - r) >> 14) & 0xff, ((x + r) >> 14) & 0xff and
// ((y + r) >> 14) & 0xff in unsigned 32-bit arithmetic, packed low byte first.
// A sphere reaching below 0 gets a first column or row of 255.
uint32_t grid_cell_rect(const formats::Ps2Vec& bounds);

// Whether a rectangle may be stored: first column and first row below 64.
constexpr bool grid_rect_storable(uint32_t rect) { return (rect & 0xc0c0u) == 0; }

// Moves `slot` from the cells of `from` to those of `to`: removed from every
// cell of `from` outside `to`, appended to every cell of `to` outside `from`.
// A rectangle whose top byte is 128 or more is none; cell indexes of 4096 and
// beyond are skipped (columns are not wrapped: column 64 is the next row's 0).
void grid_move_cells(SpatialGrid& grid, uint16_t slot, uint32_t from, uint32_t to);

// Takes `slot` out of every cell of the rectangle (bytes: first column, first
// row, last column, last row): the first matching entry of a cell is replaced
// by the cell's last entry and the cell shrinks by one. A rectangle whose top
// byte is 128 or more is none; cells at index 4096 and beyond are skipped.
void grid_remove_slot(SpatialGrid& grid, uint16_t slot, uint32_t rect);

}  // namespace qz::game
