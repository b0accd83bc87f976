// The pieces of a moby class document: the material of each texture slot,
// the vertex attributes from a decoded vertex, and the class header as
// document metadata.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qz-extract/src/export/gltf.hpp"
#include "qz-extract/src/export/materials.hpp"
#include "qz-extract/src/export/textures.hpp"
#include "qz-extract/src/json.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::extract {

// What a primitive of texture slot `slot` is drawn with.
struct MobySlotMaterial {
    std::optional<TextureRef> texture;         // the level's moby texture, when it was exported
    std::optional<std::string_view> special;   // "untextured", "chrome", "glass" or "missing_texture"
    std::optional<uint8_t> texture_index;      // the class texture number of slots 0 to 15, unless 255
};
// Slots -1, -2 and -3 are untextured, chrome and glass; slots 0 to 15 name
// one of the class's 16 texture numbers (255: none); anything else, or a
// texture the level table lacks, is a missing texture.
MobySlotMaterial moby_slot_material(int32_t slot, const std::array<uint8_t, 16>& class_textures,
                                    const LevelTextureTable& table);
// The document's material for it: every moby draw shares one draw state
// (alpha test against 0x60) and one sampler (linear, repeating).
uint64_t moby_material(MaterialCache& cache, GltfBuilder& b, std::string_view folder, const MobySlotMaterial& m);
// {"texture": slot, "texture_index": number or null, "metal": flag}.
JsonValue moby_primitive_extras(int32_t slot, const MobySlotMaterial& m, bool metal);

// The class header's values under "header", in their fixed order.
JsonValue moby_header_json(const std::array<uint8_t, 72>& header);

// The unit normal of two angles in 256ths of a turn; (0, 0, 1) when it
// cannot be normalised.
std::array<float, 3> moby_vertex_normal(uint8_t azimuth, uint8_t elevation);

struct MobyVertexBinding {
    uint64_t joints = 0;  // four 16-bit joints, the first in the low bits
    std::array<float, 4> weights{};
};
// A vertex without influences, or one of a statically bound list, follows
// `static_joint` alone; otherwise its first `joint_count` joints and weights
// (value / 256, not normalised).
MobyVertexBinding moby_vertex_binding(uint8_t joint_count, const std::array<uint8_t, 3>& joints,
                                      const std::array<uint16_t, 3>& weights, bool static_binding,
                                      uint16_t static_joint);

// The models item of one level: every moby class of the core's class table
// as models/levels/NN/mobys/<class>.gltf with its .bin.
XResult<void> export_level_models(const fs::path& data, ExportContext& ctx, uint32_t level);
// One class: both levels of detail, its skin and animations; a class
// without triangles writes nothing.
XResult<void> export_moby_class(ExportContext& ctx, const LevelCore& core, const LevelTextureTable& table,
                                const formats::LevelMobyClass& c);

}  // namespace qz::extract
