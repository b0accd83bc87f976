// Extraction: the world read once a frame into draw items, through caches
// that turn materials into small ids once and keep them until they change.
//
// A pipeline is what the GPU must be set up with to draw: the program (the
// shader and its defines, those of the mesh's vertex layout included) and
// the fixed state (blend, depth test and write, culling). A material is
// what a draw binds: textures and storage buffers. Both get ids, in the
// order they are first met, which the draw key sorts by; a material asset
// keeps its material id and its pipeline ids until its version moves, and a
// sprite's material is kept by image. A mesh draw's matrix is kept until
// its Transform changes.
//
// Nothing here touches the GPU, so extraction runs (and is measured)
// without a window.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/draw_list.hpp"
#include "platform/src/material.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

struct PipelineDesc {
    PipelineKey program;
    BlendMode blend = BlendMode::Opaque;
    std::optional<BlendState> target_blend;  // when set, instead of `blend`
    bool depth_test = true;
    DepthCompare depth_compare = DepthCompare::Greater;
    bool depth_write = true;
    bool double_sided = true;
    friend bool operator==(const PipelineDesc&, const PipelineDesc&) = default;
    friend auto operator<=>(const PipelineDesc&, const PipelineDesc&) = default;
};
PipelineDesc pipeline_desc(const Material& material, const Mesh& mesh_shape);

struct MaterialBinding {
    std::vector<std::pair<uint32_t, ImageHandle>> textures;                  // texture unit, image
    std::vector<std::pair<uint32_t, Handle<StorageBuffer>>> storage_buffers;  // binding, buffer
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> uniform_blocks;   // binding, bytes
    uint64_t version = 0;  // of the material asset it was made from
};

// The phase of its pass a material draws in.
Phase material_phase(const Material& material);

// An entity's mesh tag: a number its shader reads (instance_tag or mesh_tag),
// for instance to index a storage buffer of per-instance records.
struct MeshTag {
    uint32_t value = 0;
};

// The vertex layout of a mesh as the pipeline sees it: bit 0 uvs, bit 1 colours.
uint8_t mesh_layout(const Mesh& mesh);
inline constexpr size_t kMeshLayouts = 4;

class DrawCaches {
public:
    DrawCaches();

    // Refreshes the entries of materials and meshes whose versions moved
    // (nothing happens when the collections' stamps did not).
    void sync(const Materials* materials, const Meshes* meshes);

    struct Drawn {
        uint32_t pipeline;
        uint32_t material;
        Phase phase;
        float depth_bias = 0.0f;
    };
    // Nothing when the material or the mesh does not exist, or when the mesh
    // lacks an attribute the material needs (said once per pair).
    std::optional<Drawn> mesh_draw(Handle<Material> material, Handle<Mesh> mesh) {
        if (material.id >= materials_.size() || mesh.id >= meshes_.size()) return std::nullopt;
        const MaterialEntry& m = materials_[material.id];
        const MeshEntry& g = meshes_[mesh.id];
        if (m.version == 0 || g.version == 0) return std::nullopt;
        if (!m.required.empty() && !has_required(m, g, material, mesh)) return std::nullopt;
        return Drawn{m.pipeline[g.layout], m.material, m.phase, m.depth_bias};
    }
    // The sprite quad's pipeline with the image bound to unit 0.
    Drawn sprite(ImageHandle image);
    // The material drawn on the sprite quad (a UI node); nothing when the
    // material does not exist.
    std::optional<Drawn> quad_draw(Handle<Material> material) const {
        if (material.id >= materials_.size() || materials_[material.id].version == 0) return std::nullopt;
        const MaterialEntry& m = materials_[material.id];
        return Drawn{m.pipeline[1], m.material, m.phase, m.depth_bias};
    }

    const PipelineDesc& pipeline(uint32_t id) const { return pipelines_[id]; }
    size_t pipeline_count() const { return pipelines_.size(); }
    const MaterialBinding& binding(uint32_t material) const { return bindings_[material]; }
    size_t material_count() const { return bindings_.size(); }
    // The entity's world_from_local: its Transform's matrix, computed again
    // only when the Transform's change tick moved. `now` is the world's tick:
    // a matrix of a Transform changed in that very tick is not kept, as the
    // Transform may change again within it.
    const Mat4& world_from_local(Entity e, const Transform& t, uint32_t changed_tick, uint32_t now);
    // The version of a mesh at the last sync (0: absent).
    uint64_t mesh_version(Handle<Mesh> mesh) const {
        return mesh.id < meshes_.size() ? meshes_[mesh.id].version : 0;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t pipeline_id(PipelineDesc desc);
    uint32_t new_material(MaterialBinding binding);

    struct MaterialEntry {
        uint64_t version = 0;  // 0: absent
        uint32_t material = kNone;
        Phase phase = Phase::Opaque;
        float depth_bias = 0.0f;
        std::array<uint32_t, kMeshLayouts> pipeline{};  // by mesh layout
        std::vector<uint32_t> required;                 // attribute ids
    };
    struct MeshEntry {
        uint64_t version = 0;  // 0: absent
        uint8_t layout = 0;
        std::vector<uint32_t> attributes;  // ids, ascending
    };
    bool has_required(const MaterialEntry& m, const MeshEntry& g, Handle<Material> material, Handle<Mesh> mesh);
    std::vector<std::pair<uint32_t, uint32_t>> warned_;  // (material, mesh) said to lack an attribute

    std::map<PipelineDesc, uint32_t> pipeline_ids_;
    std::vector<PipelineDesc> pipelines_;
    std::vector<MaterialBinding> bindings_;    // by material id
    std::vector<MaterialEntry> materials_;     // by material handle
    std::vector<MeshEntry> meshes_;            // by mesh handle
    std::vector<uint32_t> sprite_materials_;   // material id by image handle
    struct CachedMatrix {
        uint32_t generation = 0;
        uint32_t tick = 0;
        bool kept = false;
        Mat4 matrix;
    };
    std::vector<CachedMatrix> matrices_;       // by entity index
    uint32_t sprite_pipeline_;
    uint64_t materials_stamp_ = 0, meshes_stamp_ = 0;
};

// Every MeshDraw (with its Transform, or none) and every Sprite, in
// ascending entity order, meshes first; `items` is cleared first. Sprites
// get the quad's transform scaled to their size.
void extract_draws(World& world, DrawCaches& caches, std::vector<DrawItem>& items);

}  // namespace qz::platform
