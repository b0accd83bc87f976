// The meshes of the level's instanced scenery classes in the level scene
// document: a tie class gives one mesh per level of detail, a shrub class one
// mesh with its billboard described in the extras. Instances and nodes are
// the scene's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/src/export/gltf.hpp"
#include "qz-extract/src/export/materials.hpp"
#include "qz-extract/src/export/textures.hpp"
#include "qz-formats/src/world/shrub.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::extract {

// What the class exporters read besides the class: the document's folder
// (relative to the export folder), the level core and its texture table.
struct ClassMeshContext {
    std::string_view folder;
    const LevelCore& core;
    const LevelTextureTable& textures;
};

// Entry `index` of a class normal table as a unit vector; (0, 0, 1) past the
// table or when the entry cannot be normalised.
std::array<float, 3> class_normal(std::span<const std::array<int16_t, 4>> table, size_t index);
// The glTF minification filter of an ad-gif filter selector.
uint32_t ad_gif_min_filter(uint32_t selector);

// The mesh of each level of detail 0, 1 and 2 that has triangles. A strip
// naming a vertex past its packet's records fails with code 40.
XResult<std::array<std::optional<uint64_t>, 3>> export_tie_class(const ClassMeshContext& ctx, GltfBuilder& b,
                                                                 MaterialCache& cache, const formats::TieClass& c);
// The class mesh, or none for a class without triangles; failures as for ties.
XResult<std::optional<uint64_t>> export_shrub_class(const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache& cache,
                                                    const formats::ShrubClass& c);

}  // namespace qz::extract
