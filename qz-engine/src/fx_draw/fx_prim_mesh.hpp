// FX primitive meshes: every effect renderer collects a frame's triangles as
// a list of groups (one FX texture and one blend choice each) and hands the
// list to build_fx_prim_mesh, which keeps one drawn entity per position in
// the list. Entities are spawned once and refreshed in place; a position the
// frame leaves out hides its entity instead of despawning it, so a steady
// effect allocates no entity, mesh or material from one frame to the next.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/fx_draw/mesh_buffers.hpp"
#include "qz-engine/src/level/bank_textures.hpp"

namespace qz::engine {

// One group of effect triangles: `mode` the console's blend (0 alpha
// blending, 1 additive), which the shader reads as params.x; `subtract`
// non-zero draws it subtracted from the frame instead, `mode` unused.
struct FxPrimGroup {
    MeshBuffers buffers;
    uint64_t texture = 0;  // index into the level's FX texture list
    int8_t mode = 0;
    uint8_t subtract = 0;
};

// The material of FX primitive meshes: fog (uniform binding 2, 32 bytes),
// params (binding 3, 16 bytes), the texture (unit 0) and the depth bias by
// which its blended draws are ordered. params.w > 0.5 takes the opaque
// pipeline (FX_OPAQUE), else premultiplied "over"; params.y > 0.5 then
// subtracts (dst − src, the target's alpha kept).
// Its pipeline key: opaque = params.w > 0.5 (drawn in the opaque phase),
// subtract = params.y > 0.5; the key also picks the render phase.
struct FxPrimKey {
    bool opaque = false;
    bool subtract = false;
    friend bool operator==(const FxPrimKey&, const FxPrimKey&) = default;
};
struct FxPrimMaterial {
    FogUniform fog;
    std::array<float, 4> params{};
    platform::ImageHandle texture;
    float depth_bias = 0.0f;

    FxPrimKey key() const { return {params[3] > 0.5f, params[1] > 0.5f}; }
    platform::Material as_material() const;
};
using FxPrimMaterials = platform::Assets<FxPrimMaterial>;

// The params of a group: (0, 1, 0, 0) when it subtracts, else (mode, 0, 0, 0).
std::array<float, 4> fx_prim_params(const FxPrimGroup& group);

// The drawn entity of one list position; made complete once, never emptied.
struct FxPrimEntry {
    platform::Handle<platform::Mesh> mesh;
    platform::Handle<FxPrimMaterial> material;
    platform::Entity entity;
    bool visible = true;  // what the entity's Visibility was last set to
};
// One caller list's entities and images, kept as long as its renderer.
struct FxPrimCache {
    std::optional<platform::RenderLayers> render_layers;  // put on every entity spawned
    std::vector<std::optional<FxPrimEntry>> entries;      // entry i: group position i
    std::vector<std::optional<platform::ImageHandle>> textures;  // slot t: of FX texture t
};

// What one call draws with: the fog of every material it makes or refreshes
// and the level's FX texture list (null without level data).
struct FxPrimInputs {
    FogUniform fog;
    const FxTextureList* textures = nullptr;
};

// The frame's groups drawn through the cache: group i in entry i, named
// "<label> draw <i>", its material's depth bias depth_bias_base + i. A group
// without a texture (no list, an index past it, an empty entry) or without
// indices hides its entity; positions past the list's end are hidden too.
// Meshes and materials are rewritten only when they differ, Visibility only
// when it changes. The stores are taken from the world (made when missing);
// spawns go through the world's command queue.
void build_fx_prim_mesh(FxPrimCache& cache, platform::World& world, const FxPrimInputs& inputs,
                        std::vector<FxPrimGroup>&& groups, float depth_bias_base, std::string_view label);

// The PostUpdate system of FxPrimMaterial's material plug-in that gives
// every FX prim entity its draw record; the FX draw systems run before it.
inline constexpr platform::SystemLabel kFxPrimMaterialDrawsSystem{"MaterialPlugin<FxPrimMaterial> draws"};

// Registers FxPrimMaterial's material plug-in and its stores.
class FxPrimPlugin : public platform::Plugin {
public:
    std::string name() const override { return "FxPrimPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
