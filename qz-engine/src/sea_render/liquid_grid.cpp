#include "qz-engine/src/sea_render/liquid_grid.hpp"

#include <bit>

#include "core/src/checked.hpp"

namespace qz::engine {

namespace {

float liquid_table_float(const formats::LiquidGridTables& tables, size_t at) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w |= uint32_t{qz::at(tables.data, at + k)} << (8 * k);
    return std::bit_cast<float>(w);
}

}  // namespace

std::array<float, 2> liquid_strip_uv(const formats::LiquidGridTables& tables, size_t j) {
    return {liquid_table_float(tables, 8 * j), liquid_table_float(tables, 8 * j + 4)};
}

void liquid_grid_strip(MeshBuffers& buffers, const formats::LiquidGridTables& tables, const formats::LiquidGrid& grid,
                       uint64_t column, uint64_t row, float height, float scale,
                       const std::array<uint32_t, formats::kLiquidBlockValues>& colours, uint8_t alpha) {
    const float sx = grid.cell_size[0].to_host(), sy = grid.cell_size[1].to_host();
    const float ox = grid.origin[0].to_host(), oy = grid.origin[1].to_host();
    const uint32_t first = buffers.vertex_count();
    for (size_t j = 0; j < formats::kLiquidStripEntries; ++j) {
        const uint8_t b = tables.strip_order[j];
        const float x = static_cast<float>(column * 7 + (b & 7u)) * sx + ox;
        const float y = static_cast<float>(row * 7 + (b >> 3)) * sy + oy;
        const auto uv = liquid_strip_uv(tables, j);
        push_vertex(buffers, {x, y, height}, {uv[0] * scale, uv[1] * scale},
                    uint32_t{alpha} << 24 | (colours[j] & 0xFFFFFFu));
    }
    const uint32_t end = buffers.vertex_count();
    for (uint32_t k = first; k + 2 < end; ++k) buffers.indices.insert(buffers.indices.end(), {k, k + 1, k + 2});
}

std::array<float, 2> liquid_block_centre(const formats::LiquidGrid& grid, uint64_t column, uint64_t row) {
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
    for (uint64_t m = 0; m < rows; ++m) {
        for (uint64_t i = 0; i < columns; ++i) {
            const uint64_t n = m * columns + i;
            if (n >= grid.block_map.size() || n >= grid.blocks.size() || grid.block_map[n] == 0) continue;
            const auto c = liquid_block_centre(grid, i, m);
            const float ex = c[0] - eye[0], ey = c[1] - eye[1];
            const float d2 = dz * dz + (ex * ex + ey * ey);
            if (!(radius_sq > d2)) continue;
            liquid_grid_strip(buffers, tables, grid, i, m, height, scale, grid.blocks[n], alpha);
        }
    }
}

}  // namespace qz::engine
