// The exporters' glTF 2.0 writer: an in-memory document with one binary
// buffer, assembled into compact JSON and written as a .bin/.gltf pair.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/json.hpp"

namespace qz::extract {

// glTF enumerations written into documents.
inline constexpr uint32_t kGltfUnsignedByte = 5121;
inline constexpr uint32_t kGltfUnsignedShort = 5123;
inline constexpr uint32_t kGltfUnsignedInt = 5125;
inline constexpr uint32_t kGltfFloat = 5126;
inline constexpr uint32_t kGltfVertexTarget = 34962;
inline constexpr uint32_t kGltfIndexTarget = 34963;

// One document under construction. Every index handed out is the length of
// its array when the entry was pushed; nothing is ever removed.
struct GltfBuilder {
    std::vector<uint8_t> buffer;
    JsonArray buffer_views, accessors, meshes, nodes, materials, textures, images, samplers, skins, animations,
        scenes;
    JsonObject asset_extras;
    std::vector<std::string> extensions_used;
    std::unordered_map<std::string, uint64_t> image_map;
    std::map<std::array<uint32_t, 4>, uint64_t> sampler_map;
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> texture_map;
};

// The vertex streams of one primitive; a stream is written when it has one
// element per position (the weights whenever the joints are).
struct MeshStreams {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> texcoords;
    std::vector<uint32_t> colours;   // R in the low byte
    std::vector<uint32_t> ps2_rgba;  // same packing
    std::vector<uint32_t> slots;     // same packing
    std::vector<std::array<float, 3>> morph_deltas;
    std::vector<uint64_t> joints;  // four 16-bit joints, the first in the low bits
    std::vector<std::array<float, 4>> weights;
    std::vector<uint32_t> indices;  // three per triangle
};

struct PrimitiveSpec {
    std::optional<uint64_t> material;
    std::vector<std::pair<std::string, uint64_t>> attributes;
    std::optional<JsonValue> extras;
    uint64_t indices = 0;
};

struct GltfBounds {
    std::vector<float> min, max;
};

GltfBuilder gltf_builder_new();

// Appends `bytes` (4-aligned in the buffer) with its buffer view and accessor.
uint64_t gltf_accessor(GltfBuilder& b, std::span<const uint8_t> bytes, uint64_t count, uint32_t component_type,
                       std::string_view type, bool normalized, std::optional<uint32_t> target,
                       std::optional<GltfBounds> bounds);
uint64_t gltf_accessor_vec3(GltfBuilder& b, std::span<const std::array<float, 3>> v, bool with_bounds);
uint64_t gltf_accessor_vec2(GltfBuilder& b, std::span<const std::array<float, 2>> v);
uint64_t gltf_accessor_rgba8(GltfBuilder& b, std::span<const uint32_t> v, bool normalized);
uint64_t gltf_accessor_joints(GltfBuilder& b, std::span<const uint64_t> v);
uint64_t gltf_accessor_indices(GltfBuilder& b, std::span<const uint32_t> v);
uint64_t gltf_accessor_times(GltfBuilder& b, std::span<const float> v);
uint64_t gltf_accessor_weights(GltfBuilder& b, std::span<const std::array<float, 4>> v);
// Animation outputs: no target, no bounds.
uint64_t gltf_accessor_output_vec3(GltfBuilder& b, std::span<const std::array<float, 3>> v);
uint64_t gltf_accessor_output_vec4(GltfBuilder& b, std::span<const std::array<float, 4>> v);

std::vector<uint8_t> pack_vec3(std::span<const std::array<float, 3>> v);
std::vector<uint8_t> pack_vec4(std::span<const std::array<float, 4>> v);

// Appends a finished object (a mesh, a node, a material) and returns its index.
uint64_t gltf_push_value(JsonArray& list, JsonValue v);
// De-duplicated: the same URI, sampler values or (image, sampler) give the same index.
uint64_t gltf_image(GltfBuilder& b, std::string_view uri);
uint64_t gltf_sampler(GltfBuilder& b, uint32_t mag_filter, uint32_t min_filter, uint32_t wrap_s, uint32_t wrap_t);
uint64_t gltf_texture(GltfBuilder& b, uint64_t image, uint64_t sampler);
uint64_t gltf_group_node(GltfBuilder& b, std::string_view name, std::span<const uint64_t> children);
JsonValue gltf_node_object(std::string name, std::optional<uint64_t> mesh, std::optional<JsonValue> extras);
// A node turning the Z-up buffers to glTF's Y-up (-90 degrees about x).
uint64_t gltf_root_node(GltfBuilder& b, std::string_view name, std::vector<uint64_t> children);
void gltf_scene(GltfBuilder& b, std::string_view name, std::span<const uint64_t> nodes,
                std::optional<JsonValue> extras);

JsonValue gltf_primitive(const PrimitiveSpec& spec);
// The primitive of `s`, its accessors created in the order POSITION, NORMAL,
// TEXCOORD_0, COLOR_0, JOINTS_0, WEIGHTS_0, _PS2_RGBA, slots, _PS2_MORPH_DELTA,
// indices; the slots attribute under "_PS2_SLOTS" or the caller's name.
JsonValue mesh_primitive(GltfBuilder& b, const MeshStreams& s, uint64_t material, std::optional<JsonValue> extras);
JsonValue mesh_primitive_named(GltfBuilder& b, const MeshStreams& s, std::string_view slots_name, uint64_t material,
                               std::optional<JsonValue> extras);
JsonValue mesh_primitive_opt_material(GltfBuilder& b, const MeshStreams& s, std::string_view slots_name,
                                      std::optional<uint64_t> material, std::optional<JsonValue> extras);

// Turns every whole triangle to face the way its vertex normals point (when
// there is one normal per position); a triangle naming a vertex outside the
// positions is left alone. The counted form returns how many were turned.
void orient_triangles(MeshStreams& s);
uint64_t orient_triangles_counted(MeshStreams& s);
// Code 40 when an index names no position: the model at `path` is damaged.
std::optional<ExtractError> triangle_index_fault(const MeshStreams& s, std::string_view path);

struct GltfDocument {
    std::string json;
    std::vector<uint8_t> buffer;
};
// The compact JSON and the buffer; consumes the builder.
GltfDocument gltf_document(GltfBuilder&& b, std::string_view buffer_uri, std::string_view generator);

// Writes one file of the export at a path relative to the export folder.
using ExportFileWrite = std::function<XResult<void>(const std::string& relative, std::span<const uint8_t> bytes)>;
// Writes `<folder>/<name>.bin`, then (only when that succeeded) `<folder>/<name>.gltf`.
XResult<void> write_gltf_pair(const ExportFileWrite& write, std::string_view folder, std::string_view name,
                              GltfBuilder&& b);
// The generator named in every document: "quelm-extract <version>".
std::string gltf_generator();

}  // namespace qz::extract
