// The level's ties as render entities, built once per level start: one
// mesh per (class, texture, sampler) with all three levels of detail, one
// image per (texture, sampler), one TieMaterial per (texture, sampler, draw
// layer), one 864-byte record per instance in one storage buffer, and per
// placed instance one entity per mesh and layer. TieRenderPlugin runs the
// build, the per-frame levels of detail and the unload.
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
#include "qz-engine/src/world/tie_level.hpp"
#include "qz-engine/src/world/tie_lod.hpp"

namespace qz::engine {

struct LevelData;

struct TieMaterial {
    platform::ImageHandle image;
    platform::Handle<platform::StorageBuffer> fog;
    platform::Handle<platform::StorageBuffer> instances;
    platform::Handle<platform::StorageBuffer> lod;
    std::array<float, 4> params{32.0f, 0.0f, 0.0f, 0.0f};  // 32, highest mip, LOD tint, 0
    DrawLayer layer;

    platform::Material as_material() const;
};
using TieMaterials = platform::Assets<TieMaterial>;

// QZ_TIE_LOD_TINT, trimmed, is "1"; read on every call.
bool tie_lod_tint_enabled();

// A class's flags word: bit 0 and bit 3 keep it still, bits 1 and 2 are its
// wind-sway kind.
uint16_t tie_class_flags(const formats::TieClass& cls);
bool tie_class_sways(uint16_t flags);

// One instance's 864-byte record: the matrix and translation in render
// axes, the bounding sphere, the draw distance, the light colours and the
// class's slot normals.
inline constexpr size_t kTieInstanceRecordSize = 864;
using TieInstanceRecord = std::array<uint8_t, kTieInstanceRecordSize>;
struct TieInstancePlace {
    TieInstanceRecord record{};
    TieInstanceInfo info;
};
TieInstancePlace tie_instance_place(const formats::TieInstance& instance, const formats::TieClass* cls,
                                    const TieLightBlock& lights);

// The matrix rows converted to render axes, decomposed into a transform;
// `sheared` when the transform does not rebuild them.
struct TieTransform {
    platform::Transform transform;
    bool mirrored = false;
    bool sheared = false;
};
TieTransform tie_instance_transform(const std::array<float, 16>& matrix);

struct TieBuildStats {
    uint64_t placed = 0, without_class = 0, zero_draw_distance = 0, classes_used = 0, meshes = 0, entities = 0,
             instanced_draws = 0;
    std::array<uint64_t, 3> lod_triangles{};
    uint64_t vertices = 0, untextured = 0, sheared = 0, mirrored = 0, swaying = 0, images = 0,
             blended_materials = 0, clamped_slots = 0;
    double build_ms = 0;
};
// The two "ties:" lines.
std::string tie_build_lines(const TieLevelData& data, const TieBuildStats& s);

TieBuildStats build_ties(platform::Commands& commands, const LevelData& level, platform::Meshes& meshes,
                         platform::Images& images, TieMaterials& materials, platform::StorageBuffers& buffers,
                         std::optional<platform::RenderLayers> layers = std::nullopt);
// LevelStartup: nothing when QZ_NO_TIES is "1"; else the build and its lines.
void build_ties_system(platform::World& world);

class TieRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "TieRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
