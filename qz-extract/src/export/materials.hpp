// Unlit glTF materials standing for the console's one draw setup: texture
// modulated by vertex colour, a fixed blend and an alpha test, approximated
// by glTF's alpha modes and recorded in each material's "ps2" extras.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qz-extract/src/export/gltf.hpp"

namespace qz::extract {

// An exported texture: its PNG path relative to the export folder, and
// whether some texel's alpha is below 255.
struct TextureRef {
    std::string path;
    bool has_alpha = false;
    bool operator==(const TextureRef&) const = default;
};

// The graphics state of one kind of draw.
struct DrawState {
    uint32_t alpha_test = 0;  // 1 when the alpha test is on
    uint32_t aref = 0;        // its reference, 0x80 meaning 1.0
    std::string pass;         // "tfrag", "tie", "shrub", "moby", "sky_gouraud", "sky_textured"
    uint32_t test_1 = 0;      // the TEST_1 register, recorded as text
};

// One per document: the first material made for a (pass, texture, sampler,
// special) combination is shared by every later draw with the same one.
struct MaterialCache {
    std::unordered_map<std::string, uint64_t> by_key;
};

// The material index for a draw of `state` in a document written to `folder`
// (relative to the export folder); `sampler` is magFilter, minFilter, wrapS,
// wrapT; `special` is "missing_texture", "gouraud", "vertex_alpha" or other.
uint64_t gltf_material(MaterialCache& cache, GltfBuilder& b, std::string_view folder, const DrawState& state,
                       const std::optional<TextureRef>& texture, const std::array<uint32_t, 4>& sampler,
                       std::optional<std::string_view> special);

}  // namespace qz::extract
