// The level's terrain fragments as at most three glTF meshes, "tfrag_lod0" to
// "tfrag_lod2", one per detail tier, each with a primitive per combination of
// texture and sampler; positions in world units (1024 raw units to one).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/export/gltf.hpp"
#include "qz-extract/src/export/materials.hpp"
#include "qz-extract/src/export/textures.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::extract {

// What one ad-gif record of a fragment gives its primitive: the texture
// word (negative for none), the glTF sampler values and the TEX1 K.
struct TfragSampling {
    int32_t texture = 0;
    uint32_t wrap_s = 0, wrap_t = 0, min_filter = 0;
    int16_t k = 0;  // the low 12 bits of TEX1, sign-extended
};
TfragSampling tfrag_sampling(const std::array<uint8_t, 80>& ad_gif);

// The mesh of each tier (none when the tier has no triangles), added to `b`
// for a document written to `folder`. A fragment whose strips do not decode,
// or that names a record outside its tables, fails with code 40 against the
// level's core_data.bin.
XResult<std::array<std::optional<uint64_t>, 3>> export_tfrag_meshes(std::span<const formats::Tfrag> tfrags,
                                                                    std::string_view folder, uint32_t level,
                                                                    const LevelTextureTable& table, GltfBuilder& b,
                                                                    MaterialCache& cache);

}  // namespace qz::extract
