// Tie classes as GPU geometry: per class one group per (texture, sampler)
// holding the triangles of all three levels of detail, with the per-vertex
// light slot, morph and delta data the tie shader reads; the texels of a
// tie texture in the console's alpha scale; and the draw layers of one
// placed instance and group.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "platform/src/math.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_level.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::engine {

// Attribute identifiers of the tie mesh at locations 2, 3 and 4.
inline constexpr uint32_t kTieInfoAttribute = 0x54494549;
inline constexpr uint32_t kTieMorphAttribute = 0x5449454D;
inline constexpr uint32_t kTieDeltaAttribute = 0x54494544;

struct TieGroupKey {
    uint8_t texture = 0;
    SamplerKey sampler;
    friend auto operator<=>(const TieGroupKey&, const TieGroupKey&) = default;
};

struct TieMeshGroup {
    std::vector<platform::Vec3> positions;  // class space, × scale / 1024
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> info;   // light slot | TEX1's low 12 bits << 20
    std::vector<uint32_t> morph;  // morph slots, fat << 12, LOD << 13
    std::vector<platform::Vec3> deltas;
    std::vector<uint32_t> indices;
    // (LOD, packet, vertex, TEX1's low 12 bits) to the group's vertex.
    std::map<std::tuple<uint8_t, uint32_t, uint16_t, uint16_t>, uint32_t> vertex_map;
    std::array<uint64_t, 3> triangles{};
    uint64_t slot_mask = 0;
};

struct TieClassGroups {
    std::map<TieGroupKey, TieMeshGroup> groups;  // in key order: texture, clamp_s, clamp_t
    uint64_t untextured = 0;                     // triangles left out
};

// The low 12 bits of an ad-gif entry's TEX1 word and its clamp bits.
uint16_t tie_ad_gif_tex1(const std::array<uint8_t, 80>& entry);
SamplerKey tie_ad_gif_sampler(const std::array<uint8_t, 80>& entry);

TieClassGroups build_tie_class_groups(const formats::TieClass& cls);

// The alpha range of the instance's light colours over the slots of `slot_mask`.
AlphaRange tie_light_alpha(const TieLightBlock& lights, uint64_t slot_mask);
// The draw layers of an instance and a group (alpha reference 96).
std::vector<DrawLayer> tie_draw_layers(bool split_on, const AlphaRange& texels, const AlphaRange& lights);

}  // namespace qz::engine
