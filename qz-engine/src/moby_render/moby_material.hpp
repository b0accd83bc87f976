// The two moby materials (textured surfaces and the environment-mapped metal
// packets), the caches that share their images and materials, and the
// spawners that turn a class's meshes into render entities: one entity per
// mesh and draw layer, tagged with the moby's slot in the instance and LOD
// buffers. A moby render state (`moby_render_state_new`) bundles the five
// storage buffers a group of mobys draws from with these caches.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "platform/src/render_target.hpp"
#include "qz-engine/src/moby_render/extra_metal.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

// Storage bindings of both moby programs: the fog at 2 (read by both
// stages), then the instance records, the joint palette, the normal table,
// the colour sets (textured only) and the LOD records.
inline constexpr uint32_t kMobyFogBinding = 2;
// The uniform block of the material's own words: the slot it is tied to
// (0xFFFFFFFF for none) and the class flag.
inline constexpr uint32_t kMobyMaterialBlock = 1;
inline constexpr uint32_t kMobyNoSlot = 0xFFFFFFFFu;

struct MobyMaterial {
    platform::ImageHandle texture;
    platform::Handle<platform::StorageBuffer> fog;
    // instance records, joint palette, normal table, colour sets, LOD records
    std::array<platform::Handle<platform::StorageBuffer>, 5> buffers{};
    DrawLayer layer;
    std::optional<uint32_t> slot;

    platform::Material as_material() const;
};
using MobyMaterials = platform::Assets<MobyMaterial>;

struct MobyMetalMaterial {
    platform::ImageHandle env_map;
    platform::Handle<platform::StorageBuffer> fog;
    // instance records, joint palette, normal table, LOD records
    std::array<platform::Handle<platform::StorageBuffer>, 4> buffers{};
    DrawLayer layer;
    bool class_flag = false;
    std::optional<uint32_t> slot;

    platform::Material as_material() const;
};
using MobyMetalMaterials = platform::Assets<MobyMetalMaterial>;

// The pipeline state both moby materials share: both faces drawn,
// apply_gs_blend of the layer, and the phase: opaque for the opaque kinds,
// alpha mask for the tested ones, blended for the rest (the late kinds so
// draw after every opaque surface).
void apply_moby_layer(DrawLayer layer, platform::Material& m);

// The effect counterpart of a layer: Opaque and LateOpaque become
// EffectOpaque, OpaqueTested and LateTested EffectTested, ColorOnlyLowAlpha
// EffectLowAlpha (the reference kept); every other layer stays.
DrawLayer moby_effect_layer(DrawLayer layer);
// Whether entities of the layer carry DisplayEffect.
bool moby_display_effect_layer(DrawLayer layer);

// The layers a textured moby mesh draws in for a blend class, from the
// texture's and the vertices' alpha ranges (the split switch given).
std::vector<DrawLayer> moby_blend_layers(bool split_on, MobyBlend blend, AlphaRange texels, AlphaRange vertices);
// A metal mesh's layers: the split of reference 96 over the env map's range
// and the vertex range (0, 128), each OpaqueTested made LateTested.
std::vector<DrawLayer> moby_metal_layers(bool split_on, AlphaRange env_map);

// On an entity that can draw with either of two materials.
struct CasterTwin {
    platform::Handle<MobyMaterial> primary, twin;
};

// The image of a moby texture or env map: texels with their alphas brought
// to the console scale (255 to 128, any other halved), repeating in u and v,
// linear filtering when `filtered`, else nearest, nearest between mips.
platform::Image make_moby_image(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, bool filtered);

// An image with the alpha range of its texels (128, 128 for none).
struct MobyImage {
    platform::ImageHandle image;
    AlphaRange alpha;
};

// Material key: texture, layer (the reference counts only for the kinds
// that test alpha), and the slot of an effect material.
struct MobyMaterialKey {
    uint64_t texture = 0;
    DrawLayer layer;
    std::optional<uint32_t> slot;
    MobyMaterialKey(uint64_t texture, DrawLayer layer, std::optional<uint32_t> slot);
    friend auto operator<=>(const MobyMaterialKey&, const MobyMaterialKey&) = default;
};

// The entities of one (slot, class) whose metal parts also use env map C.
struct MobyAlternateEnvSet {
    std::vector<std::pair<platform::Entity, DrawLayer>> entities;
    platform::ImageHandle base, alternate;
    bool switched = false;
};

// The caches and shared buffers of a group's material making.
struct MobyRenderCache {
    platform::Handle<platform::StorageBuffer> fog;
    std::array<platform::Handle<platform::StorageBuffer>, 5> moby_buffers{};
    std::array<platform::Handle<platform::StorageBuffer>, 4> metal_buffers{};
    std::map<MobyMaterialKey, platform::Handle<MobyMaterial>> materials;
    bool effect = false;
    std::map<int64_t, MobyImage> texture_images;
    std::map<int32_t, MobyImage> env_images;
    std::map<uint32_t, MobyMeshBuild<MobyMeshEntry>> class_meshes;       // by class id
    std::map<uint32_t, MobyMeshBuild<MobyMetalMeshEntry>> metal_parts;  // by class id
    std::map<std::pair<uint32_t, uint32_t>, MobyAlternateEnvSet> alternate_sets;  // (slot, class id)
    // Each (image, material) pair once, in the order they were first made.
    std::vector<std::pair<platform::ImageHandle, platform::Handle<MobyMaterial>>> image_materials;

    // The cache over five buffers (instance, palette, normal table, colour
    // sets, LOD); the metal materials bind all but the colour sets.
    static MobyRenderCache over(platform::Handle<platform::StorageBuffer> fog,
                                const std::array<platform::Handle<platform::StorageBuffer>, 5>& buffers);
};

// The asset stores and inputs the spawners write to and read.
struct MobySpawnAssets {
    platform::Commands& commands;
    platform::Meshes& meshes;
    platform::Images& images;
    MobyMaterials& materials;
    MobyMetalMaterials& metal_materials;
    std::span<const formats::LevelTexture> textures;  // the level's decoded textures (moby list)
};
// The world's spawn stores (meshes, images and the two material stores, not
// marked changed) over `textures`, with the world's commands; none when one
// of the four is missing.
std::optional<MobySpawnAssets> moby_spawn_assets(platform::World& world,
                                                 std::span<const formats::LevelTexture> textures);

// What the caller gives each spawned entity.
struct MobySpawnCall {
    MobyBlend blend = MobyBlend::Plain;
    bool use_twin = true;
    platform::Transform transform;
    uint32_t slot = 0;
    bool hidden = false;
    std::string prefix;
};

// The material of a texture and layer, made once per key.
platform::Handle<MobyMaterial> cached_moby_material(MobyRenderCache& cache, uint64_t texture, DrawLayer layer,
                                                    std::optional<uint32_t> slot, platform::ImageHandle image,
                                                    MobyMaterials& materials);

// A texture's image, made on first use: texture -1 a grey texel, a texture
// with no decoded picture a magenta one (with a warning).
const MobyImage& moby_texture_image(MobyRenderCache& cache, int64_t texture,
                                    std::span<const formats::LevelTexture> textures, platform::Images& images);
// The env map of a slot code (-2 map A, -4 map C, any other map B); a
// missing map is an opaque magenta texel (with a warning).
MobyImage moby_env_map_image(const MobyLevelData& data, int32_t slot_code, platform::Images& images);

// The env map image of a slot code, made once per cache.
const MobyImage& cached_env_map_image(MobyRenderCache& cache, const MobyLevelData& data, int32_t slot_code,
                                      platform::Images& images);

// A moby render entity without its material: the mesh, the transform, the
// slot as mesh tag, no frustum culling (the LOD pass culls), visibility
// inherited or hidden, and the name.
platform::Entity spawn_moby_entity(platform::Commands& commands, platform::Handle<platform::Mesh> mesh,
                                   const platform::Transform& transform, uint32_t slot, bool hidden, std::string name);

// The materials and entities of each mesh entry, in entry and layer order.
std::vector<platform::Entity> moby_material_for(MobyRenderCache& cache, MobySpawnAssets& assets,
                                                std::span<const MobyMeshEntry> entries, const MobySpawnCall& call);

// The metal part entities of one moby (one per part and layer), each with
// its own MobyMetalMaterial; the class's parts and env images are cached.
// With `extra`, every entity also carries that ExtraMetal.
std::vector<platform::Entity> spawn_moby_metal_parts(MobyRenderCache& cache, MobySpawnAssets& assets,
                                                     const MobyLevelData& data, const formats::LevelMobyClass& cls,
                                                     uint32_t slot, const platform::Transform& transform,
                                                     const std::string& prefix,
                                                     const std::optional<ExtraMetal>& extra = std::nullopt);

// The moby renderer's switches, read on every call (trimmed; unset or not
// UTF-8 gives the default): QZ_MOBY_LOD, QZ_MOBY_METAL and QZ_ANIM are on
// unless they are "0", QZ_MOBY_LOD_TINT is on only when it is "1".
bool moby_lod_enabled();
bool moby_lod_tint_enabled();
bool moby_metal_enabled();
bool moby_anim_enabled();
// QZ_MOBY_GLOW, read once per process: on unless it is "0".
bool moby_glow_enabled();

struct MobySpawned {
    std::vector<platform::Entity> textured, metal;
};
// A moby's textured entities (Plain, twins drawn) and, with the metal pass
// on, its metal parts; a class that glows has its glow word written into
// the LOD buffer (the buffer at `lod_buffer`) for the slot.
MobySpawned spawn_moby_meshes(MobyRenderCache& cache, MobySpawnAssets& assets, const MobyLevelData& data,
                              const formats::LevelMobyClass& cls, uint32_t slot, const platform::Transform& transform,
                              const std::string& prefix);
// The textured entities followed by the metal ones.
std::vector<platform::Entity> spawn_moby_render_entities(MobyRenderCache& cache, MobySpawnAssets& assets,
                                                         const MobyLevelData& data, const formats::LevelMobyClass& cls,
                                                         uint32_t slot, const platform::Transform& transform,
                                                         const std::string& prefix);
// The class's low-detail entities (built anew on each call), or none.
std::vector<platform::Entity> spawn_moby_low_meshes(MobyRenderCache& cache, MobySpawnAssets& assets,
                                                    const formats::LevelMobyClass& cls, uint32_t slot,
                                                    const platform::Transform& transform, const std::string& prefix);

// Copies `bytes` to byte slot × 64 + offset of the buffer and marks it
// changed; nothing when the buffer is gone, the range does not fit or the
// bytes are already there. True when it wrote.
bool write_buffer_bytes(platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> buffer,
                        uint32_t slot, size_t offset, std::span<const uint8_t> bytes);

// The normal table's buffer: pair k at bytes 8k (first) and 8k + 4
// (second), 2048 bytes; all zero without lights.
std::vector<uint8_t> moby_normal_table_bytes(const LevelLights* lights);

// The render state of a group of mobys drawn apart from the level (the
// hero, items on his joints, menu models): its five buffers and caches.
struct MobyGroupRenderState {
    platform::Handle<platform::StorageBuffer> instance_buffer, palette_buffer, normal_buffer, zero_buffer, lod_buffer;
    std::vector<uint8_t> instance_bytes, palette_bytes, lod_bytes;  // the main-memory copies
    MobyRenderCache cache;
};
// Five buffers: the instance records (208 bytes each), the palette, the
// lights' normal table (2,048 zeros without lights), 16 zeros, and one
// default LOD record per instance record (at least one).
MobyGroupRenderState moby_render_state_new(const LevelLights* lights, std::vector<uint8_t> instance_bytes,
                                           std::vector<uint8_t> palette_bytes, platform::StorageBuffers& buffers,
                                           platform::Handle<platform::StorageBuffer> fog);

}  // namespace qz::engine
