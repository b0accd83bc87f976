// World draws before the shadows: the world meshes whose material blends
// without writing depth (the fringe of alpha-tested surfaces, fully blended
// surfaces) are marked BeforeShadows, and every frame the marked entities
// go with their draw order to the renderer's pre-shadow pass
// (platform/src/pre_shadow_pass.hpp), which draws them before the shadow
// volumes so the shadows darken them like the opaque world.
#pragma once

#include <string>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/pre_shadow_pass.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"

namespace qz::engine {

// On world mesh entities drawn before the shadows. Never taken off: a
// material that stops blending puts its draws in the opaque phases, which
// the pass does not look at.
struct BeforeShadows {};

inline constexpr platform::SetLabel kTagBeforeShadowsSet{"tag_before_shadows"};
inline constexpr platform::SystemLabel kExtractTaggedDraws{"extract_tagged_draws"};

// Whether a draw layer blends without writing depth (ColorOnlyLowAlpha,
// BlendNoZ): the layers drawn before the shadows.
bool draws_before_shadows(DrawLayer layer);

inline DrawLayer world_material_layer(const TfragMaterial& m) { return m.layer; }
inline DrawLayer world_material_layer(const TieMaterial& m) { return m.layer; }
inline DrawLayer world_material_layer(const ShrubMaterial& m) { return m.layer; }
inline DrawLayer world_material_layer(const BillboardMaterial& m) { return m.layer(); }

// Marks BeforeShadows on the entities whose material component of M was
// added or changed since the system last ran and whose material, looked up
// in the store of M, draws before the shadows. A material not in the store
// (not there yet, or removed) leaves its entity as it is.
template <class M>
void tag_before_shadows(platform::World& world) {
    const platform::Assets<M>* store = world.resource<platform::Assets<M>>();
    platform::Commands commands(world);
    world.each<const platform::MeshMaterial3d<M>>(
        [&](platform::Entity e, const platform::MeshMaterial3d<M>& m) {
            const M* material = store ? store->get(m.handle) : nullptr;
            if (material && draws_before_shadows(world_material_layer(*material))) commands.insert(e, BeforeShadows{});
        },
        platform::Changed<platform::MeshMaterial3d<M>>{}, platform::Without<BeforeShadows>{});
    commands.apply();
}

// The renderer's pre-shadow pass refilled with every entity that carries
// BeforeShadows, with its WorldDrawOrder (all ones when it has none).
void extract_tagged_draws(platform::World& world);

// The four tagging systems in PostUpdate, the pass and its refill in Last.
class PreShadowPlugin : public platform::Plugin {
public:
    std::string name() const override { return "PreShadowPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
