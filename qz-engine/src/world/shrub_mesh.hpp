// Shrub classes as GPU geometry: per class one group per (texture, sampler)
// with the per-vertex palette index and TEX1 bits the shrub shader reads;
// the images of shrub textures and billboards in the console's alpha scale;
// and the draw layers of a shrub mesh in its two draw lists (the full list
// up to the fade, the fading list beyond it).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_level.hpp"
#include "qz-formats/src/world/shrub.hpp"

namespace qz::engine {

// The attribute identifier of the shrub mesh at location 2.
inline constexpr uint32_t kShrubInfoAttribute = 0x53485242;

// What an ad-gif block of a shrub packet sets for its texture slot. The
// block's qwords are GS register writes (data in words 0 and 1, the
// register's address in word 2): TEX1 (0x14) gives the low 12 bits of its
// data, CLAMP (0x08) bit 0 of its words 0 and 1 (s, t); a register the
// block does not write reads as 0.
struct ShrubSlotState {
    SamplerKey sampler;
    uint16_t tex1 = 0;
    friend bool operator==(const ShrubSlotState&, const ShrubSlotState&) = default;
};
// The texture slot a block serves (word 0 of its fourth qword) and what it sets.
std::pair<uint32_t, ShrubSlotState> shrub_ad_gif_state(const std::array<uint8_t, 64>& block);

struct ShrubGroupKey {
    uint64_t texture = 0;
    SamplerKey sampler;
    friend auto operator<=>(const ShrubGroupKey&, const ShrubGroupKey&) = default;
};

struct ShrubMeshGroup {
    std::vector<platform::Vec3> positions;  // class space, × scale / 1024
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> info;  // palette index | TEX1's low 12 bits << 20
    std::vector<uint32_t> indices;
    // (packet, vertex, TEX1's low 12 bits) to the group's vertex.
    std::map<std::tuple<uint64_t, uint16_t, uint32_t>, uint32_t> vertex_map;
    uint64_t triangles = 0;
};

struct ShrubClassGroups {
    std::map<ShrubGroupKey, ShrubMeshGroup> groups;  // in key order: texture, clamp_s, clamp_t
    uint64_t untextured = 0;        // triangles of slot 16 or more, or of a slot without texture
    uint64_t quirk_vertices = 0;    // vertex 3 of a 6-vertex packet
    uint64_t remapped_vertices = 0;  // of those, the ones that read a slot palette entry
    uint64_t dropped = 0;           // triangles naming a vertex past their packet's, left out
};

// The palette index a vertex draws with: its own, except for vertex 3 of a
// packet of exactly 6 vertices, which the console's program read from the
// word c + 486 of its memory; when that word is a light slot's palette
// entry, that entry's number. `quirk` and `remapped` say which case it was.
struct ShrubPaletteIndex {
    uint8_t index = 0;
    bool quirk = false;
    bool remapped = false;
};
ShrubPaletteIndex shrub_palette_index(uint8_t c, uint16_t vertex, size_t packet_vertices);

// The groups of one class; a triangle naming a vertex past its packet's is
// dropped (counted, and warned about once per class).
ShrubClassGroups build_shrub_class_groups(const formats::ShrubClass& cls);

// The layers of a shrub mesh with the texel range of its image: the full
// list (draw list 1) tests at 32 with opaque vertices, the fading list
// (draw list 2) at 12 with vertex alphas 0 to 127.
struct ShrubLayerLists {
    std::vector<DrawLayer> full;
    std::vector<DrawLayer> fading;
};
ShrubLayerLists shrub_layer_lists(bool split_on, const AlphaRange& texels);

}  // namespace qz::engine
