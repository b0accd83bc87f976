// Meshes, storage buffers, materials and the two kinds of drawn entity
// (a mesh with a material, and a sprite).
//
// A material names a shader pair in the asset folder's "shaders" folder
// (NAME.vert.glsl and NAME.frag.glsl, GLSL 450). The renderer builds one
// program per pipeline key: the shader name, the material's #defines and the
// defines of the mesh's vertex layout (VERTEX_UVS, VERTEX_COLORS), inserted
// right after the #version line. The blend mode, depth test and write and
// culling are the pipeline's fixed state; the textures and storage buffers
// are what the material binds.
//
// What every shader can rely on:
//   layout(std140, binding = 0) uniform View { mat4 clip_from_world;
//       mat4 clip_from_view; mat4 view_from_world; mat4 world_from_view;
//       vec4 viewport; };                      // x, y, width, height (pixels)
//   vertex inputs: location 0 position (vec3), 1 uv (vec2), 2 colour (vec4)
// and the item's transform, in one of two ways:
//   layout(location = 0) uniform mat4 world_from_local;   // one draw per item
// or, for a program that declares the instance block, one instanced draw for
// each run of items sharing pipeline, material and mesh:
//   layout(std430, binding = 7) readonly buffer Instances {
//       mat4 instance_world_from_local[]; };
//   layout(location = 1) uniform uint first_instance;
//   ... instance_world_from_local[first_instance + uint(gl_InstanceID)]
// Textures are bound to the units, storage buffers to the binding points the
// material lists (binding 7 is the instance block's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/assets.hpp"
#include "platform/src/math.hpp"
#include "platform/src/render_target.hpp"

namespace qz::platform {

struct Mesh {
    enum class Topology : uint8_t { Triangles, TriangleStrip };
    Topology topology = Topology::Triangles;
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;      // empty, or one per position
    std::vector<Vec4> colours;  // empty, or one per position
    std::vector<uint32_t> indices;  // empty: the positions in order

    // The defines the vertex layout adds to the pipeline key.
    std::vector<std::string> layout_defines() const;
};
using Meshes = Assets<Mesh>;

// Bytes a shader reads (and may write) as a std430 storage block.
struct StorageBuffer {
    std::vector<uint8_t> bytes;
};
using StorageBuffers = Assets<StorageBuffer>;

enum class BlendMode : uint8_t {
    Opaque,    // no blending
    Alpha,     // source alpha over
    Additive,  // source × alpha added
};

struct Material {
    std::string shader;  // base name in assets/shaders
    std::vector<std::string> defines;
    std::vector<std::pair<uint32_t, ImageHandle>> textures;  // texture unit, image
    std::vector<std::pair<uint32_t, Handle<StorageBuffer>>> storage_buffers;  // binding, buffer
    BlendMode blend = BlendMode::Opaque;
    bool depth_test = true;
    bool depth_write = true;
    bool double_sided = true;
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
