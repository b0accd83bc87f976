// A level's static collision: the core block "collision", a sparse three-level
// grid of 4-unit cells (z, then y, then x) whose non-empty cells hold compact
// leaves of triangles and quads, and the optional triangle groups used only
// for the hero. Parsed into owned records; leaves come out sorted by their
// cell's (z, y, x) so a cell's leaf can be found by binary search.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

inline constexpr uint16_t kMaxCollisionLevelCount = 4096;
inline constexpr uint32_t kMaxHeroCollisionGroups = 100000;
// Bounds the parsed size of a mesh whose levels or leaves are shared by many
// cells (a console level holds a few megabytes of collision at most).
inline constexpr uint64_t kMaxCollisionParsedBytes = uint64_t{64} << 20;

struct CollisionYLevel {
    std::vector<uint32_t> entries;
    uint32_t offset = 0;  // in the mesh
    int16_t base = 0;
    uint16_t count = 0;
    int16_t z = 0;
};

struct CollisionXLevel {
    std::vector<uint32_t> entries;  // leaf mesh offset << 8 | leaf size in 16-byte units
    uint32_t offset = 0;
    int16_t base = 0;
    uint16_t count = 0;
    int16_t z = 0;
    int16_t y = 0;
};

// Vertex indices A, B, C and the surface byte; faces below the quad count are
// quads whose fourth index is their quad byte.
struct CollisionFace {
    uint8_t a = 0, b = 0, c = 0, surface = 0;
    friend bool operator==(const CollisionFace&, const CollisionFace&) = default;
};

using CollisionPoint = std::array<Ps2Float, 3>;

// What the level queries form from a face alone, in query units relative to
// the cell's centre (the packed offsets x, y times 64, z times 16, as console
// floats): AB = B - A, AC = C - A, the normal N = AC x AB and AC - AB, each
// with the 32-bit console sum and product in the queries' own order.
struct CollisionFaceFrame {
    Ps2Vec ab{}, ac{}, n{}, bc{};
    friend bool operator==(const CollisionFaceFrame&, const CollisionFaceFrame&) = default;
};

// The frame of triangle A, B, C.
CollisionFaceFrame collision_face_frame(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c);
// The offset of a packed vertex word from its cell's centre, in query units.
Ps2Vec collision_vertex_offset(uint32_t packed);

// The faces as the level queries walk them: the triangle pass over the first
// min(face count, low 8 bits of the header) faces as (a, b, c), then the quad
// pass over min(faces, quad count, header's quad count) as (a, c, quad byte).
inline size_t collision_walk_triangles(size_t faces, uint32_t header) {
    return faces < (header & 0xFFu) ? faces : (header & 0xFFu);
}
inline size_t collision_walk_quads(size_t faces, size_t quads, uint32_t header) {
    size_t n = header >> 24;
    if (faces < n) n = faces;
    if (quads < n) n = quads;
    return n;
}

// A level whose frames would pass this many keeps the rest of its leaves
// without them (the queries then form each frame as they test the face).
inline constexpr uint64_t kMaxCollisionFrames = uint64_t{1} << 20;

struct CollisionLeaf {
    std::vector<uint32_t> packed;
    std::vector<CollisionPoint> vertices;  // decoded against the cell's centre
    std::vector<CollisionFace> faces;
    std::vector<uint8_t> quads;
    // One frame per face in walk order, or none: the level's frame budget
    // was spent.
    std::vector<CollisionFaceFrame> frames;
    uint32_t x_entry = 0;
    uint32_t header = 0;  // face count | vertex count << 16 | quad count << 24
    int16_t x = 0, y = 0, z = 0;
};

// A group of the hero section: its bounding sphere (the kept bytes: x, y, z
// and radius as u16, 1/64 units), its vertices and its triangles (three
// vertex indices and the surface byte). The query tests at most
// `triangle_limit` of the triangles, the low byte of the count word.
struct HeroCollisionGroup {
    std::vector<std::array<int16_t, 4>> vertices;
    std::vector<std::array<uint8_t, 4>> triangles;
    std::array<uint8_t, 8> kept{};
    uint16_t triangle_count = 0;
    uint8_t triangle_limit = 0;
    uint16_t vertex_count = 0;
    uint32_t vertex_offset = 0;
};

struct LevelCollision {
    std::vector<uint16_t> z_entries;
    int16_t z_base = 0;
    uint16_t z_count = 0;
    std::vector<CollisionYLevel> y_levels;
    std::vector<CollisionXLevel> x_levels;
    std::vector<CollisionLeaf> leaves;
    std::vector<HeroCollisionGroup> hero_groups;
    uint32_t hero_group_count = 0;
    int32_t mesh_offset = 0;
    uint32_t hero_offset = 0;

    // Each leaf's cell as one word ordered as (z, y, x) are (see
    // collision_cell_key), in leaf order: the cell search reads these
    // instead of striding over the leaves. Filled by the reader; a level
    // built otherwise may leave it empty.
    std::vector<uint64_t> leaf_keys;
};

// Cell (x, y, z) as one word whose unsigned order is the order of the tuple
// (z, y, x): each coordinate offset by 2^15 into 16 bits.
constexpr uint64_t collision_cell_key(int16_t x, int16_t y, int16_t z) {
    const auto field = [](int16_t v) { return uint64_t{static_cast<uint16_t>(v)} ^ 0x8000u; };
    return field(z) << 32 | field(y) << 16 | field(x);
}

struct CollisionTriangle {
    std::array<CollisionPoint, 3> vertices;
    uint32_t leaf = 0;
    uint16_t face = 0;
    uint8_t surface = 0;
    uint8_t quad_part = 0;  // 0 triangle, 1 and 2 the halves of a quad
};
static_assert(sizeof(CollisionTriangle) == 44);

// The decoded position of a packed vertex word in cell (x, y, z).
CollisionPoint decode_collision_vertex(uint32_t packed, int16_t x, int16_t y, int16_t z);

FResult<LevelCollision> read_collision(const CoreHeader& header, Bytes core_data);
FResult<LevelCollision> read_collision_block(Bytes block);
FResult<void> read_hero_collision(Bytes hero_section, LevelCollision& target);
std::vector<CollisionTriangle> collision_triangles(const LevelCollision& collision);

}  // namespace qz::formats
