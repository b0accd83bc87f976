/*
 * Builds a glTF document in memory: numbers are packed onto one growing byte buffer, while JSON
 * objects that name each other by index are appended to the builder's lists. The typed accessor
 * functions all end in gltf_accessor_filled, which ties a stretch of bytes to its view and
 * accessor, and a mesh primitive is a series of such calls over one MeshStreams. An index is a
 * position in a list, so an entry must be pushed before another can name it, and the lists must
 * not be reordered. Triangle turning changes only the streams, so it has to happen before their
 * primitive is made. At the end the lists are moved into a root object, and the JSON and buffer go
 * to the caller's writer.
 */
#include "qz-extract/src/export/gltf.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <fmt/format.h>

namespace qz::extract {
namespace {

JsonValue gltf_index_value(uint64_t v) {
    // Every index and count is far below 2^63.
    const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Clamped before the cast, so that a value above the signed range cannot come out negative.
    return JsonValue(static_cast<int64_t>(v > max ? max : v));
}

JsonValue gltf_index_list(std::span<const uint64_t> v) {
    JsonArray a;
    a.reserve(v.size());
    for (const uint64_t x : v) a.push_back(gltf_index_value(x));
    return JsonValue(std::move(a));
}

// Little-endian whatever the host, in a form compilers make one store of.
inline void gltf_store_u32(uint8_t* p, uint32_t v) {
    // 0x11223344 is stored as the bytes 44 33 22 11.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Each element's words through `word(element, k)`, straight into `out`.
template <size_t Words, class T, class F>
void gltf_store_words(uint8_t* out, std::span<const T> v, F word) {
    // `out` advances four bytes per word and nothing checks the room, so the caller must provide
    // v.size() * Words * 4 bytes.
    for (const T& e : v) {
        for (size_t k = 0; k < Words; ++k, out += 4) gltf_store_u32(out, word(e, k));
    }
}

template <size_t N>
uint32_t gltf_float_word(const std::array<float, N>& e, size_t k) {
    // The float's bit pattern is kept, with no conversion: 1.0f becomes 0x3F800000.
    return std::bit_cast<uint32_t>(e[k]);
}

template <size_t N>
std::vector<uint8_t> gltf_pack_floats(std::span<const std::array<float, N>> v) {
    std::vector<uint8_t> out(v.size() * N * 4);
    gltf_store_words<N>(out.data(), v, gltf_float_word<N>);
    return out;
}

// Component by component; a NaN never replaces a bound.
template <size_t N>
GltfBounds gltf_bounds_of(std::span<const std::array<float, N>> v) {
    // Infinities of the opposite sign let the first ordinary number set both bounds. The elements
    // (1, 5) and (3, 2) give min (1, 2) and max (3, 5).
    GltfBounds b{std::vector<float>(N, std::numeric_limits<float>::infinity()),
                 std::vector<float>(N, -std::numeric_limits<float>::infinity())};
    for (const auto& e : v) {
        for (size_t k = 0; k < N; ++k) {
            // Two separate tests, not an else: the first value has to become both the minimum and
            // the maximum. Comparisons with NaN are false, so it passes through both.
            if (e[k] < b.min[k]) b.min[k] = e[k];
            if (e[k] > b.max[k]) b.max[k] = e[k];
        }
    }
    return b;
}

JsonValue gltf_float_list(const std::vector<float>& v) {
    JsonArray a;
    a.reserve(v.size());
    for (const float f : v) a.emplace_back(f);
    return JsonValue(std::move(a));
}

// A size of 13 grows to 16 and a size of 16 stays. The accessors hold components of up to four
// bytes, and glTF wants their offsets aligned to the component size.
void gltf_pad4(std::vector<uint8_t>& buffer) {
    while (buffer.size() % 4 != 0) buffer.push_back(0);
}

struct GltfVec3f {
    float x, y, z;
};
GltfVec3f gltf_sub(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

}  // namespace

GltfBuilder gltf_builder_new() { return GltfBuilder{}; }

// The index is valid only for the list it was pushed to; the first entry gets 0.
uint64_t gltf_push_value(JsonArray& list, JsonValue v) {
    list.push_back(std::move(v));
    return list.size() - 1;
}

namespace {

// The accessor of `length` bytes that `fill` writes in place at the end of
// the 4-aligned buffer.
template <class F>
uint64_t gltf_accessor_filled(GltfBuilder& b, size_t length, F fill, uint64_t count, uint32_t component_type,
                              std::string_view type, bool normalized, std::optional<uint32_t> target,
                              std::optional<GltfBounds> bounds) {
    // Padding goes in before the offset is taken, so it lies between views and belongs to none. A
    // buffer of 10 bytes grows to 12 and the new view starts at 12.
    gltf_pad4(b.buffer);
    const size_t offset = b.buffer.size();
    JsonValue view = JsonValue::object();
    json_obj_push_int(view, "buffer", 0);
    json_obj_push_value(view, "byteOffset", gltf_index_value(offset));
    json_obj_push_value(view, "byteLength", gltf_index_value(length));
    // Left out for data that is neither vertices nor indices, such as animation keys.
    if (target) json_obj_push_int(view, "target", *target);
    b.buffer.resize(offset + length);
    // The pointer is taken after the resize, which may move the storage. `fill` must write exactly
    // `length` bytes and must not grow the buffer itself.
    fill(b.buffer.data() + offset);
    // The view is pushed first because the accessor below names it by index.
    const uint64_t v = gltf_push_value(b.buffer_views, std::move(view));

    JsonValue acc = JsonValue::object();
    json_obj_push_value(acc, "bufferView", gltf_index_value(v));
    json_obj_push_int(acc, "componentType", component_type);
    json_obj_push_value(acc, "count", gltf_index_value(count));
    json_obj_push_str(acc, "type", type);
    // glTF reads a missing "normalized" as false, so only true is written.
    if (normalized) json_obj_push_value(acc, "normalized", JsonValue(true));
    if (bounds) {
        json_obj_push_value(acc, "min", gltf_float_list(bounds->min));
        json_obj_push_value(acc, "max", gltf_float_list(bounds->max));
    }
    return gltf_push_value(b.accessors, std::move(acc));
}

template <size_t Words, class T, class F>
uint64_t gltf_accessor_words(GltfBuilder& b, std::span<const T> v, F word, uint32_t component_type,
                             std::string_view type, bool normalized, std::optional<uint32_t> target,
                             std::optional<GltfBounds> bounds = std::nullopt) {
    // The count is in elements, not words or bytes: ten three-float vectors give 120 bytes and a
    // count of 10.
    return gltf_accessor_filled(
        b, v.size() * Words * 4, [&](uint8_t* out) { gltf_store_words<Words>(out, v, word); }, v.size(),
        component_type, type, normalized, target, std::move(bounds));
}

uint32_t gltf_u32_word(const uint32_t& e, size_t /*k*/) { return e; }
// Word 0 carries the first two joints and word 1 the last two. 0x0004000300020001 gives 0x00020001
// and 0x00040003, which the little-endian store lays out as the shorts 1, 2, 3, 4.
uint32_t gltf_joint_word(const uint64_t& e, size_t k) { return static_cast<uint32_t>(e >> (32 * k)); }
uint32_t gltf_time_word(const float& e, size_t /*k*/) { return std::bit_cast<uint32_t>(e); }

}  // namespace

// The general form for bytes already packed. They must be little-endian and match `count` and the
// types, as nothing is compared here. `bytes` must not point into the builder's own buffer,
// because growing it can move the storage while the copy still needs the source.
uint64_t gltf_accessor(GltfBuilder& b, std::span<const uint8_t> bytes, uint64_t count, uint32_t component_type,
                       std::string_view type, bool normalized, std::optional<uint32_t> target,
                       std::optional<GltfBounds> bounds) {
    return gltf_accessor_filled(
        b, bytes.size(), [&](uint8_t* out) { std::copy(bytes.begin(), bytes.end(), out); }, count, component_type,
        type, normalized, target, std::move(bounds));
}

// Packs the same way as the typed accessors, so the result can be passed to gltf_accessor as it
// is.
std::vector<uint8_t> pack_vec3(std::span<const std::array<float, 3>> v) { return gltf_pack_floats<3>(v); }
std::vector<uint8_t> pack_vec4(std::span<const std::array<float, 4>> v) { return gltf_pack_floats<4>(v); }

// glTF requires min and max on POSITION, so positions ask for bounds; the other vertex streams
// here go without.
uint64_t gltf_accessor_vec3(GltfBuilder& b, std::span<const std::array<float, 3>> v, bool with_bounds) {
    std::optional<GltfBounds> bounds;
    if (with_bounds) bounds = gltf_bounds_of<3>(v);
    return gltf_accessor_words<3>(b, v, gltf_float_word<3>, kGltfFloat, "VEC3", false, kGltfVertexTarget,
                                  std::move(bounds));
}

uint64_t gltf_accessor_vec2(GltfBuilder& b, std::span<const std::array<float, 2>> v) {
    return gltf_accessor_words<2>(b, v, gltf_float_word<2>, kGltfFloat, "VEC2", false, kGltfVertexTarget);
}

// Each value is stored low byte first, which makes the low byte the first component: 0xFF0000FF
// becomes FF 00 00 FF, an opaque red. Normalized, a reader takes 255 as 1.0; otherwise it stays
// 255.
uint64_t gltf_accessor_rgba8(GltfBuilder& b, std::span<const uint32_t> v, bool normalized) {
    return gltf_accessor_words<1>(b, v, gltf_u32_word, kGltfUnsignedByte, "VEC4", normalized, kGltfVertexTarget);
}

uint64_t gltf_accessor_joints(GltfBuilder& b, std::span<const uint64_t> v) {
    return gltf_accessor_words<2>(b, v, gltf_joint_word, kGltfUnsignedShort, "VEC4", false, kGltfVertexTarget);
}

// The count is of indices, not triangles: two triangles give 6.
uint64_t gltf_accessor_indices(GltfBuilder& b, std::span<const uint32_t> v) {
    return gltf_accessor_words<1>(b, v, gltf_u32_word, kGltfUnsignedInt, "SCALAR", false, kGltfIndexTarget);
}

uint64_t gltf_accessor_times(GltfBuilder& b, std::span<const float> v) {
    GltfBounds bounds{{std::numeric_limits<float>::infinity()}, {-std::numeric_limits<float>::infinity()}};
    for (const float t : v) {
        if (t < bounds.min[0]) bounds.min[0] = t;
        if (t > bounds.max[0]) bounds.max[0] = t;
    }
    return gltf_accessor_words<1>(b, v, gltf_time_word, kGltfFloat, "SCALAR", false, std::nullopt, std::move(bounds));
}

// The weights are written as given; nothing scales them to a sum of one.
uint64_t gltf_accessor_weights(GltfBuilder& b, std::span<const std::array<float, 4>> v) {
    return gltf_accessor_words<4>(b, v, gltf_float_word<4>, kGltfFloat, "VEC4", false, kGltfVertexTarget);
}

uint64_t gltf_accessor_output_vec3(GltfBuilder& b, std::span<const std::array<float, 3>> v) {
    return gltf_accessor_words<3>(b, v, gltf_float_word<3>, kGltfFloat, "VEC3", false, std::nullopt);
}

uint64_t gltf_accessor_output_vec4(GltfBuilder& b, std::span<const std::array<float, 4>> v) {
    return gltf_accessor_words<4>(b, v, gltf_float_word<4>, kGltfFloat, "VEC4", false, std::nullopt);
}

// The key is the exact text of the URI, so two spellings of one path make two images. Only the
// reference is stored; the picture itself is never opened here.
uint64_t gltf_image(GltfBuilder& b, std::string_view uri) {
    const std::string key(uri);
    if (const auto it = b.image_map.find(key); it != b.image_map.end()) return it->second;
    JsonValue img = JsonValue::object();
    json_obj_push_str(img, "uri", uri);
    json_obj_push_str(img, "mimeType", "image/png");
    const uint64_t i = gltf_push_value(b.images, std::move(img));
    b.image_map.emplace(key, i);
    return i;
}

uint64_t gltf_sampler(GltfBuilder& b, uint32_t mag_filter, uint32_t min_filter, uint32_t wrap_s, uint32_t wrap_t) {
    // All four values take part in the key, so samplers differing in one wrap mode stay apart.
    const std::array<uint32_t, 4> key = {mag_filter, min_filter, wrap_s, wrap_t};
    if (const auto it = b.sampler_map.find(key); it != b.sampler_map.end()) return it->second;
    JsonValue s = JsonValue::object();
    json_obj_push_int(s, "magFilter", mag_filter);
    json_obj_push_int(s, "minFilter", min_filter);
    json_obj_push_int(s, "wrapS", wrap_s);
    json_obj_push_int(s, "wrapT", wrap_t);
    const uint64_t i = gltf_push_value(b.samplers, std::move(s));
    b.sampler_map.emplace(key, i);
    return i;
}

// Both arguments are indices from this same builder. As equal images and samplers already share an
// index, comparing the two numbers is enough to find an equal texture.
uint64_t gltf_texture(GltfBuilder& b, uint64_t image, uint64_t sampler) {
    const std::pair<uint64_t, uint64_t> key = {image, sampler};
    if (const auto it = b.texture_map.find(key); it != b.texture_map.end()) return it->second;
    JsonValue t = JsonValue::object();
    json_obj_push_value(t, "source", gltf_index_value(image));
    json_obj_push_value(t, "sampler", gltf_index_value(sampler));
    const uint64_t i = gltf_push_value(b.textures, std::move(t));
    b.texture_map.emplace(key, i);
    return i;
}

namespace {

// glTF allows no empty "children": a node without children has none written.
void gltf_push_children(JsonValue& node, std::span<const uint64_t> children) {
    if (!children.empty()) json_obj_push_value(node, "children", gltf_index_list(children));
}

}  // namespace

// The children must already be in the node list, so a tree is built from its leaves upwards.
uint64_t gltf_group_node(GltfBuilder& b, std::string_view name, std::span<const uint64_t> children) {
    JsonValue n = JsonValue::object();
    json_obj_push_str(n, "name", name);
    gltf_push_children(n, children);
    return gltf_push_value(b.nodes, std::move(n));
}

// The object is returned, not pushed, so the caller can add further fields before giving it to
// gltf_push_value. Absent options leave their keys out.
JsonValue gltf_node_object(std::string name, std::optional<uint64_t> mesh, std::optional<JsonValue> extras) {
    JsonValue n = JsonValue::object();
    json_obj_push_string(n, "name", std::move(name));
    if (mesh) json_obj_push_value(n, "mesh", gltf_index_value(*mesh));
    if (extras) json_obj_push_value(n, "extras", std::move(*extras));
    return n;
}

uint64_t gltf_root_node(GltfBuilder& b, std::string_view name, std::vector<uint64_t> children) {
    JsonValue n = JsonValue::object();
    json_obj_push_str(n, "name", name);
    // A quaternion in glTF's order x, y, z, w: the sine and cosine of half the angle, -45 degrees.
    // It takes (x, y, z) to (x, z, -y), so (1, 2, 3) becomes (1, 3, -2). The vertex data itself
    // keeps its Z-up axes.
    json_obj_push_value(n, "rotation", JsonValue(JsonArray{-0.70710677f, 0.0f, 0.0f, 0.70710677f}));
    gltf_push_children(n, children);
    return gltf_push_value(b.nodes, std::move(n));
}

// The first scene pushed becomes the document's default, as gltf_document names scene 0.
void gltf_scene(GltfBuilder& b, std::string_view name, std::span<const uint64_t> nodes,
                std::optional<JsonValue> extras) {
    JsonValue s = JsonValue::object();
    json_obj_push_str(s, "name", name);
    json_obj_push_value(s, "nodes", gltf_index_list(nodes));
    if (extras) json_obj_push_value(s, "extras", std::move(*extras));
    gltf_push_value(b.scenes, std::move(s));
}

JsonValue gltf_primitive(const PrimitiveSpec& spec) {
    JsonValue attrs = JsonValue::object();
    for (const auto& [name, accessor] : spec.attributes) json_obj_push_value(attrs, name, gltf_index_value(accessor));
    JsonValue p = JsonValue::object();
    json_obj_push_value(p, "attributes", std::move(attrs));
    json_obj_push_value(p, "indices", gltf_index_value(spec.indices));
    // Mode 4 is glTF's plain triangle list, which is why the indices come in threes.
    json_obj_push_int(p, "mode", 4);
    if (spec.material) json_obj_push_value(p, "material", gltf_index_value(*spec.material));
    // Copied, not moved, because the spec is const and stays the caller's.
    if (spec.extras) json_obj_push_value(p, "extras", *spec.extras);
    return p;
}

JsonValue mesh_primitive_opt_material(GltfBuilder& b, const MeshStreams& s, std::string_view slots_name,
                                      std::optional<uint64_t> material, std::optional<JsonValue> extras) {
    const size_t n = s.positions.size();
    // At most every stream and its padding: one allocation for the primitive,
    // growing by doubling so that thousands of small primitives stay linear.
    const size_t need = b.buffer.size() + n * (12 + 12 + 8 + 4 + 8 + 4 + 4 + 12) + s.weights.size() * 16 +
                        s.indices.size() * 4 + 40;
    // The fixed part is 64 bytes a vertex. With 100 vertices, 100 weights and 300 indices, an
    // empty buffer needs 6400 + 1600 + 1200 + 40 = 9240 bytes. At size 5000 and capacity 10000 the
    // need is 14240, so the doubled 20000 is reserved.
    if (need > b.buffer.capacity()) b.buffer.reserve(std::max(need, 2 * b.buffer.capacity()));
    PrimitiveSpec spec;
    spec.material = material;
    spec.extras = std::move(extras);
    spec.attributes.emplace_back("POSITION", gltf_accessor_vec3(b, s.positions, true));
    // A stream of another length is left out without an error, just like an empty one: 100
    // positions with 99 normals give no NORMAL.
    if (s.normals.size() == n) spec.attributes.emplace_back("NORMAL", gltf_accessor_vec3(b, s.normals, false));
    if (s.texcoords.size() == n) spec.attributes.emplace_back("TEXCOORD_0", gltf_accessor_vec2(b, s.texcoords));
    if (s.colours.size() == n) spec.attributes.emplace_back("COLOR_0", gltf_accessor_rgba8(b, s.colours, true));
    // glTF wants joints and weights together, so the joints' length decides for both; the caller
    // must fill one set of weights per position alongside them.
    if (s.joints.size() == n) {
        spec.attributes.emplace_back("JOINTS_0", gltf_accessor_joints(b, s.joints));
        spec.attributes.emplace_back("WEIGHTS_0", gltf_accessor_weights(b, s.weights));
    }
    // Not normalized, so readers get the raw 0 to 255 values. The leading underscore is how glTF
    // marks an application's own attributes, and a caller's slots name needs it too.
    if (s.ps2_rgba.size() == n) spec.attributes.emplace_back("_PS2_RGBA", gltf_accessor_rgba8(b, s.ps2_rgba, false));
    if (s.slots.size() == n) spec.attributes.emplace_back(std::string(slots_name), gltf_accessor_rgba8(b, s.slots, false));
    if (s.morph_deltas.size() == n) {
        spec.attributes.emplace_back("_PS2_MORPH_DELTA", gltf_accessor_vec3(b, s.morph_deltas, false));
    }
    // Indices go in unchanged and count from this primitive's own first position, not from the
    // start of the buffer.
    spec.indices = gltf_accessor_indices(b, s.indices);
    return gltf_primitive(spec);
}

JsonValue mesh_primitive_named(GltfBuilder& b, const MeshStreams& s, std::string_view slots_name, uint64_t material,
                               std::optional<JsonValue> extras) {
    return mesh_primitive_opt_material(b, s, slots_name, material, std::move(extras));
}

JsonValue mesh_primitive(GltfBuilder& b, const MeshStreams& s, uint64_t material, std::optional<JsonValue> extras) {
    return mesh_primitive_opt_material(b, s, "_PS2_SLOTS", material, std::move(extras));
}

// Compares the face normal given by the corner order with the sum of the three vertex normals, and
// reverses the order where they point apart. Without one normal per position there is nothing to
// compare, and the result is 0.
uint64_t orient_triangles_counted(MeshStreams& s) {
    const size_t n = s.positions.size();
    if (s.normals.size() != n || s.indices.size() < 3) return 0;
    uint64_t turned = 0;
    // Only whole triples are visited: with 7 indices, t takes 0 and 3 and the last index is left
    // alone.
    for (size_t t = 0; t + 3 <= s.indices.size(); t += 3) {
        const uint32_t a = s.indices[t];
        const uint32_t b = s.indices[t + 1];
        const uint32_t c = s.indices[t + 2];
        if (a >= n || b >= n || c >= n) continue;  // damaged; triangle_index_fault names it
        const GltfVec3f u = gltf_sub(s.positions[b], s.positions[a]);
        const GltfVec3f v = gltf_sub(s.positions[c], s.positions[a]);
        // The cross product of two edges. Corners (0,0,0), (1,0,0), (0,1,0) give u = (1,0,0), v =
        // (0,1,0) and a face normal of (0,0,1).
        const GltfVec3f face = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const auto& na = s.normals[a];
        const auto& nb = s.normals[b];
        const auto& nc = s.normals[c];
        // The sum serves as well as the mean, since only the sign of the dot product is used.
        const GltfVec3f sum = {na[0] + nb[0] + nc[0], na[1] + nb[1] + nc[1], na[2] + nb[2] + nc[2]};
        const float dot = face.x * sum.x + face.y * sum.y + face.z * sum.z;
        // In the example above, normals of (0,0,-1) sum to (0,0,-3), the dot product is -3 and the
        // order a, b, c becomes a, c, b. A dot product of zero, from a flat triangle or normals
        // that cancel out, leaves the order as it was, and so does NaN.
        if (dot < 0.0f) {
            std::swap(s.indices[t + 1], s.indices[t + 2]);
            ++turned;
        }
    }
    return turned;
}

void orient_triangles(MeshStreams& s) { orient_triangles_counted(s); }

std::optional<ExtractError> triangle_index_fault(const MeshStreams& s, std::string_view path) {
    for (const uint32_t i : s.indices) {
        // An index equal to the vertex count is already outside: 8 positions allow 0 to 7. The
        // primitive functions make no such test, so a caller that wants damage reported has to
        // call this itself.
        if (i >= s.positions.size()) {
            return xerr(fmt::format("{}: triangle index outside the vertices; run `quelm-extract verify` and "
                                    "re-extract",
                                    path),
                        kDamaged);
        }
    }
    return std::nullopt;
}

GltfDocument gltf_document(GltfBuilder&& b, std::string_view buffer_uri, std::string_view generator) {
    // Must come before the length is taken below, so that "byteLength" includes the padding and
    // equals the size of the returned buffer.
    gltf_pad4(b.buffer);
    JsonValue asset = JsonValue::object();
    json_obj_push_str(asset, "version", "2.0");
    json_obj_push_str(asset, "generator", generator);
    if (!b.asset_extras.empty()) json_obj_push_value(asset, "extras", JsonValue(std::move(b.asset_extras)));
    JsonValue root = JsonValue::object();
    json_obj_push_value(root, "asset", std::move(asset));
    if (!b.extensions_used.empty()) {
        JsonArray ext;
        for (auto& e : b.extensions_used) ext.emplace_back(std::move(e));
        json_obj_push_value(root, "extensionsUsed", JsonValue(std::move(ext)));
    }
    // "scene" is an index into "scenes", so 0 is written only when there is an entry for it to
    // name.
    if (!b.scenes.empty()) {
        json_obj_push_int(root, "scene", 0);
        json_obj_push_value(root, "scenes", JsonValue(std::move(b.scenes)));
    }
    // Pointers let the loop move each list out without a copy. The order here is the order in
    // which the keys are added to the root.
    const std::pair<const char*, JsonArray*> lists[] = {
        {"nodes", &b.nodes},         {"meshes", &b.meshes},     {"materials", &b.materials},
        {"textures", &b.textures},   {"images", &b.images},     {"samplers", &b.samplers},
        {"skins", &b.skins},         {"animations", &b.animations}, {"accessors", &b.accessors},
        {"bufferViews", &b.buffer_views}};
    for (const auto& [name, list] : lists) {
        // glTF allows no empty top-level arrays, so an unused list leaves no key.
        if (!list->empty()) json_obj_push_value(root, name, JsonValue(std::move(*list)));
    }
    // There is one buffer at most, the index 0 that each buffer view names.
    if (!b.buffer.empty()) {
        JsonValue buf = JsonValue::object();
        json_obj_push_str(buf, "uri", buffer_uri);
        json_obj_push_value(buf, "byteLength", gltf_index_value(b.buffer.size()));
        json_obj_push_value(root, "buffers", JsonValue(JsonArray{std::move(buf)}));
    }
    GltfDocument doc;
    json_write(root, doc.json, false, 0, 0);
    // The builder must not be built on after this: its lists have been moved out, while the image,
    // sampler and texture maps still hold the old indices.
    doc.buffer = std::move(b.buffer);
    return doc;
}

std::string gltf_generator() { return fmt::format("quelm-extract {}", kToolVersion); }

XResult<void> write_gltf_pair(const ExportFileWrite& write, std::string_view folder, std::string_view name,
                              GltfBuilder&& b) {
    // A bare file name, because glTF resolves a relative URI against the .gltf file's own folder
    // and both files share it. The name goes in unescaped, so it has to be valid in a URI as it
    // stands.
    const std::string uri = fmt::format("{}.bin", name);
    GltfDocument doc = gltf_document(std::move(b), uri, gltf_generator());
    // The buffer goes first, so a failure here leaves no new document naming a buffer that was not
    // written. An empty buffer is still passed to the writer, although the JSON then names none.
    if (auto r = write(fmt::format("{}/{}", folder, uri), doc.buffer); !r.ok()) return r;
    // A view of the JSON text, not a copy. `doc` owns it and ends with this function, so the
    // writer must be done with the bytes when it returns.
    const auto* text = reinterpret_cast<const uint8_t*>(doc.json.data());
    return write(fmt::format("{}/{}.gltf", folder, name), std::span<const uint8_t>(text, doc.json.size()));
}

}  // namespace qz::extract
