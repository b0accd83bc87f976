// What the segment, sphere and capsule queries share of the level walk: the
// leaf of a cell, its packed vertices decoded against a box in the cell, and
// its faces in the order and with the filters every level query uses.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/src/checked.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"

namespace qz::game {

using formats::CollisionLeaf;
using formats::CollisionFaceFrame;
using formats::LevelCollision;

// Outcode bits: x below / above the box, y below / above, z below / above.
namespace outcode {
inline constexpr uint32_t kXBelow = 1u << 0, kXAbove = 1u << 1;
inline constexpr uint32_t kYBelow = 1u << 8, kYAbove = 1u << 9;
inline constexpr uint32_t kZBelow = 1u << 16, kZAbove = 1u << 17;
}  // namespace outcode

// A vertex relative to its cell's centre (query units) and its outcode
// against the box of the query in that cell.
struct DecodedVertex {
    Ps2Vec p{};
    uint32_t outcode = 0;
    friend bool operator==(const DecodedVertex&, const DecodedVertex&) = default;
};

using CellBox = std::array<int16_t, 3>;

// The packed vertex words decoded (x, y: signed 10 bits times 64; z: signed
// 12 bits times 16), each outcode bit the sign of the 16-bit wrapped
// difference vertex - minimum or maximum - vertex.
std::vector<DecodedVertex> collision_leaf_vertices(std::span<const uint32_t> words, const CellBox& box_min,
                                                   const CellBox& box_max);
// The same into a buffer that is cleared first.
void collision_leaf_vertices_into(std::span<const uint32_t> words, const CellBox& box_min, const CellBox& box_max,
                                  std::vector<DecodedVertex>& out);

// The leaf of cell (x, y, z), each coordinate taken as i16; null when the
// cell holds none.
const CollisionLeaf* collision_find_leaf(const LevelCollision& world, int32_t x, int32_t y, int32_t z);

// The number of vertices the leaf's header gives.
constexpr uint32_t leaf_vertex_count(const CollisionLeaf& leaf) { return (leaf.header >> 16) & 0xFFu; }

// Whether the face filters reject a triangle: its three outcodes share a
// bit, or flag 0x80 with surface bit 7, or flag 0x20 with the surface id
// equal to flag bits 8-12.
constexpr bool collision_face_rejected(uint32_t oa, uint32_t ob, uint32_t oc, uint8_t surface, uint32_t flags) {
    if ((oa & ob & oc) != 0) return true;
    if ((flags & query_flags::kSkipMarked) != 0 && (surface & 0x80u) != 0) return true;
    if ((flags & query_flags::kSkipSurfaceId) != 0 && ((surface ^ (flags >> 8)) & 0x1Fu) == 0) return true;
    return false;
}

// Calls visit(k, A, B, C, surface byte) for every face of the leaf that
// passes the filters, in order, k counting every face of the walk (the leaf's
// frame index): the triangle pass over the first min(face count, low 8 bits
// of the header's face count) faces as (i0, i1, i2), then the quad pass as
// (i0, i2, quad byte) over min(faces, quad count, quad bytes). A vertex index
// past the decoded vertices stops the program.
template <class Visit>
void collision_walk_leaf_faces_indexed(const CollisionLeaf& leaf, std::span<const DecodedVertex> verts,
                                       uint32_t flags, Visit&& visit) {
    const auto vertex = [&](uint32_t i) -> const DecodedVertex& { return qz::at(verts, i); };
    const size_t triangles = formats::collision_walk_triangles(leaf.faces.size(), leaf.header);
    for (size_t f = 0; f < triangles; ++f) {
        const auto& face = leaf.faces[f];
        const DecodedVertex& a = vertex(face.a);
        const DecodedVertex& b = vertex(face.b);
        const DecodedVertex& c = vertex(face.c);
        if (collision_face_rejected(a.outcode, b.outcode, c.outcode, face.surface, flags)) continue;
        visit(f, a.p, b.p, c.p, face.surface);
    }
    const size_t quads = formats::collision_walk_quads(leaf.faces.size(), leaf.quads.size(), leaf.header);
    for (size_t q = 0; q < quads; ++q) {
        const auto& face = leaf.faces[q];
        const DecodedVertex& a = vertex(face.a);
        const DecodedVertex& b = vertex(face.c);
        const DecodedVertex& c = vertex(leaf.quads[q]);
        if (collision_face_rejected(a.outcode, b.outcode, c.outcode, face.surface, flags)) continue;
        visit(triangles + q, a.p, b.p, c.p, face.surface);
    }
}

// The same walk as visit(A, B, C, surface byte).
template <class Visit>
void collision_walk_leaf_faces(const CollisionLeaf& leaf, std::span<const DecodedVertex> verts, uint32_t flags,
                               Visit&& visit) {
    collision_walk_leaf_faces_indexed(leaf, verts, flags,
                                      [&](size_t, const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c,
                                          uint8_t surface) { visit(a, b, c, surface); });
}

}  // namespace qz::game
