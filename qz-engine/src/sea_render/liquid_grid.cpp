#include "qz-engine/src/sea_render/liquid_grid.hpp"

#include <bit>
#include <utility>
#include <vector>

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

namespace {

// The block pattern's per-entry parts that do not depend on the block: the
// cell's x and y and the scaled uv.
struct LiquidStripPattern {
    std::array<uint8_t, formats::kLiquidStripEntries> cell_x{}, cell_y{};
    std::array<std::array<float, 2>, formats::kLiquidStripEntries> uv{};
};

LiquidStripPattern liquid_strip_pattern(const formats::LiquidGridTables& tables, float scale) {
    LiquidStripPattern p;
    for (size_t j = 0; j < formats::kLiquidStripEntries; ++j) {
        const uint8_t b = tables.strip_order[j];
        p.cell_x[j] = static_cast<uint8_t>(b & 7u);
        p.cell_y[j] = static_cast<uint8_t>(b >> 3);
        const auto uv = liquid_strip_uv(tables, j);
        p.uv[j] = {uv[0] * scale, uv[1] * scale};
    }
    return p;
}

void liquid_pattern_strip(MeshBuffers& buffers, const LiquidStripPattern& pattern, const formats::LiquidGrid& grid,
                          uint64_t column, uint64_t row, float height,
                          const std::array<uint32_t, formats::kLiquidBlockValues>& colours, uint8_t alpha) {
    const float sx = grid.cell_size[0].to_host(), sy = grid.cell_size[1].to_host();
    const float ox = grid.origin[0].to_host(), oy = grid.origin[1].to_host();
    const uint32_t first = buffers.vertex_count();
    for (size_t j = 0; j < formats::kLiquidStripEntries; ++j) {
        const float x = static_cast<float>(column * 7 + pattern.cell_x[j]) * sx + ox;
        const float y = static_cast<float>(row * 7 + pattern.cell_y[j]) * sy + oy;
        push_vertex(buffers, {x, y, height}, pattern.uv[j], uint32_t{alpha} << 24 | (colours[j] & 0xFFFFFFu));
    }
    const uint32_t end = buffers.vertex_count();
    for (uint32_t k = first; k + 2 < end; ++k) buffers.indices.insert(buffers.indices.end(), {k, k + 1, k + 2});
}

}  // namespace

void liquid_grid_strip(MeshBuffers& buffers, const formats::LiquidGridTables& tables, const formats::LiquidGrid& grid,
                       uint64_t column, uint64_t row, float height, float scale,
                       const std::array<uint32_t, formats::kLiquidBlockValues>& colours, uint8_t alpha) {
    liquid_pattern_strip(buffers, liquid_strip_pattern(tables, scale), grid, column, row, height, colours, alpha);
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
    // The blocks to draw first, so the buffers grow once.
    std::vector<std::pair<uint64_t, uint64_t>> drawn;
    for (uint64_t m = 0; m < rows; ++m) {
        for (uint64_t i = 0; i < columns; ++i) {
            const uint64_t n = m * columns + i;
            if (n >= grid.block_map.size() || n >= grid.blocks.size() || grid.block_map[n] == 0) continue;
            const auto c = liquid_block_centre(grid, i, m);
            const float ex = c[0] - eye[0], ey = c[1] - eye[1];
            const float d2 = dz * dz + (ex * ex + ey * ey);
            if (!(radius_sq > d2)) continue;
            drawn.emplace_back(i, m);
        }
    }
    if (drawn.empty()) return;
    const size_t vertices = buffers.positions.size() + drawn.size() * formats::kLiquidStripEntries;
    buffers.positions.reserve(vertices);
    buffers.uvs.reserve(vertices);
    buffers.colours.reserve(vertices);
    buffers.indices.reserve(buffers.indices.size() + drawn.size() * 3 * (formats::kLiquidStripEntries - 2));
    const LiquidStripPattern pattern = liquid_strip_pattern(tables, scale);
    for (const auto& [i, m] : drawn)
        liquid_pattern_strip(buffers, pattern, grid, i, m, height, grid.blocks[m * columns + i], alpha);
}

}  // namespace qz::engine
