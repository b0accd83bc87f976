// Meshes, storage buffers, materials and the two kinds of drawn entity
// (a mesh with a material, and a sprite).
//
// A material names a shader pair in the asset folder's "shaders" folder
// (NAME.vert.glsl and NAME.frag.glsl, GLSL 450). The renderer builds one
// program per pipeline key: the shader name, the material's #defines and the
// defines of the mesh's vertex layout (VERTEX_UVS, VERTEX_COLORS), inserted
// right after the #version line. A line `#include "FILE"` takes in the text
// of shaders/FILE (a snippet several shaders share); the line
// `#extension GL_GOOGLE_include_directive : require` that the reference
// validator wants beside it is dropped. The blend state, depth compare and
// write and culling are the pipeline's fixed state; the textures, storage
// buffers and uniform blocks are what the material binds.
//
// What every shader can rely on:
//   layout(std140, binding = 0) uniform View { mat4 clip_from_world;
//       mat4 clip_from_view; mat4 view_from_world; mat4 world_from_view;
//       vec4 viewport; };                      // x, y, width, height (pixels)
//   vertex inputs: location 0 position (vec3), 1 uv (vec2), 2 colour (vec4),
//   or a mesh's own attributes at the locations they name (float attributes
//   as vecN, u32 attributes as uvecN)
// and the item's transform and mesh tag, in one of two ways:
//   layout(location = 0) uniform mat4 world_from_local;   // one draw per item
//   layout(location = 2) uniform uint mesh_tag;           // if declared
// or, for a program that declares the instance block, one instanced draw for
// each run of items sharing pipeline, material and mesh:
//   layout(std430, binding = 7) readonly buffer Instances {
//       mat4 instance_world_from_local[]; };
//   layout(std430, binding = 8) readonly buffer InstanceTags {
//       uint instance_tag[]; };                 // if declared
//   layout(location = 1) uniform uint first_instance;
//   ... instance_world_from_local[first_instance + uint(gl_InstanceID)]
// Textures are bound to the units, storage buffers and uniform blocks to the
// binding points the material lists (storage bindings 7 and 8 are the
// instance blocks', uniform binding 0 the View block's).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/assets.hpp"
#include "platform/src/math.hpp"
#include "platform/src/render_target.hpp"

namespace qz::platform {

// A vertex attribute of the mesh's own, at a fixed shader location: one to
// four 32-bit components per vertex, read as floats or as unsigned integers.
enum class VertexFormat : uint8_t { F32, U32 };
struct VertexAttribute {
    uint32_t location = 3;  // 1 to 15; 1 and 2 only in a mesh without uvs or colours
    std::string name;
    uint32_t id = 0;  // what materials ask for the attribute by
    VertexFormat format = VertexFormat::F32;
    uint8_t components = 1;
    // components × vertex count words: float bits or unsigned values.
    std::vector<uint32_t> words;
};

struct Mesh {
    enum class Topology : uint8_t { Triangles, TriangleStrip };
    Topology topology = Topology::Triangles;
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;      // empty, or one per position
    std::vector<Vec4> colours;  // empty, or one per position
    std::vector<VertexAttribute> attributes;
    std::vector<uint32_t> indices;  // empty: the positions in order

    // The defines the vertex layout adds to the pipeline key.
    std::vector<std::string> layout_defines() const;
    const VertexAttribute* attribute(uint32_t id) const;
    // The vertex attribute names: "Vertex_Position", "Vertex_Uv",
    // "Vertex_Color", then the mesh's own, in the order they are listed.
    std::vector<std::string> attribute_names() const;
};
using Meshes = Assets<Mesh>;
// The position attribute's identifier, for materials that name the layout they need.
inline constexpr uint32_t kPositionAttribute = 0;
// The standard texture coordinates' identifier: a mesh has them when its uvs are filled.
inline constexpr uint32_t kUvAttribute = 2;

// Bytes a shader reads (and may write) as a std430 storage block.
struct StorageBuffer {
    std::vector<uint8_t> bytes;
    std::string label;  // for reports
};
using StorageBuffers = Assets<StorageBuffer>;

enum class BlendMode : uint8_t {
    Opaque,    // no blending
    Alpha,     // source alpha over
    Additive,  // source × alpha added
};

// The blend of the colour target, colour and alpha apart, as the standard
// GPU blend model states it: result = src × src_factor (op) dst × dst_factor.
enum class BlendFactor : uint8_t {
    Zero, One, SrcColor, OneMinusSrcColor, SrcAlpha, OneMinusSrcAlpha, DstColor, OneMinusDstColor, DstAlpha,
    OneMinusDstAlpha,
};
enum class BlendOp : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
struct BlendComponent {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::Zero;
    BlendOp op = BlendOp::Add;
    friend constexpr bool operator==(const BlendComponent&, const BlendComponent&) = default;
    friend constexpr auto operator<=>(const BlendComponent&, const BlendComponent&) = default;
};
struct BlendState {
    BlendComponent colour;
    BlendComponent alpha;
    friend constexpr bool operator==(const BlendState&, const BlendState&) = default;
    friend constexpr auto operator<=>(const BlendState&, const BlendState&) = default;
};

// Depth is reversed (camera.hpp): Greater passes what is nearer.
enum class DepthCompare : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// Which phase of its pass a material draws in: opaque things first, then
// alpha-masked ones, then blended ones from back to front.
enum class AlphaMode : uint8_t { Opaque, Mask, Blend };

struct Material {
    std::string shader;  // base name in assets/shaders
    std::vector<std::string> defines;
    std::vector<std::pair<uint32_t, ImageHandle>> textures;  // texture unit, image
    std::vector<std::pair<uint32_t, Handle<StorageBuffer>>> storage_buffers;  // binding, buffer
    // Uniform blocks held by the material itself: binding (not 0), std140 bytes.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> uniform_blocks;
    BlendMode blend = BlendMode::Opaque;
    // When set, the colour target's blend instead of `blend`'s.
    std::optional<BlendState> target_blend;
    bool depth_test = true;
    DepthCompare depth_compare = DepthCompare::Greater;
    bool depth_write = true;
    bool double_sided = true;
    // None: opaque when `blend` (and `target_blend`) do not blend, else blended.
    std::optional<AlphaMode> alpha_mode;
    float alpha_cutoff = 0.5f;  // of AlphaMode::Mask, for shaders that want it
    // Blended draws sort as if this much nearer to the camera.
    float depth_bias = 0.0f;
    // Attribute ids (VertexAttribute::id) a mesh must carry to be drawn with
    // the material; a mesh that lacks one is not drawn, and said once.
    std::vector<uint32_t> required_attributes;
};
using Materials = Assets<Material>;

// The pipeline key of a material drawn with a mesh: shader and sorted defines.
struct PipelineKey {
    std::string shader;
    std::vector<std::string> defines;
    friend bool operator==(const PipelineKey&, const PipelineKey&) = default;
    friend auto operator<=>(const PipelineKey&, const PipelineKey&) = default;
};
PipelineKey pipeline_key(const Material& material, const Mesh& mesh);

// The source with each line `#include "FILE"` replaced by the text that
// `read` gives for FILE (snippets may include others, 8 deep at most), a
// #line after it putting the messages back on the file's own lines, and the
// line `#extension GL_GOOGLE_include_directive : require` dropped. Fails
// naming a file that `read` cannot give.
Res<std::string> expand_shader_includes(const std::string& source,
                                        const std::function<std::optional<std::string>(const std::string&)>& read);

// The shader source with one "#define NAME" (or "#define NAME VALUE" for a
// define written NAME=VALUE) per define after its #version line.
Res<std::string> specialise_shader(const std::string& source, const std::vector<std::string>& defines);

// A mesh drawn with a material at the entity's Transform.
struct MeshDraw {
    Handle<Mesh> mesh;
    Handle<Material> material;
};

// An image drawn as a quad centred on the entity's Transform; the size is
// the image's size unless `custom_size` is given. Sprites draw after meshes,
// by ascending z, without depth test.
struct Sprite {
    ImageHandle image;
    std::optional<Vec2> custom_size;
};

}  // namespace qz::platform
