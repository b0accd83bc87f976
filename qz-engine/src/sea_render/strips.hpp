// The strip appenders of the sea, liquid-grid and thruster-flame meshes.
// Each appends one console-style triangle strip to a MeshBuffers: its
// vertices through push_vertex, then its triangles as a list by the one
// strip rule: with s the vertex count before the call and e the count after
// the strip's vertices, nothing when e - s < 3, else (i, i+1, i+2) for
// i = s .. e-3, without alternating the winding and without dropping
// triangles of repeated points. No triangle joins two calls. The appenders
// differ only in where the vertices come from. Plain single precision.
//
// An index past the end of a list the appender reads (a position,
// texture-coordinate or colour list, a template entry from 124 on, a colour
// byte list shorter than 8) stops the program with the index message: the
// callers build their ranges from the same lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-game/src/water/sea/sphere_map.hpp"
#include "qz-formats/src/world/liquid.hpp"
#include "qz-formats/src/world/liquid_tables.hpp"

namespace qz::engine {

// A ready vertex as the sea renderer hands it over (24 bytes): u, v, x, y,
// z (floats) and the packed colour, R in the low byte.
struct SeaVertex {
    float u = 0.0f;
    float v = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;
    friend bool operator==(const SeaVertex&, const SeaVertex&) = default;
};
static_assert(sizeof(SeaVertex) == 24);

// The entries j of a list a strip takes: first <= j < end.
struct StripRange {
    size_t first = 0;
    size_t end = 0;
};

// Console lists as the level holds them: points and pairs of 32-bit words,
// each word a float taken bit for bit.
using StripWords3 = std::array<uint32_t, 3>;
using StripWords2 = std::array<uint32_t, 2>;

// The strip rule over the vertices from `first` to the buffers' end.
void sea_strip_triangles(MeshBuffers& buffers, uint32_t first);

// The sphere-mapped texture coordinate of uv mode 3: (position, normal, eye,
// the uv mode's scale, the environment word's offset pair).
struct SeaSphereUv {
    virtual ~SeaSphereUv() = default;
    virtual std::array<float, 2> uv(const std::array<float, 3>& position, const std::array<float, 3>& normal,
                                    const std::array<float, 3>& eye, float scale,
                                    const std::array<float, 2>& offset) const = 0;
};
// The game's sphere map.
struct SeaSphereMapUv final : SeaSphereUv {
    std::array<float, 2> uv(const std::array<float, 3>& position, const std::array<float, 3>& normal,
                            const std::array<float, 3>& eye, float scale,
                            const std::array<float, 2>& offset) const override {
        return game::sphere_map_uv(position, normal, eye, offset, scale);
    }
};

// The list's entries in order.
void sea_strip_from_vertices(MeshBuffers& buffers, std::vector<SeaVertex> vertices);

// The colour override of sea_strip_from_grid: when `flag` is 1, every
// colour's top byte becomes `alpha`.
struct StripAlphaOverride {
    uint8_t flag = 0;
    uint8_t alpha = 0;
};

// For j in the range: position P[b + j], uv T[b + j] + (du, dv), colour
// C[j] (not offset by b) with the alpha override.
void sea_strip_from_grid(MeshBuffers& buffers, std::span<const StripWords3> positions,
                         std::span<const StripWords2> uvs, size_t base, std::span<const uint32_t> colours,
                         StripRange range, StripAlphaOverride alpha, const std::array<float, 2>& offset);

// How sea_strip_animated makes each vertex's uv: mode 0 (u f1, f1 v);
// 1 (u, f1 time + f2 + v), a scrolling texture; 2 the reflection of the
// eye about the normal; 3 the sphere map (SeaSphereUv) with scale f1;
// any other mode as 0.
struct StripUvMode {
    uint32_t mode = 0;
    float f1 = 0.0f;
    float f2 = 0.0f;
};
// And its colour before the alpha byte: mode 0 the constant; 1 the ramp
// 0x80787070 + n 0x20200 with n = (9k) & 15; any other L[k], 0x80808080
// past the end of L.
struct StripColourMode {
    uint32_t mode = 0;
    uint32_t constant = 0;
};

// For j in the range, with k = k0 + (j - j0): position P[j], the uv of the
// uv mode (the normal N[k], or zero past the end of N), the colour of the
// colour mode with its top byte replaced by `alpha`.
void sea_strip_animated(MeshBuffers& buffers, std::span<const StripWords3> positions,
                        std::span<const StripWords2> uvs, StripRange range, size_t first_colour,
                        const StripUvMode& uv_mode, float time, std::span<const StripWords3> normals,
                        const std::array<float, 3>& eye, const std::array<float, 2>& environment,
                        const StripColourMode& colour_mode, std::span<const uint32_t> vertex_colours, uint8_t alpha,
                        const SeaSphereUv& sphere_uv);

// A liquid grid's placement: its origin and cell size along x and y.
struct LiquidGridPlacement {
    std::array<float, 2> origin{};
    std::array<float, 2> cell_size{};
};
LiquidGridPlacement liquid_grid_placement(const formats::LiquidGrid& grid);

// One block (column c, row r) of a liquid grid, for j in the range (never
// past 124): with o = the template's cell byte j, position (ox + sx (7c +
// (o & 7)), oy + sy (7r + (o >> 3)), h); uv (template u j x s, s x template
// v j); colour (block colour j & 0xFFFFFF) with `alpha` as the top byte.
void liquid_grid_strip(MeshBuffers& buffers, const formats::LiquidGridTables& strip_template,
                       const LiquidGridPlacement& grid, uint64_t column, uint64_t row, float height, float uv_scale,
                       const std::array<uint32_t, formats::kLiquidBlockValues>& block_colours, uint8_t alpha,
                       StripRange range);

// A ribbon between two edges, A0 to A1 and B0 to B1 (x, y, z), with its two
// packed colours as the first 8 bytes of `colours` (C0 then C1) and its
// steps.
struct SeaRibbon {
    std::array<float, 3> a0{}, a1{}, b0{}, b1{};
    std::span<const uint8_t> colours;
    StripRange steps;
};

// For each step j, t = (2j) / 10: the point of edge A at t, then the point
// of edge B at t, both with uv (0, 0) and colour C1 t + C0 (1 - t) channel
// by channel (truncated, negative values 0); then the tail's entries. Edge
// points: A0 + (A1 - A0) t for x and y, (A1.z - A0.z) t + A0.z for z.
void sea_ribbon_strip(MeshBuffers& buffers, const std::optional<SeaRibbon>& ribbon,
                      std::optional<std::span<const SeaVertex>> tail);

// For j in the range: P[j], T[j], C[j].
void thruster_flame_strip(MeshBuffers& buffers, std::span<const std::array<float, 3>> positions,
                          std::span<const std::array<float, 2>> uvs, std::span<const uint32_t> colours,
                          StripRange range);

}  // namespace qz::engine
