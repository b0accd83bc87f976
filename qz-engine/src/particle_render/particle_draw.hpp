// The particles drawn: at each level start the level's particle textures
// become one 2D array image, one sprite mesh holds room for the whole pool,
// two instance lists (mix 0x44 and additive 0x48) live in storage buffers,
// and four draw entities (two passes per list) carry ParticleMaterial. Every
// frame the pool is culled against the game camera as the console did it
// (depth window, view cone, distance fade), sorted far to near and packed
// into the two lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::engine {

inline constexpr uint32_t kParticleListCapacity = 2048;
inline constexpr size_t kParticleInstanceSize = 48;
inline constexpr size_t kParticleListHeader = 16;
inline constexpr size_t kParticleListBytes = kParticleListHeader + kParticleInstanceSize * kParticleListCapacity;
inline constexpr uint8_t kParticleAdditiveBlend = 0x48;
inline constexpr float kParticleDepthBiasBase = 1000000.0f;

// One list's GPU array: a 16-byte header (the count in bytes 0–3) and 2048
// records of 48 bytes; `count` records were written this frame.
struct ParticleInstanceList {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kParticleListBytes, 0);
    uint32_t count = 0;
    uint32_t capacity = kParticleListCapacity;
};

// The drawn side of a level's particles; only for a level with textures.
// `layers` is the bank's texture count: a particle naming a layer at or
// past it draws layer 0.
struct ParticleMesh {
    std::array<ParticleInstanceList, 2> lists;  // 0 mix (0x44), 1 additive (0x48)
    std::array<platform::Handle<platform::StorageBuffer>, 2> buffers;
    int32_t layers = 0;
};

// On each of the four draw entities: the list it draws.
struct ParticleDraw {
    uint8_t list = 0;
};

// The particle draws' material: params (pass, 128, 0, 0) at uniform binding
// 2, the texture array at unit 0, the list's records at storage binding 3.
// Pass 0 ("A (Z)") writes depth, pass 1 ("B") does not; both blend
// premultiplied into the display-space target. Its depth bias, 1000000 +
// order, keeps the four draws in order.
struct ParticleMaterial {
    std::array<float, 4> params{0.0f, 128.0f, 0.0f, 0.0f};
    platform::ImageHandle texture;
    platform::Handle<platform::StorageBuffer> instances;
    uint8_t pass = 0;
    uint8_t order = 0;

    // The pipeline key: depth writes on.
    bool depth_writes() const { return pass == 0; }
    float depth_bias() const { return kParticleDepthBiasBase + float(order); }
    platform::Material as_material() const;
};
using ParticleMaterials = platform::Assets<ParticleMaterial>;

// The four draws in spawn order: order, list, pass and their texts.
struct ParticleDrawRow {
    uint8_t order, list, pass;
    const char* blend;
    const char* pass_text;
};
inline constexpr std::array<ParticleDrawRow, 4> kParticleDrawRows{{
    {0, 0, 0, "0x44", "A (Z)"},
    {1, 0, 1, "0x44", "B"},
    {2, 1, 1, "0x48", "B"},
    {3, 1, 0, "0x48", "A (Z)"},
}};

// The texels of the level's texture array: every texture of the first
// one's size in order, any other size as a transparent black layer, the
// alphas rewritten to the console's scale (255 → 128, a → a / 2).
struct ParticleTextureArray {
    uint32_t width = 0, height = 0, layers = 0;
    std::vector<uint8_t> texels;
};
ParticleTextureArray particle_texture_array(std::span<const formats::RgbaPicture> textures);

// "particles: {} part textures, {} fx textures, {} class-27 emitters (instances [..])"
std::string particle_level_line(const ParticleLevelData& data);

// LevelStartup: the level's particle resource (kept when present, its
// fields made anew), the line above on standard output and, for a level
// whose bank has textures, the texture array, the sprite mesh, the two lists
// with their buffers, the four hidden draw entities and ParticleMesh.
void setup_particle_draw(platform::World& world);

// ---- The frame's culling and instance build ---------------------------------

// The game camera in game axes: its position and unit forward, left and up
// directions.
struct ParticleView {
    std::array<float, 3> position{};
    std::array<float, 3> forward{};
    std::array<float, 3> left{};
    std::array<float, 3> up{};
};

// The game camera: the first 3D camera that is not the sky's, its basis in
// game axes and its projection's tangents (0.63 and 0.48825 when the
// projection is not a GameProjection). None without such a camera.
struct ParticleCamera {
    ParticleView view;
    float tan_x = 0.63f, tan_y = 0.48825f;
};
std::optional<ParticleCamera> particle_game_camera(platform::World& world);

// The frame's constants: the tangents, the screen factor k, the secants,
// the layer limit and the far limit (console depth units × 4096).
struct ParticleFrame {
    float tan_x = 0.63f, tan_y = 0.48825f;
    float screen_factor = 0.0f;
    float sec_x = 1.0f, sec_y = 1.0f;
    int32_t layers = 0;
    int32_t far_limit = 2048000;
};
// From the tangents, the window's size in pixels, the layer count and the
// fog's far depth (none: 2048000).
ParticleFrame particle_frame(float tan_x, float tan_y, uint32_t width, uint32_t height, int32_t layers,
                             std::optional<uint32_t> fog_far);

// A particle found visible: its pool slot, depth bucket (0 to 1023), view
// depth and alpha factor.
struct VisibleParticle {
    uint64_t index = 0;
    uint32_t bucket = 0;
    float depth = 0.0f;
    uint32_t alpha = 0;
    friend bool operator==(const VisibleParticle&, const VisibleParticle&) = default;
};
struct ParticleCull {
    std::vector<VisibleParticle> visible;  // sorted far to near
    uint64_t culled = 0;
    uint64_t streaks = 0;  // visible particles of kinds 2 and 3
};

// View depth × 4096 toward zero, saturating (NaN: 0).
int32_t particle_fixed_depth(float depth);
// The three floats at bytes 16–27 of a particle.
std::array<float, 3> particle_position(const game::Particle& p);

// The culling pass over the pool's used slots (at most its 2048), setting or
// clearing bit 5 of each live particle's flags, then the sort: bucket, then
// pool index, both descending.
ParticleCull cull_particles(game::ParticleSystem& system, const ParticleView& view, const ParticleFrame& frame);
// The visible particles' records written into the two lists in order (both
// counts start at 0; a full list takes no more).
void write_particle_instances(const game::ParticleSystem& system, std::span<const VisibleParticle> visible,
                              const ParticleFrame& frame, std::array<ParticleInstanceList, 2>& lists);

// PostUpdate, after FogSet: nothing without ParticleSim, ParticleMesh or a
// game camera; otherwise the tangents and camera position into the
// resource, the cull, the counters, the two lists, their upload (a list of
// count 0, or bytes unchanged, is not uploaded) and the draws' visibility.
void build_particle_instances(platform::World& world);

}  // namespace qz::engine
