// Dynamic moby slots: a slot of the instance and LOD buffers whose drawing
// is described anew every frame (the hero's drawn copy, its after-images).
// Each (class, blend class) the slot shows gets its entity set once; later
// frames only hide, show and move sets, pick the twin material, keep the
// slot's metal set and write its LOD record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"

namespace qz::engine {

// What a dynamic slot draws this frame.
struct DynamicSlotSpec {
    const formats::LevelMobyClass* cls = nullptr;
    std::array<float, 3> position{};  // render axes
    uint16_t flags = 0;               // 0x0200 additive, 0x0008 fading, 0x0010 glows
    uint8_t alpha = 128;
    uint8_t fade = 0;   // non-zero: fading
    uint8_t twin = 0;   // 0 the primary material, 1 the twin
    uint8_t metal = 0;  // metal strength; 0: no metal set
    uint32_t glow = 0;  // colour in the low 24 bits
    std::array<float, 9> metal_params{};
};

// Additive, Fading, Translucent (alpha not 128) or Plain.
MobyBlend dynamic_slot_blend(const DynamicSlotSpec& spec);

// The sets and last descriptions of a group's dynamic slots.
struct MobyDynamicSlots {
    struct Last {
        uint32_t class_id = 0;
        MobyBlend blend = MobyBlend::Plain;
        std::array<float, 3> position{};
    };
    std::map<uint32_t, Last> last;
    std::map<std::tuple<uint32_t, uint32_t, MobyBlend>, std::vector<platform::Entity>> textured;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<platform::Entity>> metal;
    std::map<uint32_t, uint32_t> metal_class;
    std::map<uint32_t, uint8_t> twin;
};

// Brings slot `slot`'s entities in step with `spec` (absent: nothing drawn)
// and, for a present one, writes the slot's LOD record into `lod`.
void spawn_moby_lod_meshes(MobyRenderCache& cache, MobyDynamicSlots& slots, MobySpawnAssets& assets,
                           platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> lod,
                           const MobyLevelData& data, uint32_t slot, const std::optional<DynamicSlotSpec>& spec);

}  // namespace qz::engine
