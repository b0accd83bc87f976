// The level's terrain fragments (tfrags) as GPU data, built once per level:
// two storage buffers holding every tfrag position and every corner, one
// mesh per (texture, sampler) group carrying the triangles of all three
// levels of detail, one image per (texture, sampler) pair and one
// TfragMaterial entity per (group, draw layer). The level of detail, the
// morph between levels, the vertex colours, the fog and the texture
// filtering are the work of the shader program "tfrag" with the per-frame
// LOD buffer of tfrag_lod.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "platform/src/render_target.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::engine {

struct LevelData;

// TfragRef: the per-vertex attribute at location 1 (two u32): the global
// corner index, then tfrag index (bits 0-15), LOD (16-17) and the low 12
// bits of the texture record's TEX1 word (18-29).
inline constexpr uint32_t kTfragRefAttribute = 0x54465246;
inline constexpr size_t kMaxTfrags = 65536;

// A corner texture coordinate as the console's unpack with its row offset
// makes it: the float of bits 0x45000000 + c, minus 2048 (c / 4096 for
// c >= 0, c / 8192 below).
float tfrag_st(int16_t c);

struct TfragVertexRecord {
    float x = 0, y = 0, z = 0;  // render axes, world units, origin added
    uint32_t rgba = 0;
    uint32_t link_position = 0;  // global index of the linked corner's position
    uint32_t link_second = 0;    // global index of the corner's second position
    uint32_t link_kind = 0;      // 0 none, 1 first range, 2 second range
    uint32_t light = 0;          // 0x10000 | the light entry's second field, or 0
    friend bool operator==(const TfragVertexRecord&, const TfragVertexRecord&) = default;
};
static_assert(sizeof(TfragVertexRecord) == 32);
struct TfragCornerRecord {
    float s = 0, t = 0;
    uint32_t position = 0;  // global position index
    uint32_t link_kind = 0;
    uint32_t link_corner = 0;  // global corner index
    uint32_t second_position = 0;
    friend bool operator==(const TfragCornerRecord&, const TfragCornerRecord&) = default;
};
static_assert(sizeof(TfragCornerRecord) == 24);

struct TfragRecords {
    std::vector<TfragVertexRecord> vertices;
    std::vector<TfragCornerRecord> corners;
    std::vector<uint32_t> position_base, corner_base;  // per tfrag
    uint64_t missing_rgba = 0;
};
// The position and corner records of the tfrags, tfrag after tfrag.
TfragRecords build_tfrag_records(std::span<const formats::Tfrag> tfrags);

struct SamplerKey {
    bool clamp_s = false, clamp_t = false;
    // "SamplerKey { clamp_s: true, clamp_t: false }"
    std::string debug() const;
    friend auto operator<=>(const SamplerKey&, const SamplerKey&) = default;
};
struct TfragGroupKey {
    int32_t texture = 0;
    SamplerKey sampler;
    friend auto operator<=>(const TfragGroupKey&, const TfragGroupKey&) = default;
};
struct TfragMeshGroup {
    std::vector<platform::Vec3> positions;
    std::vector<uint32_t> refs;  // two words per vertex
    std::vector<uint32_t> indices;
    AlphaRange vertex_alpha;
};
struct TfragGroups {
    std::map<TfragGroupKey, TfragMeshGroup> groups;
    std::array<uint64_t, 3> triangles{};  // per LOD, as the strip lists give them
    std::array<float, 3> box_min{}, box_max{};  // of the LOD-0 vertices, console axes, world units
    bool box_empty = true;
    uint64_t outside_corners = 0;  // triangles naming a corner past their tfrag's, left out
    // (tfrag, LOD, the strip reader's message) of every strip list that did not read.
    std::vector<std::tuple<size_t, size_t, std::string>> rejected;
};
// The mesh groups of the tfrags (their corner bases from the records).
TfragGroups build_tfrag_groups(std::span<const formats::Tfrag> tfrags, const TfragRecords& records);

// Rows 0 to 4 of TfragLodConstants (20 floats) for a tfrags block header and
// a fog record; reads QZ_LOD_TINT on every call.
std::array<float, 20> tfrag_lod_constants(const std::array<uint32_t, 4>& block_header, const LevelFog& fog);
std::array<float, 20> tfrag_lod_constants_with(const std::array<uint32_t, 4>& block_header, const LevelFog& fog,
                                               float tint);

struct TfragMaterial {
    platform::ImageHandle image;
    platform::Handle<platform::StorageBuffer> fog;
    platform::Handle<platform::StorageBuffer> vertices;
    platform::Handle<platform::StorageBuffer> corners;
    platform::Handle<platform::StorageBuffer> lod;
    std::array<float, 24> constants{};  // six rows of four: the LOD fade rows, then (0, highest mip, 0, 0)
    DrawLayer layer;

    platform::Material as_material() const;
};
using TfragMaterials = platform::Assets<TfragMaterial>;

struct TfragBuildStats {
    uint64_t tfrags = 0;
    uint64_t lod0_triangles = 0;
    uint64_t vertices = 0;
    uint64_t meshes = 0;
    uint64_t split_groups = 0;  // groups whose layers are not just [Opaque]
    uint64_t images = 0;
    double mesh_build_ms = 0, upload_ms = 0;
    std::array<float, 3> box_min{}, box_max{};
};
// "tfrags: ... vertex AABB [..] .. [..]"
std::string tfrag_build_line(const TfragBuildStats& s);

// Spawns the level's tfrag entities through the command queue and inserts
// TfragLodState; with a render-layer set, every entity gets it too.
TfragBuildStats build_tfrag_meshes(platform::Commands& commands, const LevelData& level,
                                   platform::StorageBuffers& buffers, platform::Images& images,
                                   platform::Meshes& meshes, TfragMaterials& materials,
                                   std::optional<platform::RenderLayers> layers = std::nullopt);
// The same build with its LOD state handed back instead of inserted, for a
// tfrag set kept beside the level's (the title world's).
struct TfragMeshSet {
    TfragBuildStats stats;
    TfragLodState state;
};
TfragMeshSet build_tfrag_mesh_set(platform::Commands& commands, const LevelData& level,
                                  platform::StorageBuffers& buffers, platform::Images& images,
                                  platform::Meshes& meshes, TfragMaterials& materials,
                                  std::optional<platform::RenderLayers> layers = std::nullopt);
// LevelStartup: builds the level's tfrags and prints the build line.
void build_tfrag_meshes_system(platform::World& world);

}  // namespace qz::engine
