// The liquid grids' meshes: a flat rectangle of grid squares at one height,
// cut into blocks of 7 x 7 squares, each block one triangle strip of 124
// vertices through the grid's fixed 8 x 8 vertex pattern. Only the blocks
// that exist and whose centres lie within the grid's draw radius of the eye
// are built; each block's strip is liquid_grid_strip over the whole
// template. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-engine/src/sea_render/strips.hpp"
#include "qz-formats/src/world/liquid.hpp"
#include "qz-formats/src/world/liquid_tables.hpp"

namespace qz::engine {

// The centre of block (column, row) in game x and y:
// (index x 7 + 3.5) x spacing + origin.
std::array<float, 2> liquid_block_centre(const formats::LiquidGrid& grid, uint64_t column, uint64_t row);

// Every drawn block of the grid appended: rows of blocks from 0, columns
// inside them; a block is drawn when the present map and the colour lists
// hold it, its entry is non-zero and its centre's squared distance from the
// eye, (height - eye.z)^2 + ((c.x - eye.x)^2 + (c.y - eye.y)^2), is below
// the grid's squared radius.
void push_liquid_grid_blocks(MeshBuffers& buffers, const formats::LiquidGrid& grid,
                             const formats::LiquidGridTables& tables, float scale, float height, uint8_t alpha,
                             const std::array<float, 3>& eye);

}  // namespace qz::engine
