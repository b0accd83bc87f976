/*
 * Builds collision data as bytes: a mesh, a section of hero groups, and a block that joins the
 * two. The mesh is a tree of z, y and x tables whose last entries point at cell leaves. Each table
 * is reserved as zeros first and its entries are filled in once the child's position is known, so
 * a coordinate without cells keeps a zero entry. Zero cannot be mistaken for a child, because
 * position 0 holds the z table itself.
 */
#include <map>
#include <set>

#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats::testing {

// The masks keep the low bits of the two's complement value, so negatives fit and larger values
// wrap: (-1, 2, 3) packs to 0x300BFF.
uint32_t pack_collision_vertex(int32_t x16, int32_t y16, int32_t z64) {
    return (static_cast<uint32_t>(x16) & 0x3FF) | (static_cast<uint32_t>(y16) & 0x3FF) << 10 |
           (static_cast<uint32_t>(z64) & 0xFFF) << 20;
}

namespace {

// Returns the word for the x table: position in the upper 24 bits, length in 16-byte units in the
// low 8. A leaf at 32 with three vertices and nothing else takes 4 + 12 bytes, giving 0x2001. The
// length must stay within 255 units, or it would run into the position bits.
size_t write_leaf(ByteBuilder& mesh, const CollisionCellSpec& c) {
    mesh.align(16);
    const size_t at = mesh.size();
    mesh.add_u16(static_cast<uint16_t>(c.faces.size()));
    mesh.add_u8(static_cast<uint8_t>(c.vertices.size()));
    mesh.add_u8(static_cast<uint8_t>(c.quads.size()));
    for (uint32_t v : c.vertices) mesh.add_u32(v);
    for (const auto& f : c.faces) mesh.add_bytes(f);
    mesh.add_bytes(c.quads);
    mesh.align(16);
    return (at << 8) | ((mesh.size() - at) / 16);
}

// A level header with `count` zeroed entries of `width` bytes; returns its position.
size_t reserve_level(ByteBuilder& mesh, int16_t base, size_t count, size_t width) {
    // The z table stores positions divided by 4, which loses nothing only because of this
    // alignment.
    mesh.align(4);
    const size_t at = mesh.size();
    mesh.put_i16(at, base).put_u16(at + 2, static_cast<uint16_t>(count));
    mesh.resize(at + 4 + width * count);
    return at;
}

}  // namespace

std::vector<uint8_t> collision_mesh(std::span<const CollisionCellSpec> cells) {
    // z -> y -> x -> cell, sorted.
    std::map<int16_t, std::map<int16_t, std::map<int16_t, const CollisionCellSpec*>>> grid;
    // Of two cells with the same coordinates, the later one wins.
    for (const auto& c : cells) grid[c.z][c.y][c.x] = &c;
    ByteBuilder mesh;
    if (grid.empty()) {
        mesh.resize(4);
        return mesh.take();
    }
    const int16_t z0 = grid.begin()->first;
    // The table spans lowest to highest: cells at z 3 and 6 give base 3 and four entries, the
    // middle two left zero.
    const size_t z_level = reserve_level(mesh, z0, size_t(grid.rbegin()->first - z0 + 1), 2);
    for (const auto& [z, ys] : grid) {
        const int16_t y0 = ys.begin()->first;
        const size_t y_level = reserve_level(mesh, y0, size_t(ys.rbegin()->first - y0 + 1), 4);
        mesh.put_u16(z_level + 4 + 2 * size_t(z - z0), static_cast<uint16_t>(y_level / 4));
        for (const auto& [y, xs] : ys) {
            const int16_t x0 = xs.begin()->first;
            const size_t x_level = reserve_level(mesh, x0, size_t(xs.rbegin()->first - x0 + 1), 4);
            mesh.put_u32(y_level + 4 + 4 * size_t(y - y0), static_cast<uint32_t>(x_level));
            for (const auto& [x, cell] : xs)
                mesh.put_u32(x_level + 4 + 4 * size_t(x - x0), static_cast<uint32_t>(write_leaf(mesh, *cell)));
        }
    }
    return mesh.take();
}

std::vector<uint8_t> hero_collision_section(std::span<const HeroGroupSpec> groups) {
    ByteBuilder b(16 + 16 * groups.size());
    b.put_u32(0, static_cast<uint32_t>(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        // Only the start of a group's data is stored, so the triangles must follow the vertices
        // directly; their place comes from the vertex count.
        b.align(8);
        const size_t at = b.size();
        for (const auto& v : g.vertices)
            for (int16_t c : v) b.add_u16(static_cast<uint16_t>(c));
        for (const auto& t : g.triangles) b.add_bytes(t);
        const size_t h = 16 + 16 * i;
        b.put_bytes(h, g.kept)
            .put_u16(h + 8, static_cast<uint16_t>(g.triangles.size()))
            .put_u16(h + 10, static_cast<uint16_t>(g.vertices.size()))
            .put_u32(h + 12, static_cast<uint32_t>(at));
    }
    return b.take();
}

std::vector<uint8_t> collision_block(std::span<const uint8_t> mesh, std::optional<std::vector<uint8_t>> hero) {
    ByteBuilder b(16);
    // The mesh always starts right after the 16-byte header; the second word stays 0 when there is
    // no hero section.
    b.put_u32(0, 16).put_bytes(16, mesh);
    if (hero) {
        b.align(16);
        b.put_u32(4, static_cast<uint32_t>(b.add_bytes(*hero)));
    }
    return b.take();
}

}  // namespace qz::formats::testing
