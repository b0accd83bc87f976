/*
 * Keeps drawn entities in step with a frame's effect groups, matched by list position alone.
 * build_fx_prim_mesh looks up a group's image, turns its blend choice into params, then spawns an
 * entity or rewrites what differs in the existing one. FxPrimMaterial::as_material later derives
 * blend state, defines and uniform bytes from those params. The caller's cache is the state that
 * carries over between calls, so two lists drawn in one frame need a cache apiece, or the second
 * would take over the first one's entities.
 */
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"

#include <bit>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

using platform::BlendFactor;
using platform::BlendOp;
using platform::BlendState;
using platform::Material;
using platform::Visibility;

namespace {

// Packs the floats without padding as little-endian values: value k starts at byte 4k, so
// params[1] lies at byte 4 whatever the host's byte order.
template <size_t N>
std::vector<uint8_t> fx_prim_float_block(const std::array<float, N>& values) {
    std::vector<uint8_t> out(4 * N);
    for (size_t k = 0; k < N; ++k) store_le_f32(out.data() + 4 * k, values[k]);
    return out;
}

// Serves both the uniform upload and the change test in build_fx_prim_mesh, so a fog value added
// here reaches both at once. The order is the byte layout of uniform block 2.
std::array<float, 8> fx_prim_fog_floats(const FogUniform& fog) {
    return {fog.colour[0], fog.colour[1], fog.colour[2], fog.colour[3],
            fog.ramp[0],   fog.ramp[1],   fog.ramp[2],   fog.ramp[3]};
}

template <size_t N>
bool fx_prim_same_floats(const std::array<float, N>& a, const std::array<float, N>& b) {
    // A NaN never equals itself, so a NaN in fog or params makes the material be rewritten on each
    // refresh.
    for (size_t k = 0; k < N; ++k)
        if (!(a[k] == b[k])) return false;
    return true;
}

// Sets the entity's Visibility when the entry's flag differs; an entity
// that is gone or has none is left alone.
void fx_prim_show(platform::World& world, FxPrimEntry& entry, bool visible) {
    if (entry.visible == visible) return;
    // Updated before the entity is looked up, so the flag records the last request even when there
    // was no Visibility to write.
    entry.visible = visible;
    if (Visibility* v = world.get_mut<Visibility>(entry.entity)) *v = visible ? Visibility::Inherited : Visibility::Hidden;
}

// The image of FX texture `index`, made in its slot on first use; none
// when the list is absent, too short or holds no picture there.
std::optional<platform::ImageHandle> fx_prim_texture(FxPrimCache& cache, platform::Images& images,
                                                     const FxTextureList* textures, uint64_t index) {
    // The bound is tested on the 64-bit index, so the narrowing below sees only values inside the
    // list.
    if (!textures || index >= textures->size()) return std::nullopt;
    const size_t i = game::narrow<size_t>(index);
    const FxTextureRecord& record = at(*textures, i);
    if (!record || !fx_texture_fits(*record)) return std::nullopt;
    if (cache.textures.size() < i + 1) cache.textures.resize(i + 1);
    std::optional<platform::ImageHandle>& slot = at(cache.textures, i);
    // A filled slot is keyed by index alone and is not compared with the record again. A cache
    // that outlives its level would go on showing the old pictures, so it has to be replaced with
    // the level.
    if (!slot) slot = texture_from_bank_rgba(images, record);
    return slot;
}

}  // namespace

Material FxPrimMaterial::as_material() const {
    Material m;
    m.shader = "fx_prim";
    m.textures = {{0, texture}};
    m.uniform_blocks = {{2, fx_prim_float_block(fx_prim_fog_floats(fog))}, {3, fx_prim_float_block(params)}};
    m.double_sided = true;
    const FxPrimKey k = key();
    // Opaque is tested first, so params with both flags set draw opaque and the subtract flag has
    // no effect.
    if (k.opaque) {
        apply_gs_blend(DrawLayer::opaque(), m);
        m.defines.push_back("FX_OPAQUE");
        m.alpha_mode = platform::AlphaMode::Opaque;
    } else {
        apply_gs_blend(DrawLayer::blend_no_z(), m);
        // Assigned after apply_gs_blend so that this state is the one that holds. The result is
        // src + dst * (1 - alpha): source 0.2 with alpha 0.25 over 0.8 gives 0.8. A source alpha
        // of 0 makes the same state purely additive.
        m.target_blend = BlendState{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                                    {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
        if (k.subtract)
            m.target_blend = BlendState{{BlendFactor::One, BlendFactor::One, BlendOp::ReverseSubtract},
                                        {BlendFactor::Zero, BlendFactor::One, BlendOp::Add}};
        m.alpha_mode = platform::AlphaMode::Blend;
    }
    m.depth_bias = depth_bias;
    return m;
}

// The last component is 0 in both cases, so groups drawn through build_fx_prim_mesh do not reach
// the opaque branch of as_material.
std::array<float, 4> fx_prim_params(const FxPrimGroup& group) {
    if (group.subtract != 0) return {0.0f, 1.0f, 0.0f, 0.0f};
    return {float(group.mode), 0.0f, 0.0f, 0.0f};
}

// Consumes the groups: their buffers are moved into meshes. If group 0 drops out of the next list,
// the former group 1 takes over entity 0 and its mesh and material are refreshed to match.
void build_fx_prim_mesh(FxPrimCache& cache, platform::World& world, const FxPrimInputs& inputs,
                        std::vector<FxPrimGroup>&& groups, float depth_bias_base, std::string_view label) {
    ensure_world_build_stores<FxPrimMaterial>(world);
    platform::Meshes& meshes = world.res_mut<platform::Meshes>();
    platform::Images& images = world.res_mut<platform::Images>();
    FxPrimMaterials& materials = world.res_mut<FxPrimMaterials>();
    platform::Commands& commands = world.commands();
    for (size_t i = 0; i < groups.size(); ++i) {
        FxPrimGroup& group = groups[i];
        const std::optional<platform::ImageHandle> texture =
            fx_prim_texture(cache, images, inputs.textures, group.texture);
        if (cache.entries.size() < i + 1) cache.entries.resize(i + 1);
        std::optional<FxPrimEntry>& entry = at(cache.entries, i);
        // An entry can stay empty here if its position has never been drawable; it is spawned on
        // the first frame that has both texture and indices.
        if (!texture || group.buffers.indices.empty()) {
            if (entry) fx_prim_show(world, *entry, false);
            continue;
        }
        const std::array<float, 4> params = fx_prim_params(group);
        if (!entry) {
            const auto mesh = meshes.add(effect_mesh(std::move(group.buffers)));
            // Set only at spawn and not compared on refresh, so a cache must keep the same base
            // between calls. With base 900000, position 2 gets 900002.
            const float bias = depth_bias_base + float(i);
            const auto material = materials.add(FxPrimMaterial{inputs.fog, params, *texture, bias});
            const platform::Entity e = commands.spawn();
            commands.insert(e, platform::Mesh3d{mesh});
            commands.insert(e, platform::MeshMaterial3d<FxPrimMaterial>{material});
            commands.insert(e, platform::Transform{});
            commands.insert(e, platform::NoFrustumCulling{});
            commands.insert(e, Visibility::Inherited);
            commands.insert(e, DisplayEffect{0});
            commands.insert(e, platform::Name{fmt::format("{} draw {}", label, i)});
            if (cache.render_layers) commands.insert(e, *cache.render_layers);
            entry = FxPrimEntry{mesh, material, e, true};
            continue;
        }
        refresh_mesh_if_changed(std::move(group.buffers), meshes, entry->mesh);
        if (const FxPrimMaterial* now = materials.get(entry->material)) {
            const bool same = now->texture == *texture && fx_prim_same_floats(now->params, params) &&
                              fx_prim_same_floats(fx_prim_fog_floats(now->fog), fx_prim_fog_floats(inputs.fog));
            if (!same) {
                FxPrimMaterial& m = *materials.get_mut(entry->material);
                m.fog = inputs.fog;
                m.params = params;
                m.texture = *texture;
            }
        }
        fx_prim_show(world, *entry, true);
    }
    // With five entries and three groups, entries 3 and 4 are hidden and keep their meshes for a
    // later, longer list.
    for (size_t i = groups.size(); i < cache.entries.size(); ++i)
        if (std::optional<FxPrimEntry>& entry = at(cache.entries, i)) fx_prim_show(world, *entry, false);
}

void FxPrimPlugin::build(platform::App& app) {
    ensure_world_build_stores<FxPrimMaterial>(app.world());
    app.add_plugin<platform::MaterialPlugin<FxPrimMaterial>>("MaterialPlugin<FxPrimMaterial>");
}

}  // namespace qz::engine
