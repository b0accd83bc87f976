/*
 * Draws a scene's actors through one render state shared by all of them. Spawning creates that
 * state with the first actor that can be drawn, and later actors reuse its mesh cache and buffers.
 * After a pose, the upload copies the set's instance records and joint palette into those buffers.
 * Entity changes go through the world's commands.
 */
#include "qz-engine/src/scene_render/scene_actor_render.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/src/material.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine::scene_render {

namespace {

// The level's last class record of the id, as the actor's class was found.
const formats::LevelMobyClass* scene_actor_level_record(const LevelData& level, uint32_t class_id) {
    // Searched from the back so that the last record of a repeated id wins. Negative ids are
    // skipped before the cast, as -1 would otherwise equal 4294967295.
    const std::vector<formats::LevelMobyClass>& classes = level.mobys.classes;
    for (size_t i = classes.size(); i-- > 0;)
        if (classes[i].class_id >= 0 && uint32_t(classes[i].class_id) == class_id) return &classes[i];
    return nullptr;
}

}  // namespace

void scene_actor_write(platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> handle,
                       const std::vector<uint8_t>& bytes) {
    const platform::StorageBuffer* now = buffers.get(handle);
    if (!now) return;
    std::vector<uint8_t> next = bytes;
    // Only ever lengthens: 416 bytes for a 624-byte buffer gain 208 zeros, which overwrite the
    // third actor's old record, while longer input is kept whole.
    if (next.size() < now->bytes.size()) next.resize(now->bytes.size(), 0);
    // Compared through the read-only access first, because asking for the mutable one marks the
    // buffer as changed.
    if (next == now->bytes) return;
    buffers.get_mut(handle)->bytes = std::move(next);
}

std::vector<platform::Entity> scene_actor_spawn_entities(platform::World& world, SceneActorRender& render,
                                                         const SceneActorSet& set, size_t k,
                                                         const SceneActorClass& cls) {
    const LevelData* level = world.resource<LevelData>();
    // Fetched without flagging the whole store as changed; scene_actor_write does the marking for
    // a single buffer.
    platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>();
    const MobyOcclusion* occlusion = world.resource<MobyOcclusion>();
    if (!level || !buffers || !occlusion) return {};
    std::optional<MobySpawnAssets> assets = moby_spawn_assets(world, level->textures);
    if (!assets) return {};
    const formats::LevelMobyClass* record = scene_actor_level_record(*level, cls.class_id);
    if (!record) return {};
    // The state is built from the set's buffers as they are now, so they must already have the
    // size for all actors, not just for actor k.
    if (!render.group) {
        render.group = std::make_shared<MobyGroupRenderState>(
            moby_render_state_new(level->mobys.lights ? &*level->mobys.lights : nullptr, set.instances, set.palette,
                                  *buffers, occlusion->cache.fog));
    }
    platform::Commands& commands = world.commands();
    // The transform is left at identity; the actor's placement is part of its instance record,
    // which each pose rewrites.
    std::vector<platform::Entity> entities =
        spawn_moby_render_entities(render.group->cache, *assets, level->mobys, *record, game::narrow<uint32_t>(k),
                                   platform::Transform{}, fmt::format("scene actor {}", k));
    for (const platform::Entity e : entities) commands.insert(e, platform::Visibility::Visible);
    return entities;
}

void scene_actor_upload(platform::World& world, SceneActorRender& render, const SceneActorSet& set) {
    // No actor has been given render entities yet, so there are no buffers to fill.
    if (!render.group) return;
    platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>();
    if (!buffers) return;
    // These copies take the set's exact length, whereas the buffers below keep at least their
    // former size.
    render.group->instance_bytes = set.instances;
    render.group->palette_bytes = set.palette;
    scene_actor_write(*buffers, render.group->instance_buffer, set.instances);
    scene_actor_write(*buffers, render.group->palette_buffer, set.palette);
}

void scene_actor_despawn_entities(platform::World& world, std::span<const platform::Entity> entities) {
    for (const platform::Entity e : entities) world.commands().despawn(e);
}

}  // namespace qz::engine::scene_render
