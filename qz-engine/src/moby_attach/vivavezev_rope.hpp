// The Vivavezev's rope as the hero swings on it: a thin ribbon from the
// rope's start to its end, facing the camera, one quad per 0.2 units, with
// the wave the game logic gives it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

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

// The rope's texture texels: every alpha from 128 up (the console's opaque)
// becomes 255, a lower one doubles; red, green and blue stay.
std::vector<uint8_t> rope_texture_texels(const formats::RgbaPicture& picture);

// What the rope system reads after the game's tick: the hero record's
// Vivavezev block (its present flag, its rope flag, bit 0 = out) and the
// rope with the follow camera's position.
struct VivavezevRopeFrame {
    uint8_t present = 0, rope = 0;
    VivavezevRopeInput input;
    bool active() const { return present != 0 && (rope & 1u) != 0; }
};

// Where the rope comes from: none outside play.
class VivavezevRopeSource {
public:
    virtual ~VivavezevRopeSource() = default;
    virtual std::optional<VivavezevRopeFrame> frame(const platform::World& world) = 0;
};
// The game's rope: present while the hero's Vivavezev state is set up (its
// first flag), out while the Vivavezev's rope block is on; the rope from its
// start at the held model to its end at the hook, with its wave (phase,
// width, amplitude); the camera the follow camera's eye.
VivavezevRopeFrame vivavezev_rope_frame(const gameplay::Play& play);
class PlayVivavezevRopeSource final : public VivavezevRopeSource {
public:
    std::optional<VivavezevRopeFrame> frame(const platform::World& world) override;
};

// The rope's material: the rope texture on both faces of the ribbon, unlit,
// blended by its alpha.
platform::Material vivavezev_rope_material(platform::ImageHandle texture);

// The rope system: on the first frame with the rope out in a level, the
// rope entity ("Vivavezev rope") with the level's rope texture (entry 15 of
// its FX texture bank; none without it: tried again each frame); while the rope
// is out its mesh rebuilt in place and the entity shown; hidden while it is
// not. A change of level forgets the entity (the level's entities go with it).
struct VivavezevRope {
    std::shared_ptr<VivavezevRopeSource> source = std::make_shared<PlayVivavezevRopeSource>();
    std::optional<uint64_t> generation;
    platform::Handle<platform::Material> material;
    std::optional<platform::Entity> entity;
    platform::Handle<platform::Mesh> mesh;
    bool visible = false;
    VivavezevRopeWarning warning;
    void run(platform::World& world);
};

}  // namespace qz::engine
