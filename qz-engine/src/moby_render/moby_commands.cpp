/*
 * Queues closures that run later against the World, so entities and components are looked up when
 * a closure runs, not when it is queued. What a closure needs is captured by value or moved into
 * it, because the caller's variables may be gone by then. switch_metal_variant also changes state
 * at once: it notes the switch in the cache, then queues set_metal_variant for the set's entities.
 */
#include "qz-engine/src/moby_render/moby_commands.hpp"

#include <cstring>

#include "platform/src/material_plugin.hpp"

namespace qz::engine {

using platform::Entity;
using platform::World;

void set_moby_glow(platform::Commands& commands, platform::Handle<platform::StorageBuffer> lod, uint32_t slot,
                   uint32_t glow) {
    commands.add([lod, slot, glow](World& world) {
        uint8_t bytes[4];
        std::memcpy(bytes, &glow, 4);
        // Byte offset 12 is where word 3 starts, so the four glow bytes are all that is passed on.
        write_buffer_bytes(world.res_mut<platform::StorageBuffers>(), lod, slot, 12, bytes);
    });
}

void clear_moby_glow(platform::Commands& commands, platform::Handle<platform::StorageBuffer> lod, uint32_t slot) {
    set_moby_glow(commands, lod, slot, 0);
}

void add_metal_material(platform::Commands& commands, MobyMetalMaterial material, Entity entity) {
    commands.add([material = std::move(material), entity](World& world) mutable {
        // Tested before the material is added, so a dead entity leaves no unused material in the
        // store.
        if (!world.alive(entity)) return;
        const auto h = world.res_mut<MobyMetalMaterials>().add(std::move(material));
        world.insert(entity, platform::MeshMaterial3d<MobyMetalMaterial>{h});
    });
}

void set_metal_variant(platform::Commands& commands, std::vector<std::pair<Entity, DrawLayer>> entities,
                       platform::ImageHandle texture, bool effect) {
    commands.add([entities = std::move(entities), texture, effect](World& world) {
        for (const auto& [e, listed] : entities) {
            if (!world.alive(e)) continue;
            const auto* m = world.get<platform::MeshMaterial3d<MobyMetalMaterial>>(e);
            if (!m) continue;
            // The layer is worked out from the listed one, not from the material's present layer,
            // so repeated switches do not build on each other.
            const DrawLayer layer = effect ? moby_effect_layer(listed) : listed;
            // The material is edited in place, so whatever else draws with the same handle changes
            // too.
            if (MobyMetalMaterial* mat = world.res_mut<MobyMetalMaterials>().get_mut(m->handle)) {
                mat->env_map = texture;
                mat->layer = layer;
            }
            if (moby_display_effect_layer(layer)) {
                if (!world.has<DisplayEffect>(e)) world.insert(e, DisplayEffect{0});
            } else if (world.has<DisplayEffect>(e)) {
                world.remove<DisplayEffect>(e);
            }
        }
    });
}

void set_caster_twin(platform::Commands& commands, std::vector<Entity> entities, bool twin) {
    commands.add([entities = std::move(entities), twin](World& world) {
        for (Entity e : entities) {
            if (!world.alive(e)) continue;
            const CasterTwin* pair = world.get<CasterTwin>(e);
            const auto* now = world.get<platform::MeshMaterial3d<MobyMaterial>>(e);
            if (!pair || !now) continue;
            const auto target = twin ? pair->twin : pair->primary;
            if (now->handle != target) world.insert(e, platform::MeshMaterial3d<MobyMaterial>{target});
        }
    });
}

void switch_metal_variant(platform::Commands& commands, MobyRenderCache& cache, uint32_t slot, uint32_t class_id,
                          bool alternate) {
    auto it = cache.alternate_sets.find({slot, class_id});
    if (it == cache.alternate_sets.end() || it->second.switched == alternate) return;
    // Set when queuing rather than at the flush, so a second call with the same value before the
    // flush queues nothing.
    it->second.switched = alternate;
    set_metal_variant(commands, it->second.entities, alternate ? it->second.alternate : it->second.base, alternate);
}

}  // namespace qz::engine
