// The level's moby render state, built once per level start from the moby
// level data: the meshes of every class in use, the instance, palette,
// normal-table, colour-set and LOD buffers, the slot entries and their
// level-of-detail states, and the animation entries; then the two report
// lines. MobyRenderPlugin puts the build into LevelStartup.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"

namespace qz::engine {

struct MobyBuildStats {
    std::chrono::nanoseconds build_time{0};
    uint64_t placed = 0, without_geometry = 0, out_of_table = 0, classes_used = 0, meshes = 0;
    uint64_t high_triangles = 0, untextured_triangles = 0, low_triangles = 0, chrome_triangles = 0,
             glass_triangles = 0, skipped_unused_slot = 0;
    uint64_t entities = 0, high = 0, high_fading = 0, low = 0, low_fading = 0, metal_entities = 0;
    uint64_t instanced_draws = 0, images = 0, outside_tfrag_bounds = 0;
    uint64_t animated = 0, static_count = 0, without_sequence_0 = 0, joint_overflow = 0;
    uint32_t palette_matrices = 0;
};

// One animation entry per placed slot.
struct MobyAnimEntry {
    uint64_t class_index = 0;
    uint32_t palette_base = 0, palette_size = 0;
    float phase = 0, speed = 0, blend = 1.0f, blend_target = 0;
    uint16_t word = 0;
    uint8_t static_flag = 0;
    uint8_t one = 1;
};

struct MobyRenderBuild {
    MobyOcclusion occlusion;
    std::vector<MobyAnimEntry> anim;
    bool anim_on = true;
};

// What the build reads of the level besides the moby data.
struct MobyRenderInputs {
    const MobyLevelData& mobys;
    std::span<const std::array<float, 4>> tfrag_spheres;  // 1/1024 units
    std::span<const uint16_t> occlusion_words;
    std::span<const formats::LevelTexture> textures = {};  // the level's decoded textures
    // A class's extra classes (ids): their meshes go into its slots' palette
    // and their metal meshes become extra metal sets. None: no extras.
    std::function<std::vector<uint16_t>(uint32_t)> extra_classes_of = {};
};

// The extra classes of a class in play mode: the other classes that share
// its routine's unit in the start level's class-routine maps (start levels
// past 19 take level 19's), sorted and without duplicates; none when play
// mode is off.
std::vector<uint16_t> extra_classes_of(uint32_t class_id);

// Where the build spawns the slots' render entities and makes their
// materials and images; without one, only the buffers and slot state are made.
struct MobyRenderSpawn {
    platform::Commands& commands;
    platform::Images& images;
    MobyMaterials& materials;
    MobyMetalMaterials& metal_materials;
    platform::Handle<platform::StorageBuffer> fog;
};

// The transform of an instance record's first four vectors (render axes):
// scale (±|c0|, |c1|, |c2|), the sign that of their determinant, the
// rotation of the normalised axes and the translation c3.
platform::Transform moby_record_transform(std::span<const uint8_t> record);

// The palette size a slot of class `class_index` needs: the larger of the
// class's joint count and its largest joint index (main and metal) + 1.
uint32_t moby_joint_palette_size(const MobyClassMeshes& meshes, const formats::LevelMobyClass& cls);

// The buffers and slot state; class indices outside the class list, and
// with CPU colours colour-set indices outside the sets, make slots without
// geometry (counted in out_of_table).
MobyRenderBuild build_moby_render_state(MobyBuildStats& stats, const MobyRenderInputs& in, platform::Meshes& meshes,
                                        platform::StorageBuffers& buffers, MobyRenderSpawn* spawn = nullptr);

// The two "mobys:" report lines.
std::string moby_build_report(const MobyLevelData& mobys, const MobyBuildStats& s, const MobyOcclusion& state);

// LevelStartup: the build from LevelData, the report, then MobyOcclusion and
// MobyAnim go in as resources.
void moby_render_startup(platform::World& world);

class MobyRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "quelm::moby_render::MobyRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
