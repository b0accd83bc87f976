#include "qz-formats/src/level/collision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using testing::ByteBuilder;
using testing::CollisionCellSpec;
using testing::pack_collision_vertex;

CollisionPoint point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z)};
}

// A triangle cell, a quad cell and one with both, spread so that the grid has gaps.
std::vector<CollisionCellSpec> three_cells() {
    return {
        {5, -2, 3, {0, pack_collision_vertex(16, 0, 0), pack_collision_vertex(0, 16, 64)}, {{0, 1, 2, 0x1F}}, {}},
        {-1, 0, -4,
         {pack_collision_vertex(-512, 0, 0), pack_collision_vertex(511, -512, 2047), pack_collision_vertex(0, 0, -2048),
          pack_collision_vertex(1, 1, 1)},
         {{0, 1, 2, 0xE5}},
         {3}},
        {7, -2, 3, {0, 1, 2, 3}, {{3, 2, 1, 4}, {0, 1, 2, 5}}, {0}},
    };
}

// The cell key orders as the tuple (z, y, x) does, across the signs and the
// ends of each coordinate's range.
TEST(Collision, CellKeysOrderAsTheirTuples) {
    const int16_t values[] = {INT16_MIN, -32767, -2, -1, 0, 1, 2, 32766, INT16_MAX};
    std::vector<std::array<int16_t, 3>> cells;
    for (const int16_t z : values)
        for (const int16_t y : values)
            for (const int16_t x : values) cells.push_back({x, y, z});
    for (const auto& a : cells)
        for (const auto& b : cells) {
            const uint64_t ka = collision_cell_key(a[0], a[1], a[2]), kb = collision_cell_key(b[0], b[1], b[2]);
            const auto ta = std::tuple(a[2], a[1], a[0]), tb = std::tuple(b[2], b[1], b[0]);
            ASSERT_EQ(ka < kb, ta < tb) << a[0] << " " << a[1] << " " << a[2] << " / " << b[0] << " " << b[1] << " "
                                        << b[2];
            ASSERT_EQ(ka == kb, ta == tb);
        }
    EXPECT_EQ(collision_cell_key(INT16_MIN, 0, -1), 0x7FFF'8000'0000u);
}

TEST(Collision, ParsesTheGridInReadingOrder) {
    const auto mesh = testing::collision_mesh(three_cells());
    auto r = read_collision_block(testing::collision_block(mesh));
    ASSERT_TRUE(r.ok()) << r.error().message();
    const LevelCollision& c = *r;
    EXPECT_EQ(c.mesh_offset, 16);
    EXPECT_EQ(c.hero_offset, 0u);
    EXPECT_EQ(c.z_base, -4);
    EXPECT_EQ(c.z_count, 8);  // z from -4 to 3, with gaps
    EXPECT_EQ(std::count(c.z_entries.begin(), c.z_entries.end(), 0), 6);

    // Leaves sorted by (z, y, x); levels appended when they are finished.
    ASSERT_EQ(c.leaves.size(), 3u);
    const std::array<std::array<int16_t, 3>, 3> cells = {{{-4, 0, -1}, {3, -2, 5}, {3, -2, 7}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((std::array<int16_t, 3>{c.leaves[i].z, c.leaves[i].y, c.leaves[i].x}), cells[i]) << i;
    }
    // Each leaf's cell key, in leaf order.
    EXPECT_EQ(c.leaf_keys, (std::vector<uint64_t>{0x7FFC'8000'7FFFu, 0x8003'7FFE'8005u, 0x8003'7FFE'8007u}));
    ASSERT_EQ(c.x_levels.size(), 2u);
    EXPECT_EQ(c.x_levels[1].base, 5);
    EXPECT_EQ(c.x_levels[1].count, 3);
    EXPECT_EQ(c.x_levels[1].entries[1], 0u);
    EXPECT_EQ(c.x_levels[1].z, 3);
    EXPECT_EQ(c.x_levels[1].y, -2);
    ASSERT_EQ(c.y_levels.size(), 2u);
    EXPECT_EQ(c.y_levels[0].z, -4);
    EXPECT_EQ(c.y_levels[1].base, -2);

    // A triangle leaf: F = 1, V = 3, Q = 0 is 20 bytes, two 16-byte units.
    const CollisionLeaf& tri = c.leaves[1];
    EXPECT_EQ(tri.x_entry & 0xFF, 2u);
    EXPECT_EQ(tri.header, 1u | 3u << 16);
    EXPECT_EQ(tri.faces, (std::vector<CollisionFace>{{0, 1, 2, 0x1F}}));
    // Cell (5, -2, 3) has its centre at (22, -6, 14).
    EXPECT_EQ(tri.vertices, (std::vector<CollisionPoint>{point(22, -6, 14), point(23, -6, 14), point(22, -5, 15)}));

    const CollisionLeaf& quad = c.leaves[0];
    EXPECT_EQ(quad.header, 1u | 4u << 16 | 1u << 24);
    EXPECT_EQ(quad.quads, (std::vector<uint8_t>{3}));
    // Cell (-1, 0, -4): centre (-2, 2, -14); the extreme steps reach 32 units.
    EXPECT_EQ(quad.vertices[0], point(-34, 2, -14));
    EXPECT_EQ(quad.vertices[1], point(-2 + 511.0f / 16, -30, -14 + 2047.0f / 64));
    EXPECT_EQ(quad.vertices[2], point(-2, 2, -46));
    // Steps of one on every axis: each field ends where the next begins.
    EXPECT_EQ(quad.vertices[3], point(-2 + 1.0f / 16, 2 + 1.0f / 16, -14 + 1.0f / 64));
}

// A y level with a gap between its rows, and an x level with one between its
// cells: the empty entries hold no level and no leaf.
TEST(Collision, GapsInTheLevelsAreSkipped) {
    const std::vector<CollisionCellSpec> cells{
        {0, 0, 0, {0, 1, 2}, {{0, 1, 2, 0}}, {}},
        {3, 0, 0, {0, 1, 2}, {{0, 1, 2, 1}}, {}},
        {0, 3, 0, {0, 1, 2}, {{0, 1, 2, 2}}, {}},
    };
    auto c = read_collision_block(testing::collision_block(testing::collision_mesh(cells)));
    ASSERT_TRUE(c.ok()) << c.error().message();
    ASSERT_EQ(c->y_levels.size(), 1u);
    EXPECT_EQ(c->y_levels[0].entries[1], 0u);
    ASSERT_EQ(c->x_levels.size(), 2u);
    ASSERT_EQ(c->leaves.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(c->leaves[i].faces[0].surface, i < 2 ? i : 2u) << i;
}

TEST(Collision, TrianglesSplitQuadsAlongTheirDiagonal) {
    const auto mesh = testing::collision_mesh(three_cells());
    auto c = read_collision_block(testing::collision_block(mesh));
    ASSERT_TRUE(c.ok());
    const auto tris = collision_triangles(*c);
    ASSERT_EQ(tris.size(), 2u + 1u + 3u);
    const auto& v = c->leaves[0].vertices;
    EXPECT_EQ(tris[0].vertices, (std::array<CollisionPoint, 3>{v[0], v[1], v[2]}));
    EXPECT_EQ(tris[0].quad_part, 1);
    EXPECT_EQ(tris[1].vertices, (std::array<CollisionPoint, 3>{v[0], v[2], v[3]}));
    EXPECT_EQ(tris[1].quad_part, 2);
    EXPECT_EQ(tris[1].surface, 0xE5);
    EXPECT_EQ(tris[2].leaf, 1u);
    EXPECT_EQ(tris[2].quad_part, 0);
    // The mixed leaf: face 0 a quad with D = 0, face 1 a triangle.
    EXPECT_EQ(tris[4].vertices[2], c->leaves[2].vertices[0]);
    EXPECT_EQ(tris[5].face, 1);
    EXPECT_EQ(tris[5].quad_part, 0);
    EXPECT_EQ(tris[5].surface, 5);
}

TEST(Collision, FromTheCore) {
    testing::CoreWriter w;
    const auto mesh = testing::collision_mesh(three_cells());
    w.set_block(testing::CoreBlockField::Collision, testing::collision_block(mesh));
    auto header = read_core_header(w.index(), w.data().size());
    ASSERT_TRUE(header.ok());
    auto r = read_collision(*header, w.data());
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->leaves.size(), 3u);
    EXPECT_EQ(read_collision(CoreHeader{}, {}).error(), FormatError::msg("level has no collision block"));
}

using test::cut;

// A block whose mesh is `mesh`, after the header at `m`.
std::vector<uint8_t> block_at(int32_t m, uint32_t h, std::span<const uint8_t> mesh, size_t total = 0) {
    ByteBuilder b(8);
    b.put_i32(0, m).put_u32(4, h);
    if (m > 0) b.put_bytes(static_cast<size_t>(m), mesh);
    if (total) b.resize(total);
    return b.take();
}

TEST(Collision, BlockFailures) {
    const std::vector<uint8_t> none;
    const auto good = testing::collision_mesh(three_cells());
    auto z_count = [](uint16_t n) {
        ByteBuilder m;
        m.put_u16(2, n).resize(4 + 2 * size_t{n});
        return m.take();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        std::optional<FormatError> expected;
    };
    const Case cases[] = {
        {"7 bytes", std::vector<uint8_t>(7), FormatError::range("collision header", 0, 8, 7)},
        {"empty mesh", block_at(8, 0, none), FormatError::range("collision z", 0, 4, 0)},
        {"no mesh pointer", block_at(0, 0, none, 64), FormatError::msg("collision: no mesh pointer")},
        {"negative mesh pointer", block_at(-16, 0, none, 64), FormatError::msg("collision: no mesh pointer")},
        {"hero at the mesh", block_at(16, 16, good), FormatError::range("collision z", 0, 4, 0)},
        {"hero before the mesh", block_at(16, 15, good), FormatError::msg("collision: hero section before the mesh")},
        {"hero offset negative as a signed word", block_at(16, 0x80000000u, good),
         FormatError::msg("collision: hero section before the mesh")},
        {"mesh past the block", block_at(16, 0, none, 12), FormatError::range("collision mesh", 16, 0, 12)},
        {"hero past the block", block_at(16, 4000, good), FormatError::range("collision mesh", 16, 3984, 16 + good.size())},
        {"4096 z cells", block_at(16, 0, z_count(4096)), std::nullopt},
        {"4097 z cells", block_at(16, 0, z_count(4097)),
         FormatError::msg("collision: implausible collision z count 4097")},
        {"z entries cut", block_at(16, 0, cut(z_count(8), 19)), FormatError::range("collision z", 4, 16, 19)},
    };
    for (const auto& c : cases) testing::expect_outcome(read_collision_block(c.block), c.expected, c.what);
}

TEST(Collision, LevelAndLeafFailures) {
    struct Case {
        const char* what;
        std::function<void(std::vector<CollisionCellSpec>&)> cells;
        std::function<void(ByteBuilder&, const LevelCollision&)> damage;  // on the good mesh
        std::optional<FormatError> expected;
    };
    auto leaf_at = [](const LevelCollision& c, size_t i) { return size_t{c.leaves[i].x_entry >> 8}; };
    const Case cases[] = {
        {"every face a quad", [](auto& cells) { cells[2].quads = {0, 1}; }, nullptr, std::nullopt},
        {"more quads than faces", [](auto& cells) { cells[2].quads = {0, 1, 2}; }, nullptr,
         FormatError::msg("collision: quad count exceeds face count")},
        {"face index out of range", [](auto& cells) { cells[0].faces[0][2] = 3; }, nullptr,
         FormatError::msg("collision: face index out of range")},
        {"first index at the vertex count", [](auto& cells) { cells[0].faces[0][0] = 3; }, nullptr,
         FormatError::msg("collision: face index out of range")},
        {"second index at the vertex count", [](auto& cells) { cells[0].faces[0][1] = 3; }, nullptr,
         FormatError::msg("collision: face index out of range")},
        {"quad index out of range", [](auto& cells) { cells[1].quads[0] = 4; }, nullptr,
         FormatError::msg("collision: face index out of range")},
        {"size byte", nullptr,
         [](ByteBuilder& m, const LevelCollision& c) {
             const size_t x = c.x_levels[0].offset;
             m.put_u32(x + 4, m.bytes()[x + 4] + 1);  // the first x entry claims one unit more
         },
         FormatError::msg("collision: leaf size byte does not match its contents")},
        {"leaf past the mesh", nullptr,
         [&](ByteBuilder& m, const LevelCollision& c) { m.resize(leaf_at(c, 2) + 16); },
         FormatError::range("collision leaf", 0, 32, 0)},
        {"leaf header past the mesh", nullptr,
         [](ByteBuilder& m, const LevelCollision& c) {
             const size_t x = c.x_levels[0].offset;
             m.put_u32(x + 4, 0xFFFF0002u);
         },
         FormatError::range("collision leaf header", 0xFFFF00, 4, 0)},
        {"y level past the mesh", nullptr,
         [](ByteBuilder& m, const LevelCollision&) { m.put_u16(4 + 2 * 7, 0x4000); },
         FormatError::range("collision y", 0x10000, 4, 0)},
        {"implausible x count", nullptr,
         [](ByteBuilder& m, const LevelCollision& c) { m.put_u16(c.x_levels[0].offset + 2, 5000); },
         FormatError::msg("collision: implausible collision x count 5000")},
    };
    for (const auto& c : cases) {
        auto cells = three_cells();
        if (c.cells) c.cells(cells);
        ByteBuilder mesh;
        mesh.put_bytes(0, testing::collision_mesh(cells));
        std::optional<FormatError> expected = c.expected;
        if (c.damage) {
            auto good = read_collision_block(testing::collision_block(mesh.bytes()));
            ASSERT_TRUE(good.ok());
            c.damage(mesh, *good);
            // Ranges are checked against the mesh; fill in the damaged mesh's figures.
            if (expected && expected->is_range()) {
                expected->available = mesh.size();
                if (std::string_view(expected->label) == "collision leaf") expected->offset = leaf_at(*good, 2);
            }
        }
        testing::expect_outcome(read_collision_block(testing::collision_block(mesh.bytes())), expected, c.what);
    }
}

TEST(Collision, SharedLevelsCannotMultiplyASmallFile) {
    // One big leaf under every entry of one x level, under every entry of one y level.
    CollisionCellSpec big{0, 0, 0, {0}, std::vector<std::array<uint8_t, 4>>(1000), {}};
    const auto leaf_mesh = testing::collision_mesh(std::vector{big});
    auto c = read_collision_block(testing::collision_block(leaf_mesh));
    ASSERT_TRUE(c.ok()) << c.error().message();
    const uint32_t leaf = c->leaves[0].x_entry;
    ByteBuilder mesh;
    mesh.put_bytes(0, leaf_mesh);
    const size_t x = mesh.size();
    mesh.put_u16(x + 2, 4096);
    for (size_t i = 0; i < 4096; ++i) mesh.put_u32(x + 4 + 4 * i, leaf);
    const size_t y = mesh.size();
    mesh.put_u16(y + 2, 4096);
    for (size_t i = 0; i < 4096; ++i) mesh.put_u32(y + 4 + 4 * i, static_cast<uint32_t>(x));
    mesh.put_u16(2, 1).put_u16(4, static_cast<uint16_t>(y / 4));
    EXPECT_EQ(read_collision_block(testing::collision_block(mesh.bytes())).error(),
              FormatError::msg("collision: implausible mesh size"));
}

// The level queries' frame of each face they walk, kept from the load: the
// quad leaf of three_cells walks its triangle (0, 1, 2), then its quad as
// (0, 2, 3). The extreme steps give products of 31 bits and more, each
// exact here, so the host's floats state them.
TEST(Collision, FaceFramesInWalkOrder) {
    auto c = read_collision_block(testing::collision_block(testing::collision_mesh(three_cells())));
    ASSERT_TRUE(c.ok());
    const auto v = [](float x, float y, float z) {
        return Ps2Vec{Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
    };
    EXPECT_EQ(collision_vertex_offset(pack_collision_vertex(-512, 511, -2048)), v(-32768, 32704, -32768));
    EXPECT_EQ(collision_vertex_offset(pack_collision_vertex(1, -1, 2047)), v(64, -64, 32752));
    const CollisionLeaf& quad = c->leaves[0];
    ASSERT_EQ(quad.frames.size(), 2u);
    EXPECT_EQ(quad.frames[0], (CollisionFaceFrame{v(65472, -32768, 32752), v(32768, 0, -32768),
                                                  v(-1073741824, -3218604032.0f, -1073741824),
                                                  v(-32704, 32768, -65520)}));
    EXPECT_EQ(quad.frames[1], (CollisionFaceFrame{v(32768, 0, -32768), v(32832, 64, 16),
                                                  v(-2097152, 1076363264, -2097152), v(64, 64, 32784)}));
    // The mixed leaf: header face count 2 and quad count 1, so face 0 is
    // walked twice, as (3, 2, 1) and as the quad (3, 1, 0).
    const CollisionLeaf& mixed = c->leaves[2];
    ASSERT_EQ(mixed.frames.size(), 3u);
    const auto at = [&](int i) { return collision_vertex_offset(mixed.packed[i]); };
    EXPECT_EQ(mixed.frames[0], collision_face_frame(at(3), at(2), at(1)));
    EXPECT_EQ(mixed.frames[1], collision_face_frame(at(0), at(1), at(2)));
    EXPECT_EQ(mixed.frames[2], collision_face_frame(at(3), at(1), at(0)));
    // The products truncate: 5 x 8388607 = 41943035 keeps 41943032 (rounding
    // would give 41943036).
    EXPECT_EQ(collision_face_frame(v(0, 0, 0), v(1, 8388607, 0), v(5, 0, 1)).n, v(-8388607, 1, 41943032));
}

// The frames are bounded per level: leaves parsed once the budget is spent
// keep none (the queries then form each frame themselves), and a leaf that
// would pass it keeps none either, even when a later, smaller one fits.
TEST(Collision, FaceFramesStopAtTheLevelsBudget) {
    // Shared leaves: 255 faces and 255 quads walk 510 frames each.
    const auto leaf_of = [](int16_t x, size_t faces, size_t quads) {
        return CollisionCellSpec{x, 0, 0, {0}, std::vector<std::array<uint8_t, 4>>(faces), std::vector<uint8_t>(quads)};
    };
    const std::vector<CollisionCellSpec> kinds{leaf_of(0, 255, 255), leaf_of(1, kMaxCollisionFrames % 510, 0),
                                               leaf_of(2, 1, 0)};
    const auto base = read_collision_block(testing::collision_block(testing::collision_mesh(kinds)));
    ASSERT_TRUE(base.ok()) << base.error().message();
    ASSERT_EQ(base->leaves.size(), 3u);
    const auto leaf_mesh = testing::collision_mesh(kinds);
    // One x level: the full budget in big leaves and the remainder, then
    // one more face, one more big leaf, and the small one again.
    const size_t big = kMaxCollisionFrames / 510;
    std::vector<uint32_t> entries(big, base->leaves[0].x_entry);
    entries.push_back(base->leaves[1].x_entry);
    entries.push_back(base->leaves[2].x_entry);
    entries.push_back(base->leaves[0].x_entry);
    ByteBuilder mesh;
    mesh.put_bytes(0, leaf_mesh);
    const size_t x = mesh.size();
    mesh.put_u16(x + 2, static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) mesh.put_u32(x + 4 + 4 * i, entries[i]);
    const size_t y = mesh.size();
    mesh.put_u16(y + 2, 1).put_u32(y + 4, static_cast<uint32_t>(x));
    mesh.put_u16(2, 1).put_u16(4, static_cast<uint16_t>(y / 4));
    auto c = read_collision_block(testing::collision_block(mesh.bytes()));
    ASSERT_TRUE(c.ok()) << c.error().message();
    ASSERT_EQ(c->leaves.size(), entries.size());
    uint64_t kept = 0;
    for (const CollisionLeaf& leaf : c->leaves) kept += leaf.frames.size();
    EXPECT_EQ(kept, kMaxCollisionFrames);
    EXPECT_EQ(c->leaves[big - 1].frames.size(), 510u);
    EXPECT_EQ(c->leaves[big].frames.size(), kMaxCollisionFrames % 510);
    EXPECT_TRUE(c->leaves[big + 1].frames.empty());
    EXPECT_TRUE(c->leaves[big + 2].frames.empty());
}

// Two triangles with the surface bytes disc data carries: surface id 10 with
// sound class 1, and the "none" id 31 with the top bit.
testing::HeroGroupSpec hero_group(uint8_t tag) {
    return {{tag, 1, 2, 3, 4, 5, 6, 7}, {{1, -2, 3, 0}, {4, 5, -6, 0}, {7, 8, 9, 0}}, {{0, 1, 2, 0x2A}, {2, 1, 0, 0x9F}}};
}

TEST(HeroCollision, Groups) {
    const auto mesh = testing::collision_mesh(three_cells());
    const std::vector<testing::HeroGroupSpec> groups = {hero_group(1), hero_group(2)};
    auto r = read_collision_block(testing::collision_block(mesh, testing::hero_collision_section(groups)));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_GT(r->hero_offset, 16u);
    EXPECT_EQ(r->hero_group_count, 2u);
    ASSERT_EQ(r->hero_groups.size(), 2u);
    const auto& g = r->hero_groups[1];
    EXPECT_EQ(g.kept[0], 2);
    EXPECT_EQ(g.vertex_count, 3);
    EXPECT_EQ(g.triangle_count, 2);
    EXPECT_EQ(g.triangle_limit, 2);
    EXPECT_EQ(g.vertices, groups[1].vertices);
    EXPECT_EQ(g.triangles, groups[1].triangles) << "the surface bytes are kept as read";

    LevelCollision empty;
    ASSERT_TRUE(read_hero_collision(testing::hero_collision_section({}), empty).ok());
    EXPECT_EQ(empty.hero_group_count, 0u);
    EXPECT_TRUE(empty.hero_groups.empty());
}

// The limit byte is the low byte of the count word: a group of 258
// triangles is read whole and limited to 2.
TEST(HeroCollision, TheLimitByteIsTheCountWordsLowByte) {
    testing::HeroGroupSpec big = hero_group(1);
    big.triangles.resize(258, {0, 1, 2, 0x2A});
    const std::vector<testing::HeroGroupSpec> groups = {big};
    LevelCollision target;
    ASSERT_TRUE(read_hero_collision(testing::hero_collision_section(groups), target).ok());
    ASSERT_EQ(target.hero_groups.size(), 1u);
    EXPECT_EQ(target.hero_groups[0].triangle_count, 258);
    EXPECT_EQ(target.hero_groups[0].triangles.size(), 258u);
    EXPECT_EQ(target.hero_groups[0].triangle_limit, 2);
}

TEST(HeroCollision, Failures) {
    const std::vector<testing::HeroGroupSpec> one = {hero_group(1)};
    const auto good = testing::hero_collision_section(one);
    const size_t verts = 32;  // the writer puts the first group's vertices right after the headers
    struct Case {
        const char* what;
        std::function<void(ByteBuilder&)> damage;
        FormatError expected;
    };
    const Case cases[] = {
        {"3 bytes", [](ByteBuilder& b) { b.resize(3); }, FormatError::range("u32", 0, 4, 3)},
        {"implausible", [](ByteBuilder& b) { b.put_u32(0, 100001); },
         FormatError::msg("collision: implausible hero group count")},
        {"headers cut", [](ByteBuilder& b) { b.put_u32(0, 1000); }, FormatError::range("hero group headers", 16, 16000, 64)},
        {"vertices cut", [](ByteBuilder& b) { b.put_u16(16 + 10, 5); }, FormatError::range("hero vertices", verts, 40, 64)},
        {"triangles cut", [](ByteBuilder& b) { b.put_u16(16 + 8, 3); },
         FormatError::range("hero triangles", verts + 24, 12, 64)},
        {"vertex variant", [](ByteBuilder& b) { b.put_u16(verts + 8 + 6, 1); },
         FormatError::msg("collision: unknown hero vertex variant")},
        {"index out of range", [](ByteBuilder& b) { b.put_u8(verts + 24 + 4 + 2, 3); },
         FormatError::msg("collision: hero index out of range")},
        {"first index out of range", [](ByteBuilder& b) { b.put_u8(verts + 24, 3); },
         FormatError::msg("collision: hero index out of range")},
    };
    for (const auto& c : cases) {
        ByteBuilder b;
        b.put_bytes(0, good);
        c.damage(b);
        LevelCollision target;
        auto r = read_hero_collision(b.bytes(), target);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what << ": " << r.error().message();
        EXPECT_TRUE(target.hero_groups.empty()) << c.what;
    }
}

}  // namespace
}  // namespace qz::formats
