/*
 * Collects vertices and triangle indices for effect geometry, moves them into a platform mesh, and
 * compares them with a mesh already in the store. Quads pass through push_vertex corner by corner,
 * so the vertex lists grow in step and the indices can refer to the corners just added. A finished
 * buffer either becomes a new mesh or goes to refresh_mesh_if_changed, which reads the stored mesh
 * first and takes it for writing on a difference. A write moves the lists out, so the buffers must
 * not be used again after it.
 */
#include "qz-engine/src/fx_draw/mesh_buffers.hpp"

#include <algorithm>
#include <utility>

#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

using platform::Mesh;
using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

uint32_t MeshBuffers::vertex_count() const { return game::narrow<uint32_t>(positions.size()); }

namespace {

constexpr float kColourScale = 0.0078125f;  // 1/128: 0x80 is full intensity

// The shift picks the byte: 0 red, 8 green, 16 blue, 24 alpha. Shift 8 on 0x00004000 gives 0x40,
// and 64 / 128 = 0.5.
float mesh_colour_byte(uint32_t rgba, uint32_t shift) { return float((rgba >> shift) & 0xFFu) * kColourScale; }

// Element by element with float comparison; the lists' lengths first. The
// loops run to the end without branching so that they vectorise: a still
// mesh is compared whole every frame anyway (each comparison as 0 or 1).
unsigned mesh_eq(float a, float b) { return a == b ? 1u : 0u; }

bool same_vec3s(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    // Must come before the loop, which indexes b by a's length and would read past a shorter b.
    if (a.size() != b.size()) return false;
    unsigned same = 1;
    for (size_t i = 0; i < a.size(); ++i)
        same &= mesh_eq(a[i].x, b[i].x) & mesh_eq(a[i].y, b[i].y) & mesh_eq(a[i].z, b[i].z);
    return same != 0;
}
bool same_vec2s(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    if (a.size() != b.size()) return false;
    unsigned same = 1;
    for (size_t i = 0; i < a.size(); ++i) same &= mesh_eq(a[i].x, b[i].x) & mesh_eq(a[i].y, b[i].y);
    return same != 0;
}
bool same_vec4s(const std::vector<Vec4>& a, const std::vector<Vec4>& b) {
    if (a.size() != b.size()) return false;
    unsigned same = 1;
    for (size_t i = 0; i < a.size(); ++i)
        same &= mesh_eq(a[i].x, b[i].x) & mesh_eq(a[i].y, b[i].y) & mesh_eq(a[i].z, b[i].z) &
                mesh_eq(a[i].w, b[i].w);
    return same != 0;
}

}  // namespace

void push_vertex(MeshBuffers& buffers, const std::array<float, 3>& position, const std::array<float, 2>& uv,
                 uint32_t rgba) {
    (void)game::narrow<uint32_t>(buffers.positions.size() + 1);
    buffers.positions.push_back(Vec3{position[0], position[2], -position[1]});
    buffers.uvs.push_back(Vec2{uv[0], uv[1]});
    buffers.colours.push_back(Vec4{mesh_colour_byte(rgba, 0), mesh_colour_byte(rgba, 8), mesh_colour_byte(rgba, 16),
                                   mesh_colour_byte(rgba, 24)});
}

void push_quad(MeshBuffers& buffers, const std::array<std::array<float, 3>, 4>& positions,
               const std::array<std::array<float, 2>, 4>& uvs, const std::array<uint32_t, 4>& colours) {
    // One corner with alpha keeps the whole quad, since its colour still fades across the surface.
    if (std::all_of(colours.begin(), colours.end(), [](uint32_t c) { return (c >> 24) == 0; })) return;
    // Read before the corners go in: with 8 vertices present the indices become 8, 9, 10 and 9,
    // 10, 11.
    const uint32_t n = buffers.vertex_count();
    for (size_t k = 0; k < 4; ++k) push_vertex(buffers, positions[k], uvs[k], colours[k]);
    for (uint32_t d : {0u, 1u, 2u, 1u, 2u, 3u}) buffers.indices.push_back(n + d);
}

void write_mesh_data(MeshBuffers&& buffers, Mesh& mesh) {
    mesh.topology = Mesh::Topology::Triangles;
    mesh.positions = std::move(buffers.positions);
    mesh.uvs = std::move(buffers.uvs);
    mesh.colours = std::move(buffers.colours);
    mesh.indices = std::move(buffers.indices);
}

Mesh effect_mesh(MeshBuffers&& buffers) {
    Mesh mesh;
    write_mesh_data(std::move(buffers), mesh);
    return mesh;
}

bool mesh_holds(const Mesh& mesh, const MeshBuffers& buffers) {
    return same_vec3s(mesh.positions, buffers.positions) && same_vec2s(mesh.uvs, buffers.uvs) &&
           same_vec4s(mesh.colours, buffers.colours) && mesh.indices == buffers.indices;
}

bool refresh_mesh_if_changed(MeshBuffers&& buffers, platform::Meshes& meshes, platform::Handle<Mesh> handle) {
    const Mesh* now = meshes.get(handle);
    if (!now || mesh_holds(*now, buffers)) return false;
    // Marks the mesh modified, so it comes after the comparison. The lookup above has just found
    // the handle, which is why this result is dereferenced unchecked.
    write_mesh_data(std::move(buffers), *meshes.get_mut(handle));
    return true;
}

}  // namespace qz::engine
