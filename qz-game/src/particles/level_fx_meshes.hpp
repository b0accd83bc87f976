// Two effect meshes that no mesh file holds: the gadgetbot bubble of levels
// 6 and 10 and the water strips of levels 15 and 17 sit at fixed console
// addresses of the level's program image. The engine's level FX mesh loader
// reads them here once per level load. A read outside the image, or a check
// that fails, gives nothing (never a partial mesh); floats are taken as
// stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

using formats::Ps2Float;

// One quad corner: a position index and a texture-coordinate index.
struct BubbleCorner {
    uint16_t position = 0;
    uint16_t texture = 0;
    friend bool operator==(const BubbleCorner&, const BubbleCorner&) = default;
};
using BubbleQuad = std::array<BubbleCorner, 4>;

inline constexpr size_t kBubblePositions = 57;
inline constexpr size_t kBubbleQuads = 42;

struct BubbleMesh {
    std::vector<std::array<Ps2Float, 4>> positions;         // 57
    std::vector<std::array<Ps2Float, 4>> second_positions;  // 57
    std::vector<std::array<Ps2Float, 2>> uvs;               // as many as the quads use
    std::vector<BubbleQuad> quads;                          // 42
    std::vector<std::array<Ps2Float, 4>> quad_vectors_a;    // 42, one per quad
    std::vector<std::array<Ps2Float, 4>> quad_vectors_b;    // 42
    friend bool operator==(const BubbleMesh&, const BubbleMesh&) = default;
};

// One water strip: n points and n texture pairs.
struct LevelWaterStrip {
    std::vector<std::array<Ps2Float, 3>> points;
    std::vector<std::array<Ps2Float, 2>> uvs;
    friend bool operator==(const LevelWaterStrip&, const LevelWaterStrip&) = default;
};

// Eight groups, one per wave-mesh parameter entry in table order; a group
// is empty unless its entry belongs to the level read.
struct WaterStrips {
    std::array<std::vector<LevelWaterStrip>, 8> groups;
    friend bool operator==(const WaterStrips&, const WaterStrips&) = default;
};

bool has_gadgetbot_bubble_mesh(uint32_t level);
std::optional<BubbleMesh> read_gadgetbot_bubble_mesh(const formats::EeImage& image, uint32_t level);
std::optional<WaterStrips> read_water_strips(const formats::EeImage& image, uint32_t level);

// The texture coordinates a mesh of these corners needs: the largest of
// `start` and every corner's texture index + 1.
uint32_t fx_mesh_vertex_count(std::span<const BubbleCorner> corners, uint32_t start);

}  // namespace qz::game
