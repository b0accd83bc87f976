// The liquid grids' meshes: a flat rectangle of grid squares at one height,
// cut into blocks of 7 x 7 squares, each block one triangle strip of 124
// vertices through the grid's fixed 8 x 8 vertex pattern. Only the blocks
// that exist and whose centres lie within the grid's draw radius of the eye
// are built. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-formats/src/world/liquid.hpp"
#include "qz-formats/src/world/liquid_tables.hpp"

namespace qz::engine {

// The strip order's uv pair j: the floats at 8 j and 8 j + 4 of the table.
std::array<float, 2> liquid_strip_uv(const formats::LiquidGridTables& tables, size_t j);

// One block's strip appended to `buffers`: per strip entry j the vertex of
// cell byte b = strip_order[j] at ((column x 7 + (b & 7)) x spacing.x +
// origin.x, (row x 7 + (b >> 3)) x spacing.y + origin.y, height), uv x
// scale, colour alpha << 24 | (colours[j] & 0xFFFFFF); then the triangles
// k, k + 1, k + 2 over the new vertices.
void liquid_grid_strip(MeshBuffers& buffers, const formats::LiquidGridTables& tables, const formats::LiquidGrid& grid,
                       uint64_t column, uint64_t row, float height, float scale,
                       const std::array<uint32_t, formats::kLiquidBlockValues>& colours, uint8_t alpha);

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
