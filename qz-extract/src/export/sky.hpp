// A level's sky for its scene document: the core's sky block read, and each
// sky shell turned into one mesh (a primitive per sky texture) and one node.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qz-extract/src/export/gltf.hpp"
#include "qz-extract/src/export/materials.hpp"
#include "qz-extract/src/export/textures.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/sky.hpp"

namespace qz::extract {

// Nothing when the core has no "sky" block; an error when the block lies
// outside the core data or does not parse.
formats::FResult<std::optional<formats::Sky>> read_sky_block(std::span<const formats::CoreBlock> blocks,
                                                             formats::Bytes core);

// Adds mesh and node "sky_shell_{n}" for each shell, in shell order, to a
// document written to `folder` (relative to the export folder); the sky
// textures come from `table`. A shell without triangles gets its node only.
// Returns the node indices.
std::vector<uint64_t> export_sky_shells(std::string_view folder, const LevelTextureTable& table, GltfBuilder& b,
                                        MaterialCache& cache, std::span<const formats::SkyShell> shells);

}  // namespace qz::extract
