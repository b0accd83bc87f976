// The hero mesh system: once after the game ticks of a frame it publishes
// the game's point lights for the moby renderer, poses the hero (with the
// layers his items lay over him) into his joint matrices, writes his
// instance record, moves his mesh entities and chooses his material twin
// and his level of detail.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_render/spawn_hidden.hpp"
#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/moby_light.hpp"

namespace qz::engine {
struct LevelData;
}

namespace qz::engine::gameplay {

inline constexpr platform::SystemLabel kHeroMeshSystem{"hero_mesh_system"};
// The moby renderer's level-of-detail pass, which the gameplay systems are
// ordered against when it is present.
inline constexpr platform::SystemLabel kUpdateMobyLod{"update_moby_lod"};

// Marks every entity that draws the hero.
struct BrannikMesh {};
// The parent of one of the hero's two mesh sets: 0 high, 1 low.
struct BrannikLod {
    uint8_t level = 0;
};

// The hero's render assets and the two parents of his mesh sets, made at
// level start: `joint_count` identity matrices (one at least), a zero
// instance record and a default LOD record; "Brannik LOD high" shown and
// "Brannik LOD low" hidden. Nothing without the storage-buffer collection.
void make_hero_render_assets(platform::World& w, HeroMeshData& mesh, uint32_t joint_count);

// The lights of the game's eight slots that are on, in slot order: colour
// r, g, b, the sphere's centre and radius, the slot's fourth colour word as
// the spare word.
std::vector<PointLight> game_point_lights(const game::LightSlots& slots);

// The hero's meshes of his class: the textured and metal entities of the
// high set and the low set, drawn from slot 0 of his own instance, joint and
// LOD buffers (with the level's normal table and colour sets), named
// "Brannik (play) …", each marked BrannikMesh; the textured ones under the
// high parent, the low ones under the low parent, the metal ones without a
// parent. Nothing before make_hero_render_assets.
void spawn_hero_meshes(HeroMeshData& mesh, MobyOcclusion& occlusion, const MobyLevelData& data,
                       const formats::LevelMobyClass& cls, MobySpawnAssets& assets,
                       const platform::Transform& transform);
// Hides every render entity of a placed instance's slot for good (SpawnHidden
// and hidden, the slot marked hidden for the LOD pass); the count hidden.
uint64_t hide_instance_entities(MobyOcclusion& occlusion, uint64_t instance, platform::Commands& commands);
// Gives a placed instance's slot back to the LOD pass: its render entities
// lose SpawnHidden (an entity gone by then is only reported), the set its
// LOD state shows becomes visible again and the slot is no longer marked
// hidden. The other sets and the metal entities stay hidden until the LOD
// pass shows them, so that one set is drawn at a time.
void show_instance_entities(MobyOcclusion& occlusion, uint64_t instance, platform::Commands& commands);

// max(joint count, 1) matrices (16 floats, row by row): identities, the
// first min(pose joints, joint count) replaced by the pose of `state`
// (blended from `snapshot` when one is given, with `layers` laid over it).
std::vector<std::array<float, 16>> hero_joint_matrices(const formats::MobyBindPose* pose,
                                                       const formats::MobyAnimState& state, uint32_t joint_count,
                                                       const formats::MobyFrame* snapshot = nullptr,
                                                       std::span<const formats::AnimLayer> layers = {});

// The 208-byte instance record of the hero's moby (or one of his items):
// the rows scaled by scale / 1024 and the position in render axes, the
// light setup (light mode 0; none: mode 2, unlit), the palette base, and the
// point light that reaches the moby's sphere centre (or its position when
// the sphere is empty).
std::array<uint8_t, 208> hero_instance_record(const game::MobyRecord& moby, float scale,
                                              const formats::MobyLightMatrices* lights,
                                              std::span<const PointLight> point_lights, uint32_t palette_base = 0);

// The light setup of a moby when the level has directional lights.
std::optional<formats::MobyLightMatrices> moby_light_setup(const game::MobyRecord& moby, const LevelData* level);

// Copies the bytes into the buffer when they differ (a missing buffer:
// nothing), so that an unchanged buffer is not uploaded again.
void replace_storage_bytes(platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> buffer,
                           std::span<const uint8_t> bytes);

// The moby's first three matrix rows (game axes).
std::array<float, 9> moby_rows(const game::MobyRecord& moby);

// Where a moby's sphere is as the camera sees it: the classification input's
// centre (x, y, depth z) and radius in 1/1024 game units, and the sphere
// centre in the world (1/1024 units) for the metal vectors.
struct MobyViewSphere {
    float x = 0, y = 0, z = 0, r = 0;
    std::array<float, 3> world{};
};
MobyViewSphere moby_view_sphere(const MobyLodCamera& camera, const std::array<float, 4>& sphere,
                                const std::array<float, 9>& rows, const std::array<float, 3>& position, float scale);

// The hero's level of detail: 0 high, 1 low. High without a low set or a
// camera, and when the classification culls him; only the 144 / 500 cap
// limits his draw distance.
uint8_t hero_lod_level(bool lod_available, const std::optional<MobyLodCamera>& camera,
                       const std::array<float, 4>& sphere, const std::array<float, 9>& rows,
                       const std::array<float, 3>& position, float scale, uint8_t lod_distance,
                       const MobyLodScale& lod_scale);

// PostUpdate, before the visibility propagation: the work above, at most
// once per frame and only after a tick ran since the last time.
void hero_mesh_system(platform::World& w);

}  // namespace qz::engine::gameplay
