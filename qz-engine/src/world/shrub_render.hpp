// The level's shrubs as render entities, built once per level start: one
// mesh per (class, texture, sampler), one image per (texture, sampler), one
// ShrubMaterial per (texture, sampler, draw list, draw layer), one 384-byte
// record per instance in one storage buffer, the state buffer of wind sway
// and world lights, and per placed instance one entity per mesh, draw list
// and layer, each with the culling data the shrub culling system reads.
// ShrubRenderPlugin runs the build, the billboards, sway, the distance
// hiding and the unload.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/shrub_level.hpp"
#include "qz-engine/src/world/shrub_sway.hpp"

namespace qz::engine {

struct LevelData;

struct ShrubMaterial {
    platform::ImageHandle image;
    platform::Handle<platform::StorageBuffer> fog;
    platform::Handle<platform::StorageBuffer> instances;
    platform::Handle<platform::StorageBuffer> state;
    // The draw list (1 full, 2 fading), the image's highest mip level, 32, 0.
    std::array<float, 4> params{1.0f, 0.0f, 32.0f, 0.0f};
    DrawLayer layer;

    platform::Material as_material() const;
};
using ShrubMaterials = platform::Assets<ShrubMaterial>;

// What the shrub culling system reads of a shrub entity: the culling centre
// (render axes), the draw distance D, the billboard distance F (−1: the
// class has none) and the draw list (1 full, 2 fading).
struct ShrubCull {
    std::array<float, 3> centre{};
    float draw_distance = 0.0f;
    float billboard_distance = -1.0f;
    uint8_t kind = 1;
};

// A billboard class's fade distance as the console keeps it: a saturating
// conversion to a 32-bit integer, cut to its low byte.
uint32_t shrub_billboard_distance(const formats::ShrubClass& cls);

// One instance's 384-byte record (matrix, culling centre, D, position, F,
// lights, normal pairs) and its culling data.
inline constexpr size_t kShrubInstanceRecordSize = 384;
using ShrubInstanceRecord = std::array<uint8_t, kShrubInstanceRecordSize>;
struct ShrubInstancePlace {
    ShrubInstanceRecord record{};
    ShrubCull cull;
    std::array<float, 16> matrix{};  // render axes, the record's first 64 bytes
};
ShrubInstancePlace shrub_instance_place(const formats::ShrubInstance& instance, const formats::ShrubClass* cls,
                                        const ShrubLightBlock& lights);

struct ShrubBuildStats {
    uint64_t placed = 0, without_class = 0, in_skipped_classes = 0, billboard_classes_as_mesh = 0,
             billboard_only = 0, swaying = 0, swaying_not_culled = 0, mirrored = 0, sheared = 0, classes_used = 0,
             meshes = 0, entities = 0, fading_entities = 0, instanced_draws = 0, triangles_per_full_draw = 0,
             untextured = 0, quirk_vertices = 0, remapped_vertices = 0, images = 0, blended_materials = 0;
    double build_ms = 0;
    bool sway_on = true;
};
// The two "shrubs:" lines.
std::string shrub_build_lines(const ShrubLevelData& data, const ShrubBuildStats& s);

struct ShrubBuild {
    ShrubBuildStats stats;
    ShrubSway sway;
};
ShrubBuild build_shrubs(platform::Commands& commands, const LevelData& level, platform::Meshes& meshes,
                        platform::Images& images, ShrubMaterials& materials, platform::StorageBuffers& buffers,
                        std::optional<platform::RenderLayers> layers = std::nullopt);
// LevelStartup: nothing when QZ_NO_SHRUBS is "1"; else the build, its lines
// and the ShrubSway resource.
void build_shrubs_system(platform::World& world);

class ShrubRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "ShrubRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
