/*
 * Builds the triangle strips of the liquid surfaces, ribbons and flames from several vertex
 * sources and appends them to shared mesh buffers. Each builder notes the vertex count, pushes its
 * vertices in strip order and then has sea_strip_triangles index only what was added since, so
 * strips in one buffer are not joined to each other. Ranges are half-open. Stored positions and
 * uvs are 32-bit words whose bits are read as floats.
 */
#include "qz-engine/src/sea_render/strips.hpp"

#include <bit>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/water/sea/liquid_tests.hpp"

namespace qz::engine {

namespace {

float st_float(uint32_t w) { return std::bit_cast<float>(w); }

std::array<float, 3> st_point(const StripWords3& p) { return {st_float(p[0]), st_float(p[1]), st_float(p[2])}; }
std::array<float, 2> st_pair(const StripWords2& p) { return {st_float(p[0]), st_float(p[1])}; }

// For example 0x80123456 with alpha 0x40 becomes 0x40123456.
uint32_t st_with_alpha(uint32_t colour, uint8_t alpha) { return (colour & 0xFFFFFFu) | uint32_t{alpha} << 24; }

// The template's float at byte `at` (little-endian), the index checked.
float st_template_float(const formats::LiquidGridTables& t, size_t at) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w |= uint32_t{qz::at(t.data, at + k)} << (8 * k);
    return std::bit_cast<float>(w);
}

// Channel k of C1 t + C0 (1 - t), C0 the packed word of bytes 0..3, C1 of 4..7.
uint32_t st_ribbon_colour(std::span<const uint8_t> bytes, float t) {
    uint32_t out = 0;
    for (size_t k = 0; k < 4; ++k) {
        const float c0 = float(qz::at(bytes, k)), c1 = float(qz::at(bytes, 4 + k));
        // A t above 1 runs past C1, so the cast has to clamp: 0 to 250 at t = 1.2 gives 300,
        // stored as 255.
        out |= uint32_t{game::saturating_cast<uint8_t>(c1 * t + c0 * (1.0f - t))} << (8 * k);
    }
    return out;
}

std::array<float, 3> st_edge_point(const std::array<float, 3>& p0, const std::array<float, 3>& p1, float t) {
    return {p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t, (p1[2] - p0[2]) * t + p0[2]};
}

}  // namespace

void sea_strip_triangles(MeshBuffers& buffers, uint32_t first) {
    const uint32_t end = buffers.vertex_count();
    // Besides skipping strips too short for a triangle, this keeps end - 3 in the loop from going
    // below zero.
    if (end - first < 3) return;
    // Vertices 4 to 8 give (4,5,6), (5,6,7) and (6,7,8). Odd triangles are not swapped, so
    // neighbours in a flat strip wind opposite ways, and culling by winding would drop every
    // second one.
    for (uint32_t i = first; i <= end - 3; ++i) buffers.indices.insert(buffers.indices.end(), {i, i + 1, i + 2});
}

void sea_strip_from_vertices(MeshBuffers& buffers, std::vector<SeaVertex> vertices) {
    const uint32_t first = buffers.vertex_count();
    for (const SeaVertex& v : vertices) push_vertex(buffers, {v.x, v.y, v.z}, {v.u, v.v}, v.colour);
    sea_strip_triangles(buffers, first);
}

void sea_strip_from_grid(MeshBuffers& buffers, std::span<const StripWords3> positions,
                         std::span<const StripWords2> uvs, size_t base, std::span<const uint32_t> colours,
                         StripRange range, StripAlphaOverride alpha, const std::array<float, 2>& offset) {
    const uint32_t first = buffers.vertex_count();
    for (size_t j = range.first; j < range.end; ++j) {
        // Positions and uvs are indexed from `base`, but colours from the strip's own start: base
        // 10 with range 2..5 reads points 12 to 14 and colours 2 to 4.
        const size_t at = game::strict_add(base, j);
        const std::array<float, 2> t = st_pair(qz::at(uvs, at));
        uint32_t colour = qz::at(colours, j);
        if (alpha.flag == 1) colour = st_with_alpha(colour, alpha.alpha);
        push_vertex(buffers, st_point(qz::at(positions, at)), {t[0] + offset[0], t[1] + offset[1]}, colour);
    }
    sea_strip_triangles(buffers, first);
}

void sea_strip_animated(MeshBuffers& buffers, std::span<const StripWords3> positions,
                        std::span<const StripWords2> uvs, StripRange range, size_t first_colour,
                        const StripUvMode& uv_mode, float time, std::span<const StripWords3> normals,
                        const std::array<float, 3>& eye, const std::array<float, 2>& environment,
                        const StripColourMode& colour_mode, std::span<const uint32_t> vertex_colours, uint8_t alpha,
                        const SeaSphereUv& sphere_uv) {
    const uint32_t first = buffers.vertex_count();
    for (size_t j = range.first; j < range.end; ++j) {
        // Positions and uvs use j, while normals and vertex colours use k, which starts at
        // first_colour whatever the range: range 4..7 with first_colour 0 pairs point 4 with
        // normal 0.
        const size_t k = game::strict_add(first_colour, j - range.first);
        const std::array<float, 3> p = st_point(qz::at(positions, j));
        // A missing normal becomes the zero vector, whereas a position must exist for every j.
        const std::array<float, 3> n = k < normals.size() ? st_point(normals[k]) : std::array<float, 3>{};
        std::array<float, 2> t{};
        // Modes 2 and 3 compute the uv from point, normal and eye and never read `uvs`, so only
        // the other modes need a uv for each vertex.
        switch (uv_mode.mode) {
            case 1: {
                const std::array<float, 2> uv = st_pair(qz::at(uvs, j));
                // Only v scrolls: f1 0.5, time 2, f2 0.25 and a stored v of 1 give 2.25.
                t = {uv[0], uv_mode.f1 * time + uv_mode.f2 + uv[1]};
                break;
            }
            case 2: t = game::liquid_env_uv(p, n, eye); break;
            case 3: t = sphere_uv.uv(p, n, eye, uv_mode.f1, environment); break;
            default: {
                const std::array<float, 2> uv = st_pair(qz::at(uvs, j));
                t = {uv[0] * uv_mode.f1, uv_mode.f1 * uv[1]};
                break;
            }
        }
        // In mode 1 the ramp repeats every 16 vertices and steps 0, 9, 2, 11 and so on; k = 1 adds
        // 9 x 0x20200 and gives 0x808A8270. The largest step, 15, adds 0x1E to two bytes without a
        // carry into the next. In every mode the top byte is replaced by `alpha` below.
        uint32_t colour = 0;
        if (colour_mode.mode == 0)
            colour = colour_mode.constant;
        else if (colour_mode.mode == 1)
            colour = 0x80787070u + static_cast<uint32_t>((9 * (k & 15)) & 15) * 0x20200u;
        else
            colour = k < vertex_colours.size() ? vertex_colours[k] : 0x80808080u;
        push_vertex(buffers, p, t, st_with_alpha(colour, alpha));
    }
    sea_strip_triangles(buffers, first);
}

LiquidGridPlacement liquid_grid_placement(const formats::LiquidGrid& grid) {
    return {{grid.origin[0].to_host(), grid.origin[1].to_host()},
            {grid.cell_size[0].to_host(), grid.cell_size[1].to_host()}};
}

void liquid_grid_strip(MeshBuffers& buffers, const formats::LiquidGridTables& strip_template,
                       const LiquidGridPlacement& grid, uint64_t column, uint64_t row, float height, float uv_scale,
                       const std::array<uint32_t, formats::kLiquidBlockValues>& block_colours, uint8_t alpha,
                       StripRange range) {
    const uint32_t first = buffers.vertex_count();
    // Blocks are 7 cells wide but have 8 points a side, so neighbours share an edge: point 7 of
    // column 0 and point 0 of column 1 are both grid point 7. The same whole number is scaled for
    // both, so the edges meet without a gap.
    const uint64_t cx = game::strict_mul(column, uint64_t{7}), cy = game::strict_mul(row, uint64_t{7});
    for (size_t j = range.first; j < range.end; ++j) {
        // The low three bits are the point's column in the block and the bits above them its row:
        // 26 is column 2, row 3, which in block (2, 1) is grid point (16, 10).
        const uint8_t o = qz::at(strip_template.strip_order, j);
        const float x = grid.origin[0] + grid.cell_size[0] * static_cast<float>(game::strict_add(cx, uint64_t{o} & 7u));
        const float y = grid.origin[1] + grid.cell_size[1] * static_cast<float>(game::strict_add(cy, uint64_t{o} >> 3));
        // The template's uvs and the block's colours follow the strip position j, not the point
        // number o, so a point visited twice can carry different values.
        const float u = st_template_float(strip_template, 8 * j), v = st_template_float(strip_template, 8 * j + 4);
        push_vertex(buffers, {x, y, height}, {u * uv_scale, uv_scale * v}, st_with_alpha(qz::at(block_colours, j), alpha));
    }
    sea_strip_triangles(buffers, first);
}

void sea_ribbon_strip(MeshBuffers& buffers, const std::optional<SeaRibbon>& ribbon,
                      std::optional<std::span<const SeaVertex>> tail) {
    // Taken once for both parts, so the tail continues the ribbon's strip and triangles bridge the
    // two. Either part may be absent; with neither, nothing is added.
    const uint32_t first = buffers.vertex_count();
    if (ribbon) {
        const SeaRibbon& r = *ribbon;
        for (size_t j = r.steps.first; j < r.steps.end; ++j) {
            // Steps are fifths of the edge: j from 0 to 5 runs t from 0 to 1. Dividing the whole
            // number each time makes j = 5 land exactly on 1, with no summed rounding.
            const float t = static_cast<float>(game::strict_mul(j, size_t{2})) / 10.0f;
            const uint32_t colour = st_ribbon_colour(r.colours, t);
            // One point from each edge in turn, both with the same colour, makes the strip zigzag
            // across the ribbon; pushing one whole edge first would break its triangles.
            push_vertex(buffers, st_edge_point(r.a0, r.a1, t), {0.0f, 0.0f}, colour);
            push_vertex(buffers, st_edge_point(r.b0, r.b1, t), {0.0f, 0.0f}, colour);
        }
    }
    if (tail)
        for (const SeaVertex& v : *tail) push_vertex(buffers, {v.x, v.y, v.z}, {v.u, v.v}, v.colour);
    sea_strip_triangles(buffers, first);
}

void thruster_flame_strip(MeshBuffers& buffers, std::span<const std::array<float, 3>> positions,
                          std::span<const std::array<float, 2>> uvs, std::span<const uint32_t> colours,
                          StripRange range) {
    // One index serves all three arrays, so each must reach the end of the range. Colours keep
    // their own alpha here.
    const uint32_t first = buffers.vertex_count();
    for (size_t j = range.first; j < range.end; ++j)
        push_vertex(buffers, qz::at(positions, j), qz::at(uvs, j), qz::at(colours, j));
    sea_strip_triangles(buffers, first);
}

}  // namespace qz::engine
