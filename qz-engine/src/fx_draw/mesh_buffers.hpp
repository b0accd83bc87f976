// The vertex accumulator every effect mesh is built in, and the refresh that
// rewrites a mesh only when a frame's geometry differs from what it holds, so
// still effects cost a comparison and no upload.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/src/material.hpp"

namespace qz::engine {

// Positions in render axes, texture coordinates, colours (1.0 = the
// console's full intensity, 0x80) and a triangle list. The three vertex
// lists always have one entry per vertex: push_vertex is their only writer.
struct MeshBuffers {
    std::vector<platform::Vec3> positions;
    std::vector<platform::Vec2> uvs;
    std::vector<platform::Vec4> colours;
    std::vector<uint32_t> indices;

    // The number of vertices, as the next vertex's index.
    uint32_t vertex_count() const;
};

// One vertex: a console-axes point (z up) stored as (x, z, -y), the uv as
// given, and the colour word's bytes (R in the low byte) each times 1/128, so
// 0x80 gives 1.0 and 0xFF 1.9921875. A mesh past 2^32 vertices stops.
void push_vertex(MeshBuffers& buffers, const std::array<float, 3>& position, const std::array<float, 2>& uv,
                 uint32_t rgba);

// Four corners in strip order as two triangles n, n+1, n+2 and n+1, n+2, n+3
// (n the vertex count before the call); nothing when all four colour words
// have alpha (the top byte) 0.
void push_quad(MeshBuffers& buffers, const std::array<std::array<float, 3>, 4>& positions,
               const std::array<std::array<float, 2>, 4>& uvs, const std::array<uint32_t, 4>& colours);

// The mesh's positions, uvs, colours and indices replaced by the buffers'
// (a triangle list; its other attributes stay).
void write_mesh_data(MeshBuffers&& buffers, platform::Mesh& mesh);
// A new triangle-list mesh of the buffers. Effect meshes are never culled by
// their bounds: their entities carry NoFrustumCulling.
platform::Mesh effect_mesh(MeshBuffers&& buffers);

// Whether the mesh holds exactly the buffers' geometry: positions, then uvs,
// then colours, then indices, each list as long as the buffers' and equal
// element by element, floats compared as floats (0.0 equals -0.0, a NaN
// equals nothing).
bool mesh_holds(const platform::Mesh& mesh, const MeshBuffers& buffers);

// Consumes the buffers: nothing when the handle has no mesh in the store or
// the mesh already holds them (it is then not marked modified); otherwise
// the mesh is taken for writing (marked modified, so it is uploaded again)
// and rewritten. True when it was rewritten.
bool refresh_mesh_if_changed(MeshBuffers&& buffers, platform::Meshes& meshes, platform::Handle<platform::Mesh> mesh);

}  // namespace qz::engine
