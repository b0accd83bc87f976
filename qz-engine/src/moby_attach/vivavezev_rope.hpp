// The Vivavezev's rope as the hero swings on it: a thin ribbon from the
// rope's start to its end, facing the camera, one quad per 0.2 units, with
// the wave the game logic gives it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qz::engine {

// The rope as the hero record's Vivavezev block holds it (game axes) and the
// follow camera's position.
struct VivavezevRopeInput {
    std::array<float, 3> start{}, end{};
    float wave_angle = 0, wave_length = 0, wave_amplitude = 0;
    std::array<float, 3> camera{};
};

// One quad: its four corners q0 .. q3 (game axes).
using RopeQuad = std::array<std::array<float, 3>, 4>;

// The longest rope drawn; a longer one (or one whose length is not finite)
// is refused, since its quads would run into the millions.
inline constexpr float kLongestRope = 4096.0f;

// The quads from start to end (none for a rope of length 0); nothing when
// the rope is refused. A camera component that is not finite counts as the
// largest finite float of its sign.
std::optional<std::vector<RopeQuad>> vivavezev_rope_quads(const VivavezevRopeInput& rope);

// The mesh of a quad list: four vertices a quad at (x, z, -y) with the
// texture corners (0, 0), (1, 0), (0, 1), (1, 1), and the indices
// b, b+1, b+2, b+1, b+3, b+2 (b = 4 x the quad's index).
struct RopeMeshData {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> indices;
};
RopeMeshData rope_mesh_data(const std::vector<RopeQuad>& quads);

// What the rope system keeps per level: whether a refused rope was warned about.
struct VivavezevRopeWarning {
    bool warned = false;
    // The rope's quads, with one warning per level for a refused rope.
    std::vector<RopeQuad> quads_or_warn(const VivavezevRopeInput& rope);
};

}  // namespace qz::engine
