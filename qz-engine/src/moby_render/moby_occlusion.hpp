// The level's moby render state: the CPU copy of the instance buffer (one
// 208-byte record per slot) with its dirty flag, the per-slot arrays the
// tick and the LOD pass keep, the LOD buffer copy, the GPU buffer handles,
// the class mesh table and the switches. Built once per level by
// moby_render_startup; write_moby_instance is how the game side updates a slot.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/moby_render/moby_instance_tables.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-formats/src/moby/moby_light.hpp"

namespace qz::engine {


// Where the placed moby is, as the LOD pass reads it (game axes).
struct MobyLodBlock {
    std::array<float, 3> position{};
    std::array<float, 9> rotation{};  // three rows
    float scale = 0;                  // 1024 = 1.0
    uint32_t draw_distance = 0;
    uint8_t lod_distance = 0;
    uint8_t metal_distance = 0;
    uint8_t alpha = 128;
};

// The level of detail and blend class of a spawned entity set.
using MobySetKey = std::pair<uint8_t, MobyBlend>;  // level (0 high, 1 low), blend class

struct MobyExtraMetal {
    std::vector<platform::Entity> entities;
    uint64_t class_index = 0;
    std::array<float, 4> sphere{};
    uint8_t lod_distance = 0;
};

struct MobySlot {
    bool occupied = false;
    MobyLodBlock lod;
    std::array<float, 4> sphere{};  // the class's bounding sphere
    uint64_t class_index = 0;
    std::array<float, 3> world_translation{};  // render axes
    std::map<MobySetKey, std::vector<platform::Entity>> mesh_sets;
    std::vector<platform::Entity> metal;
    std::vector<MobyExtraMetal> extra_metal;
};

// The per-slot settings the LOD pass reads.
struct MobySlotSettings {
    uint8_t draw_override = 0;
    uint32_t draw_override_value = 0;
    uint32_t glow = 0;
    uint32_t instance_word = 0;
    uint16_t flags = 0;  // 0x0010: glows
    uint8_t twin = 2;
    uint8_t alpha = 128;
    uint8_t metal_distance = 0;
};

// Level 0 high, 1 low, 2 hidden; blend class; metal shown; twin selector.
struct MobyLodState {
    uint8_t level = 0;
    MobyBlend blend = MobyBlend::Plain;
    uint8_t metal_shown = 0;
    uint8_t twin = 1;
    friend bool operator==(const MobyLodState&, const MobyLodState&) = default;
};

// The mesh lists of one class.
struct MobyClassMeshes {
    MobyMeshBuild<MobyMeshEntry> main, low;
    MobyMeshBuild<MobyMetalMeshEntry> metal;
};

struct MobyOcclusion {
    std::optional<std::array<uint64_t, 9>> last_stats;
    std::vector<uint8_t> instance_bytes;  // 208 bytes a slot
    std::vector<uint8_t> hidden;          // per instance record
    std::vector<MobySlotSettings> settings;
    std::vector<uint8_t> moved;           // per instance record
    std::vector<uint8_t> point_lit;       // per instance record
    std::vector<uint16_t> occlusion_words, occlusion_words_kept;
    std::vector<std::optional<uint64_t>> anim_links;  // per slot: its animation entry
    std::vector<MobySlot> slots;
    std::vector<MobyLodState> lod_states;
    std::vector<uint8_t> lod_bytes;  // 64 bytes a slot, at least one record
    std::vector<uint8_t> anim_headers;  // 20 bytes a slot (moby_instance_anim_headers)
    std::vector<platform::Entity> pending_hide;
    platform::Handle<platform::StorageBuffer> instance_buffer, palette_buffer, normal_buffer, colour_buffer,
        lod_buffer;
    MobyRenderCache cache;  // the materials, images and meshes the spawners share
    std::map<uint64_t, MobyClassMeshes> class_meshes;
    float last_print = -std::numeric_limits<float>::max();
    bool dirty = false;
    bool lod_on = true;
    bool lod_tint = false;
    bool metal_on = true;
    std::vector<MobyMaterialRow> material_rows;  // per instance
    std::vector<uint8_t> row_changes;            // per row: 2 after a material switch
    std::vector<uint16_t> default_classes;       // per instance: the class it was placed with
    std::vector<uint16_t> instance_classes;      // per instance: the class it is drawn as
    std::vector<MobyInstanceInfo> instance_info;

    // Updates slot `slot` after a tick: position (game axes), the first
    // three components of the first three matrix rows, scale (1024 = 1.0),
    // the new light setup or none (the stored one stays), hidden.
    void write_moby_instance(uint64_t slot, const std::array<float, 3>& position, const std::array<float, 9>& rotation,
                             float scale, const formats::MobyLightMatrices* lights, uint8_t hidden);
};

// The record's first 192 bytes: rows and position in render axes (rows
// scaled by scale / 1024), then the light part (zeros without a setup).
std::array<uint8_t, 192> encode_moby_instance(const std::array<float, 3>& position,
                                              const std::array<float, 9>& rotation, float scale,
                                              const formats::MobyLightMatrices* lights);

}  // namespace qz::engine
