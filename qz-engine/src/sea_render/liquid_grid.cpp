/*
 * Builds the mesh of a liquid grid in two passes: the first picks the blocks that are present and
 * near enough to the eye, the second appends a strip for each to the caller's buffers. When no
 * block qualifies the buffers stay as they were.
 */
#include "qz-engine/src/sea_render/liquid_grid.hpp"

#include <utility>
#include <vector>

#include "core/src/checked.hpp"

namespace qz::engine {

std::array<float, 2> liquid_block_centre(const formats::LiquidGrid& grid, uint64_t column, uint64_t row) {
    // With spacing 2 and origin 10, column 1 has its centre at (7 + 3.5) x 2 + 10 = 31.
    return {(static_cast<float>(column) * 7.0f + 3.5f) * grid.cell_size[0].to_host() + grid.origin[0].to_host(),
            (static_cast<float>(row) * 7.0f + 3.5f) * grid.cell_size[1].to_host() + grid.origin[1].to_host()};
}

void push_liquid_grid_blocks(MeshBuffers& buffers, const formats::LiquidGrid& grid,
                             const formats::LiquidGridTables& tables, float scale, float height, uint8_t alpha,
                             const std::array<float, 3>& eye) {
    const auto [columns, rows] = formats::liquid_grid_block_counts(grid);
    if (columns == 0 || rows == 0) return;
    const float radius_sq = grid.visibility.to_host();
    const float dz = height - eye[2];
    // The blocks to draw first, so the buffers grow once.
    std::vector<std::pair<uint64_t, uint64_t>> drawn;
    for (uint64_t m = 0; m < rows; ++m) {
        for (uint64_t i = 0; i < columns; ++i) {
            const uint64_t n = m * columns + i;
            // Both lists are indexed by the same running number, and one that is too short counts
            // as an absent block.
            if (n >= grid.block_map.size() || n >= grid.blocks.size() || grid.block_map[n] == 0) continue;
            const auto c = liquid_block_centre(grid, i, m);
            const float ex = c[0] - eye[0], ey = c[1] - eye[1];
            const float d2 = dz * dz + (ex * ex + ey * ey);
            // Written so that a NaN distance, like a centre exactly on the radius, leaves the
            // block out.
            if (!(radius_sq > d2)) continue;
            drawn.emplace_back(i, m);
        }
    }
    if (drawn.empty()) return;
    const size_t vertices = buffers.positions.size() + drawn.size() * formats::kLiquidStripEntries;
    buffers.positions.reserve(vertices);
    buffers.uvs.reserve(vertices);
    buffers.colours.reserve(vertices);
    // A strip of 124 vertices makes 122 triangles, so 366 indices.
    buffers.indices.reserve(buffers.indices.size() + drawn.size() * 3 * (formats::kLiquidStripEntries - 2));
    const LiquidGridPlacement placement = liquid_grid_placement(grid);
    for (const auto& [i, m] : drawn)
        liquid_grid_strip(buffers, tables, placement, i, m, height, scale, grid.blocks[m * columns + i], alpha,
                          {0, formats::kLiquidStripEntries});
}

}  // namespace qz::engine
