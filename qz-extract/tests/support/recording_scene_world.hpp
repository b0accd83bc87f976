// A terrain and sky exporter for the level scene's tests: it records each
// call, adds a named one-triangle mesh for each tier and shell the test asks
// for, and reads the sky with the level's own sky reader.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-extract/src/export/scene.hpp"
#include "qz-extract/src/export/sky.hpp"

namespace qz::extract::testing {

// A mesh of one untextured triangle.
inline uint64_t recording_scene_mesh(GltfBuilder& b, const std::string& name) {
    MeshStreams s;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    s.indices = {0, 1, 2};
    JsonValue mesh = json_obj_with_string(JsonValue::object(), "name", name);
    json_obj_push_value(
        mesh, "primitives",
        JsonValue(JsonArray{mesh_primitive_opt_material(b, s, "_PS2_SLOTS", std::nullopt, std::nullopt)}));
    return gltf_push_value(b.meshes, std::move(mesh));
}

class RecordingSceneWorld final : public SceneWorldExporters {
public:
    std::array<bool, 3> tfrag_tiers{true, false, true};  // the tiers that get a mesh
    std::optional<ExtractError> tfrag_error;
    mutable std::vector<std::string> calls;

    XResult<TierMeshes> tfrag_meshes(std::span<const formats::Tfrag> tfrags, const ClassMeshContext& ctx,
                                     GltfBuilder& b, MaterialCache&) const override {
        calls.push_back(
            fmt::format("tfrag_meshes {} tfrags, level {} in {}", tfrags.size(), ctx.core.level, ctx.folder));
        if (tfrag_error) return *tfrag_error;
        TierMeshes out;
        for (size_t t = 0; t < 3; ++t) {
            if (!tfrag_tiers[t]) continue;
            out[t] = recording_scene_mesh(b, fmt::format("tfrag_lod{}", t));
        }
        return out;
    }
    formats::FResult<std::optional<formats::Sky>> read_sky_block(std::span<const formats::CoreBlock> blocks,
                                                                 Bytes core) const override {
        calls.push_back("read_sky_block");
        return qz::extract::read_sky_block(blocks, core);
    }
    std::vector<uint64_t> sky_shells(const ClassMeshContext& ctx, GltfBuilder& b, MaterialCache&,
                                     std::span<const formats::SkyShell> shells) const override {
        calls.push_back(fmt::format("sky_shells {} in {}", shells.size(), ctx.folder));
        std::vector<uint64_t> nodes;
        for (size_t n = 0; n < shells.size(); ++n) {
            const std::string name = fmt::format("sky_shell_{}", n);
            const uint64_t mesh = recording_scene_mesh(b, name);
            nodes.push_back(gltf_push_value(b.nodes, gltf_node_object(name, mesh, std::nullopt)));
        }
        return nodes;
    }
};

}  // namespace qz::extract::testing
