// The deferred commands through which systems change moby materials, the
// material an entity draws with and the glow words of the LOD buffer
// without holding them: each is queued on the command queue and applied in
// order at the next flush, skipping targets that are gone.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"

namespace qz::engine {

// Word 3 of the slot's LOD record; nothing when it already holds the word.
void set_moby_glow(platform::Commands& commands, platform::Handle<platform::StorageBuffer> lod, uint32_t slot,
                   uint32_t glow);
void clear_moby_glow(platform::Commands& commands, platform::Handle<platform::StorageBuffer> lod, uint32_t slot);
// Adds the material and puts it on the entity; nothing (no material) when
// the entity is gone by then.
void add_metal_material(platform::Commands& commands, MobyMetalMaterial material, platform::Entity entity);
// Each listed entity's metal material gets the texture and the layer (its
// effect counterpart with `effect`), and DisplayEffect follows the layer.
void set_metal_variant(platform::Commands& commands, std::vector<std::pair<platform::Entity, DrawLayer>> entities,
                       platform::ImageHandle texture, bool effect);
// Each listed entity with a CasterTwin draws with its twin (`twin`) or its
// primary; an entity already drawing with it is left alone.
void set_caster_twin(platform::Commands& commands, std::vector<platform::Entity> entities, bool twin);
// Switches the metal parts of (slot, class id) that use the alternate env
// map to it (`alternate`) or back; queues nothing when there is no such set
// or it is already switched so.
void switch_metal_variant(platform::Commands& commands, MobyRenderCache& cache, uint32_t slot, uint32_t class_id,
                          bool alternate);

}  // namespace qz::engine
