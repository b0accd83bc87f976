// The level scene: one glTF document per level (levels/NN/level.gltf) with
// the terrain in its three tiers, the tie, shrub and moby instances as the
// game places them, and the sky shells, each group under a root that turns
// the Z-up world to glTF's Y up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/export/class_meshes.hpp"
#include "qz-extract/src/export/export_files.hpp"
#include "qz-formats/src/world/sky.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

using TierMeshes = std::array<std::optional<uint64_t>, 3>;

// The terrain and sky parts of the document, made by their own exporters.
class SceneWorldExporters {
public:
    virtual ~SceneWorldExporters() = default;
    // The tfrag mesh of each tier; an error fails the level.
    virtual XResult<TierMeshes> tfrag_meshes(std::span<const formats::Tfrag> tfrags, const ClassMeshContext& ctx,
                                             GltfBuilder& b, MaterialCache& cache) const = 0;
    // The core's sky: none when it has no sky block.
    virtual formats::FResult<std::optional<formats::Sky>> read_sky_block(std::span<const formats::CoreBlock> blocks,
                                                                         Bytes core) const = 0;
    // One mesh and node per shell; the nodes in shell order.
    virtual std::vector<uint64_t> sky_shells(const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache& cache,
                                             std::span<const formats::SkyShell> shells) const = 0;
};

// The level's own terrain and sky exporters (export_tfrag_meshes,
// read_sky_block, export_sky_shells).
class LevelSceneWorldExporters final : public SceneWorldExporters {
public:
    XResult<TierMeshes> tfrag_meshes(std::span<const formats::Tfrag> tfrags, const ClassMeshContext& ctx,
                                     GltfBuilder& b, MaterialCache& cache) const override;
    formats::FResult<std::optional<formats::Sky>> read_sky_block(std::span<const formats::CoreBlock> blocks,
                                                                 Bytes core) const override;
    std::vector<uint64_t> sky_shells(const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache& cache,
                                     std::span<const formats::SkyShell> shells) const override;
};

// The rotation quaternion (x, y, z, w) of R = Rz·Ry·Rx for Euler angles in
// radians, in single precision.
std::array<float, 4> euler_to_quat(const std::array<float, 3>& angles);

// The meshes of every class, by class id; a later class with the same id
// takes the entry (the earlier meshes stay in the document).
XResult<std::unordered_map<int32_t, TierMeshes>> export_tie_classes(const ClassMeshContext& ctx, GltfBuilder& b,
                                                                    MaterialCache& cache,
                                                                    std::span<const formats::TieClass> classes);
XResult<std::unordered_map<int32_t, std::optional<uint64_t>>> export_shrub_classes(
    const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache& cache, std::span<const formats::ShrubClass> classes);

// The levels item's scene half: levels/NN/level.gltf and level.bin.
XResult<void> export_level_scene(const fs::path& data, ExportContext& ctx, uint32_t level,
                                 const SceneWorldExporters& world);
// The same with the level's own terrain and sky exporters.
XResult<void> export_level_scene(const fs::path& data, ExportContext& ctx, uint32_t level);

}  // namespace qz::extract
