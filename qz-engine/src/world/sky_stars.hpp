// A sky's star field: the game's star records (made and advanced by the
// game's star routine every fixed step) culled against the sky camera each
// frame and drawn as sprites in one batch per star texture, between the
// sky's shells.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/world/sky_level.hpp"
#include "qz-game/src/sky/star_field.hpp"
#include "qz-game/src/sky/star_sim.hpp"

namespace qz::engine {

inline constexpr uint32_t kSpriteCornerAttribute = 0x50525445;
inline constexpr size_t kStarGpuRecordSize = 48;
inline constexpr size_t kStarBatchHeader = 16;

struct SkyStarMaterial {
    platform::ImageHandle texture;
    platform::Handle<platform::StorageBuffer> stars;
    float depth_bias = 0.0f;

    platform::Material as_material() const;
};
using SkyStarMaterials = platform::Assets<SkyStarMaterial>;

struct StarBatch {
    std::vector<uint8_t> bytes;  // 16 + 48 × capacity
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint8_t texture = 0;
    platform::Handle<platform::StorageBuffer> buffer;
};

struct StarSim {
    game::StarField field;  // scratch, records, level, tables
    std::vector<StarBatch> batches;
    uint64_t steps = 0;
    uint64_t drawn = 0;
    uint32_t seed = 1234;
    bool stats = false;
    std::shared_ptr<game::StarRecordRoutine> routine = std::make_shared<game::ConsoleStarRoutine>();
};
struct StarDraw {
    uint64_t batch = 0;
    uint8_t title = 0;  // 1: a batch of the title world's field, not the level's
};

// 4n corners numbered 0 to 4n − 1 (attribute SpriteCorner, with positions
// at the origin) and the indices 4k, 4k+1, 4k+2, 4k+1, 4k+3, 4k+2 of sprite k.
platform::Mesh sprite_corner_mesh(uint32_t n);
// The count as u32 at bytes 0–3 of the list, then a buffer of the whole list.
platform::StorageBuffer make_count_prefixed_buffer(std::vector<uint8_t>& bytes, uint32_t count);

// The texture ids of a texture set code kept when the sky decoded them:
// 1 → (2, 3), 2 → (0, 1, 2), any other → (0, 1).
std::vector<uint8_t> star_texture_ids(uint8_t texture_set, const SkyLevelData& sky);

// The star field of a sky, its batches spawned hidden; absent (with the
// notice or the error line) when the level has none or it is switched off.
// `title` marks the batches of the title world's field.
std::optional<StarSim> generate_sky_stars(platform::Commands& commands, const SkyLevelData& sky, uint32_t slot,
                                          platform::RenderLayers layers, platform::Meshes& meshes,
                                          platform::Images& images, SkyStarMaterials& materials,
                                          platform::StorageBuffers& buffers, uint8_t title = 0);

// The 48-byte record of a star that passed, at depth d.
std::array<uint8_t, kStarGpuRecordSize> star_gpu_record(const game::SkyStarRecord& r, float d);
// Every record culled against a camera of rotation q and tangents (tan_x,
// tan_y) into the batches; `drawn` counts every star that passed.
void cull_sky_stars(StarSim& sim, const platform::Quat& q, float tan_x, float tan_y);

// "sky stars: frame {} rng {:#010x} -> {:#010x}, records hash {:016x}, star 0 rgba {:08x}, drawn {} (last frame)\n"
std::string sky_stars_step_line(const StarSim& sim, uint32_t before, uint32_t after);

// One fixed step of a field on `seed`, with the step line on the first step
// (and every 60th with QZ_STAR_STATS=1).
void step_star_sim(StarSim& sim, uint32_t& seed);
// The field culled against the first sky camera into its batches, shown or
// hidden by their counts and uploaded; only the batches marked `title`.
void upload_star_sim(platform::World& world, StarSim& sim, uint8_t title);

void spawn_sky_stars(platform::World& world);
void step_sky_stars(platform::World& world);
void upload_sky_stars(platform::World& world);

class SkyStarsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "SkyStarsPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
