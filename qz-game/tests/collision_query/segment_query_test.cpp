#include "qz-game/src/collision_query/segment_query.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using test::f32;
using test::LevelBuilder;
using test::vec;

constexpr Ps2Float kOneF{0x3F800000u};

Ps2Vec scaled(float x, float y, float z) { return scale_to_query_units(vec(x, y, z)); }

TEST(CollisionScaling, TimesAThousandAndTwentyFourOnTheExponent) {
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {
        {0x3F800000u, 0x44800000u},  // 1.0 -> 1024.0
        {0x80000000u, 0x80000000u},  // -0 stays
        {0x007FFFFFu, 0x00000000u},  // a zero exponent keeps only its sign
        {0x807FFFFFu, 0x80000000u},
        {0x7A800000u, 0x7F800000u},  // exponent 245 -> 255, an ordinary value
        {0x7B000000u, 0x7FFFFFFFu},  // exponent 246 saturates
        {0xFB000001u, 0xFFFFFFFFu},
        {0x7FFFFFFFu, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(scale_to_query_units(Ps2Float{c.in}).bits, c.out) << std::hex << c.in;
}

// The world box test reads only the signs of the console differences
// lo - 0 and hi - 1024 on each axis; the query forms them from the raw
// words. Every pair of the words that sit at those signs' edges (both
// zeros, stray fractions under a zero exponent, the neighbours of 1024 and
// of its negative, exponent 255), on each axis, against the differences
// themselves; then drawn words.
TEST(CollisionSegmentInWorld, SignsOfTheConsoleDifferencesOnEveryAxis) {
    const auto model_axis = [](Ps2Float a, Ps2Float b) {
        const bool b_first = formats::ps2_order_value(b) < formats::ps2_order_value(a);
        const Ps2Float lo = b_first ? b : a, hi = b_first ? a : b;
        return (formats::ps2_sub(lo, Ps2Float{0}).bits >> 31) == 0 &&
               (formats::ps2_sub(hi, Ps2Float{0x44800000u}).bits >> 31) != 0;
    };
    std::vector<uint32_t> words{0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x80800000u,
                                0x3F800000u, 0xBF800000u, 0x447FFFFFu, 0x44800000u, 0x44800001u, 0xC47FFFFFu,
                                0xC4800000u, 0xC4800001u, 0x45000000u, 0x7F800000u, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                0x3A800000u, 0x43800000u};
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Mostly words near the box: exponents 110 to 140.
        const uint32_t e = 110 + static_cast<uint32_t>(x >> 40) % 31;
        words.push_back(static_cast<uint32_t>(x >> 63) << 31 | e << 23 | (static_cast<uint32_t>(x) & 0x7FFFFFu));
    }
    const Ps2Float inside = f32(512);
    int in_count = 0;
    for (const uint32_t wa : words)
        for (const uint32_t wb : words)
            for (int axis = 0; axis < 3; ++axis) {
                Ps2Vec a{inside, inside, inside, {}}, b = a;
                a[axis] = Ps2Float{wa};
                b[axis] = Ps2Float{wb};
                const bool want = model_axis(Ps2Float{wa}, Ps2Float{wb});
                in_count += want;
                ASSERT_EQ(collision_segment_in_world(a, b), want)
                    << std::hex << wa << " " << wb << " axis " << axis;
            }
    EXPECT_GT(in_count, 1000);
}

TEST(CollisionSegmentCells, WalkTableOfCrossings) {
    struct Case {
        const char* what;
        Ps2Vec a, b;
        std::optional<std::vector<CollisionCellCrossing>> cells;
    };
    const Case cases[] = {
        {"inside one cell", vec(1, 1, 1), vec(2, 3, 1.5f), std::vector<CollisionCellCrossing>{{{}, 0, 0, 0}}},
        {"ends truncating to one integer point", vec(1, 1, 1), vec(1.0004f, 1, 1), std::nullopt},
        {"the same in a cell whose three coordinates differ", vec(5, 9, 13), vec(5.0004f, 9, 13), std::nullopt},
        {"x and y crossed at one fraction: x first", vec(1, 1, 1), vec(5, 5, 1),
         std::vector<CollisionCellCrossing>{{{}, 0, 0, 0}, {f32(0.75f), 1, 0, 0}, {f32(0.75f), 1, 1, 0}}},
        {"x and z crossed at one fraction: x first", vec(1, 1, 1), vec(5, 1, 5),
         std::vector<CollisionCellCrossing>{{{}, 0, 0, 0}, {f32(0.75f), 1, 0, 0}, {f32(0.75f), 1, 0, 1}}},
        {"y and z crossed at one fraction: y first", vec(1, 1, 1), vec(1, 5, 5),
         std::vector<CollisionCellCrossing>{{{}, 0, 0, 0}, {f32(0.75f), 0, 1, 0}, {f32(0.75f), 0, 1, 1}}},
        {"moving down crosses the lower edge of the cell left", vec(9, 1, 1), vec(1, 1, 1),
         std::vector<CollisionCellCrossing>{{{}, 2, 0, 0}, {f32(0.125f), 1, 0, 0}, {f32(0.625f), 0, 0, 0}}},
        {"an end on a boundary gives the fraction 1.0", vec(2, 1, 1), vec(4, 1, 1),
         std::vector<CollisionCellCrossing>{{{}, 0, 0, 0}, {kOneF, 1, 0, 0}}},
        {"z crossed first", vec(1, 1, 3.5f), vec(1.5f, 1.5f, 4.5f),
         std::vector<CollisionCellCrossing>{{{}, 0, 0, 0}, {f32(0.5f), 0, 0, 1}}},
        {"a floor probe walks z alone, down four boundaries", vec(1, 1, 17), vec(1, 1, 1),
         std::vector<CollisionCellCrossing>{{{}, 0, 0, 4},
                                            {f32(0.0625f), 0, 0, 3},
                                            {f32(0.3125f), 0, 0, 2},
                                            {f32(0.5625f), 0, 0, 1},
                                            {f32(0.8125f), 0, 0, 0}}},
        {"y alone, up two boundaries", vec(1, 1, 1), vec(1.5f, 9, 1.5f),
         std::vector<CollisionCellCrossing>{{{}, 0, 0, 0}, {f32(0.375f), 0, 1, 0}, {f32(0.875f), 0, 2, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collision_segment_cells(scale_to_query_units(c.a), scale_to_query_units(c.b)), c.cells) << c.what;
    }
}

TEST(CollisionSegmentTriangle, EdgeTestsAndSides) {
    // The segment falls straight down through the point (px, py) of a
    // triangle lying in z = 0.
    struct Case {
        const char* what;
        uint32_t flags;
        std::array<float, 6> abc;  // A.x, A.y, B.x, B.y, C.x, C.y
        float px, py;
        bool from_below;
        bool hit;
    };
    const Case cases[] = {
        // An edge test of +0 counts as inside, one of -0 as outside.
        {"on an edge, edge test +0", 0x10, {4, -1, 4, 2, -3, -4}, 4, 0.5f, false, true},
        {"on an edge, edge test -0", 0x10, {1, 1, -1, 2, 2, -1}, 0, 1.5f, false, false},
        {"front side", 0, {0, 0, 0, 4, 4, 0}, 1, 1, false, true},
        {"back side, one-sided", 0, {0, 0, 0, 4, 4, 0}, 1, 1, true, false},
        {"back side, two-sided", 0x10, {0, 0, 0, 4, 4, 0}, 1, 1, true, true},
        {"outside edge BC", 0, {0, 0, 0, 4, 4, 0}, 3, 3, false, false},
    };
    for (const Case& c : cases) {
        const Ps2Vec a = vec(c.abc[0], c.abc[1], 0), b = vec(c.abc[2], c.abc[3], 0), cc = vec(c.abc[4], c.abc[5], 0);
        Ps2Vec s = vec(c.px, c.py, 4), e = vec(c.px, c.py, -4);
        if (c.from_below) std::swap(s, e);
        const Ps2Vec d = query_math::sub3(e, s);
        const SegmentTriangleTest t = collision_segment_triangle(c.flags, d, s, e, a, b, cc, kOneF);
        EXPECT_EQ(t.hit, c.hit) << c.what;
        if (t.hit) {
            EXPECT_EQ(t.t, f32(0.5f)) << c.what;
        }
    }
    // A crossing exactly at the best so far is not nearer.
    const Ps2Vec s = vec(1, 1, 4), e = vec(1, 1, -4);
    const auto t = collision_segment_triangle(0, query_math::sub3(e, s), s, e, vec(0, 0, 0), vec(0, 4, 0), vec(4, 0, 0),
                                              f32(0.5f));
    EXPECT_FALSE(t.hit);
}

// A one-sided triangle is struck only by a segment that starts strictly in
// front of its plane and ends strictly behind it; a start or an end on the
// plane has a side of zero, which is not enough. The best so far is 2, so a
// crossing at the very end would count.
TEST(CollisionSegmentTriangle, OneSidedNeedsBothEndsStrictlyApart) {
    struct Case {
        const char* what;
        float z0, z1;
        bool hit;
    };
    const Case cases[] = {
        {"crosses the plane", 4, -4, true},
        {"stops short of it", 4, 1, false},
        {"wholly behind it", -1, -4, false},
        {"ends on it", 4, 0, false},
        {"starts on it", 0, -4, false},
        {"crosses it from behind", -4, 4, false},
    };
    const Ps2Vec a = vec(0, 0, 0), b = vec(0, 4, 0), c = vec(4, 0, 0);
    for (const Case& k : cases) {
        const Ps2Vec s = vec(1, 1, k.z0), e = vec(1, 1, k.z1);
        const SegmentTriangleTest t = collision_segment_triangle(0, query_math::sub3(e, s), s, e, a, b, c, f32(2.0f));
        EXPECT_EQ(t.hit, k.hit) << k.what;
        // Whatever the outcome, the edges and the normal are those of the triangle.
        EXPECT_EQ(t.n, vec(0, 0, 16)) << k.what;
        EXPECT_EQ(t.ab, vec(0, 4, 0)) << k.what;
    }
}

// A level of a few faces for the query cases below.
formats::LevelCollision test_level() {
    LevelBuilder b;
    // A floor at z = 8 over cells (2..5, 2..5), surface 0x03 and, on cell (3, 3), 0x85.
    for (int16_t x = 2; x <= 5; ++x)
        for (int16_t y = 2; y <= 5; ++y) {
            const double ax = 4.0 * x, ay = 4.0 * y;
            const uint8_t s = (x == 3 && y == 3) ? 0x85 : 0x03;
            b.quad({x, y, 2}, {ax, ay, 8}, {ax, ay + 4, 8}, {ax + 4, ay + 4, 8}, {ax + 4, ay, 8}, s);
        }
    // A ceiling at z = 12 over cell (2, 2) facing down.
    b.triangle({2, 2, 3}, {8, 8, 12}, {12, 8, 12}, {8, 12, 12}, 0x07);
    // Two triangles of one cell at the same height: the first one met stays.
    b.triangle({6, 2, 2}, {24, 8, 9}, {24, 12, 9}, {28, 8, 9}, 0x11);
    b.triangle({6, 2, 2}, {24, 8, 9}, {24, 12, 9}, {28, 8, 9}, 0x12);
    // A slanted face stored in cell (1, 0, 0) that reaches back into cell 0.
    b.triangle({1, 0, 0}, {-1, -3, -5}, {8, 6, -5}, {5, 3, 8}, 0x09);
    return b.build();
}

TEST(CollisionQuerySegment, QueryTable) {
    const formats::LevelCollision level = test_level();
    struct Case {
        const char* what;
        Ps2Vec a, b;
        uint32_t flags;
        uint64_t kind;
        uint32_t surface;
        Ps2Vec point;
        Ps2Float t;
    };
    const Case cases[] = {
        {"a floor from above", vec(10, 10, 10), vec(10, 10, 6), 0, 0, 0x1003, vec(10, 10, 8), f32(0.5f)},
        {"the far end outside the world box", vec(10, 10, 10), vec(10, 10, 1100), 0, 2, 0, {}, {}},
        {"the same segment inside the box hits the ceiling", vec(10, 10, 10), vec(10, 10, 14), 0, 0, 0x1007,
         vec(10, 10, 12), f32(0.5f)},
        {"a negative zero coordinate is below the box", vec(10, 10, 10), vec(-0.0f, 10, 6), 0, 2, 0, {}, {}},
        {"the floor from below passes one-sided", vec(10, 10, 6), vec(10, 10, 10), 0, 2, 0, {}, {}},
        {"two-sided from below", vec(9, 9, 7), vec(9, 9, 11), 0x10, 0, 0x1003, vec(9, 9, 8), f32(0.25f)},
        {"surface bit 7 skipped with flag 0x80", vec(13, 13, 10), vec(13, 13, 6), 0x80, 2, 0, {}, {}},
        {"surface bit 7 hit without it", vec(13, 13, 10), vec(13, 13, 6), 0, 0, 0x1085, vec(13, 13, 8), f32(0.5f)},
        {"surface id 5 skipped whatever bits 5-7", vec(13, 13, 10), vec(13, 13, 6), 0x20 | 5u << 8, 2, 0, {}, {}},
        {"surface id 3 skipped on the other cells", vec(10, 10, 10), vec(10, 10, 6), 0x20 | 3u << 8, 2, 0, {}, {}},
        {"id 4 in the flags skips nothing here", vec(10, 10, 10), vec(10, 10, 6), 0x20 | 4u << 8, 0, 0x1003,
         vec(10, 10, 8), f32(0.5f)},
        {"level skipped without mobys", vec(10, 10, 10), vec(10, 10, 6), 0x1, 2, 0, {}, {}},
        {"equal crossings: the first face stays", vec(25, 9, 10), vec(25, 9, 8), 0, 0, 0x1011, vec(25, 9, 9),
         f32(0.5f)},
        {"the cell behind an end on its boundary is not walked", vec(2, 1, 1), vec(4, 1, 1), 0x10, 2, 0, {}, {}},
        // 1 / 2.5 truncated: the console's 0.39999998 and 2.9999998.
        {"the face of the next cell, reaching back", vec(2, 1, 1), vec(4.5f, 1, 1), 0x10, 0, 0x1009,
         {Ps2Float{0x403FFFFFu}, f32(1), f32(1), {}}, Ps2Float{0x3ECCCCCCu}},
    };
    for (const Case& c : cases) {
        const CollisionResult r = collision_query_segment(level, nullptr, c.a, c.b, c.flags, 0, 0);
        ASSERT_EQ(r.kind, c.kind) << c.what;
        const std::optional<Ps2Float> height = collision_query_segment_height(level, c.a, c.b, c.flags);
        ASSERT_EQ(height.has_value(), c.kind != kHitNone) << c.what;
        if (r.kind == kHitNone) continue;
        EXPECT_EQ(*height, c.point.z) << c.what;
        EXPECT_EQ(r.surface_word, c.surface) << c.what;
        EXPECT_EQ(r.point, c.point) << c.what;
        EXPECT_EQ(r.measure, c.t) << c.what;
        EXPECT_EQ(r.has_push_out, 0u) << c.what;
        EXPECT_EQ(r.sub_kind, 0u) << c.what;
    }
}

// A hit found in one cell ends the walk only when the next cell is entered
// past it: a slanted face of cell (10, 0, 0) is met at x = 45, inside cell
// (11, 0, 0), where a wall at x = 44.5 is nearer and must win. A hit at the
// very fraction at which the next cell is entered ends it: a wall of cell 10
// on the boundary x = 44 stays, though a face stored in cell 11 reaches back
// across the segment at x = 43.5.
TEST(CollisionQuerySegment, AHitBeyondTheNextCellsEntryDoesNotEndTheWalk) {
    const auto level_with = [](bool wall) {
        LevelBuilder b;
        b.triangle({10, 0, 0}, {43, -2, -3}, {43, 6, -3}, {47, 1, 5}, 0x21);
        if (wall) b.triangle({11, 0, 0}, {44.5, -2, -2}, {44.5, 6, -2}, {44.5, -2, 6}, 0x22);
        return b.build();
    };
    struct Case {
        const char* what;
        bool wall;
        uint32_t surface;
        float x;
    };
    const Case cases[] = {
        {"the slanted face alone is met past its cell", false, 0x1021, 45.0f},
        {"the nearer wall of the next cell wins", true, 0x1022, 44.5f},
    };
    for (const Case& c : cases) {
        const formats::LevelCollision level = level_with(c.wall);
        const CollisionResult r = collision_query_segment(level, nullptr, vec(41, 1, 1), vec(47, 1, 1), 0x10, 0, 0);
        ASSERT_EQ(r.kind, kHitLevel) << c.what;
        EXPECT_EQ(r.surface_word, c.surface) << c.what;
        EXPECT_NEAR(r.point.x.to_host(), c.x, 1e-3f) << c.what;
    }
    // Length 8, so the boundary's fraction 0.4375 is exact, and so is the wall's.
    const auto level_at_boundary = [](bool wall) {
        LevelBuilder b;
        if (wall) b.triangle({10, 0, 0}, {44, -2, -2}, {44, 6, -2}, {44, -2, 6}, 0x23);
        b.triangle({11, 0, 0}, {42, -2, 4}, {42, 6, 4}, {46, 1, -4}, 0x24);
        return b.build();
    };
    const Case at_boundary[] = {
        {"the face reaching back alone is met in cell 11", false, 0x1024, 43.5f},
        {"the wall on the boundary ends the walk", true, 0x1023, 44.0f},
    };
    for (const Case& c : at_boundary) {
        const formats::LevelCollision level = level_at_boundary(c.wall);
        const CollisionResult r =
            collision_query_segment(level, nullptr, vec(40.5f, 1, 1), vec(48.5f, 1, 1), 0x10, 0, 0);
        ASSERT_EQ(r.kind, kHitLevel) << c.what;
        EXPECT_EQ(r.surface_word, c.surface) << c.what;
        EXPECT_EQ(r.point.x.to_host(), c.x) << c.what;
        EXPECT_EQ(collision_query_segment_height(level, vec(40.5f, 1, 1), vec(48.5f, 1, 1), 0x10), r.point.z)
            << c.what;
    }
}

// The walk ends at a cell entered at or past the best hit, and not one word
// sooner. Straight down at x = 82 from z = 15 to 5, the cell below z = 12
// is entered at fraction 0.3; a gentle slope of the upper cell is met just
// below z = 12, at fractions a few words either side of that entry as y
// steps by single words, and a face of the lower cell reaching up to
// z = 12.5 is met first, at 0.25: it wins wherever the upper hit lies past
// the entry, including one word past it.
TEST(CollisionQuerySegment, AHitOneWordPastTheNextCellsEntryDoesNotEndTheWalk) {
    const auto level_with = [](bool lower) {
        LevelBuilder b;
        b.triangle({20, 20, 3}, {80, 80, 12 - 1 / 32.0}, {84, 80, 12 - 1 / 32.0}, {82, 84, 12 + 1 / 32.0}, 0x31);
        if (lower) b.triangle({20, 20, 2}, {80, 80, 14.5}, {84, 80, 14.5}, {82, 84, 10.5}, 0x32);
        return b.build();
    };
    const formats::LevelCollision upper = level_with(false), both = level_with(true);
    const auto cells = collision_segment_cells(scale_to_query_units(vec(82, 82, 15)), scale_to_query_units(vec(82, 82, 5)));
    ASSERT_TRUE(cells && cells->size() == 3);
    const uint32_t entry = (*cells)[1].t.bits;
    int one_word_past = 0, past = 0;
    float y = 82.0f;
    for (int k = 0; k < 400; ++k) y = std::nextafter(y, 0.0f);
    for (int k = 0; k < 800; ++k, y = std::nextafter(y, 100.0f)) {
        const Ps2Vec a = vec(82, y, 15), e = vec(82, y, 5);
        const CollisionResult alone = collision_query_segment(upper, nullptr, a, e, 0x10, 0, 0);
        ASSERT_EQ(alone.kind, kHitLevel) << k;
        if (alone.measure.bits <= entry) continue;
        past += 1;
        one_word_past += alone.measure.bits == entry + 1;
        const CollisionResult r = collision_query_segment(both, nullptr, a, e, 0x10, 0, 0);
        ASSERT_EQ(r.kind, kHitLevel) << k;
        EXPECT_EQ(r.surface_word, 0x1032u) << "y word " << k << ", upper hit " << alone.measure.bits - entry
                                           << " words past the entry";
        EXPECT_EQ(collision_query_segment_height(both, a, e, 0x10), r.point.z) << k;
    }
    EXPECT_GT(one_word_past, 0);
    EXPECT_GT(past, 100);
}

TEST(CollisionQuerySegment, ResultHoldsTheTriangleAndItsUnscaledNormal) {
    // Legs of 1 world unit: the normal's length is 1024 x 1024 x 1.
    LevelBuilder b;
    b.triangle({2, 2, 2}, {9, 9, 10}, {9, 10, 10}, {10, 9, 10}, 0x02);
    const formats::LevelCollision level = b.build();
    const CollisionResult r = collision_query_segment(level, nullptr, vec(9.25f, 9.25f, 11), vec(9.25f, 9.25f, 9), 0, 0, 0);
    ASSERT_EQ(r.kind, kHitLevel);
    EXPECT_EQ(r.normal, vec(0, 0, 1024.0f * 1024.0f));
    EXPECT_EQ(r.a, vec(9, 9, 10));
    EXPECT_EQ(r.b, vec(9, 10, 10));
    EXPECT_EQ(r.c, vec(10, 9, 10));
    EXPECT_EQ(r.point, vec(9.25f, 9.25f, 10));
}

TEST(CollisionResult, HandsBackWorldUnitsWithExponent255Sanitised) {
    CollisionHit h;
    h.kind = kHitMoby;
    h.moby_index = 7;
    h.sub_kind = 1;
    h.primitive_index = 2;
    h.surface_word = static_cast<uint32_t>(-80);
    h.point = scaled(1, 2, 3);
    h.normal = {Ps2Float{0x7FC00000u}, Ps2Float{0xFF800001u}, f32(5), {}};
    h.a = {Ps2Float{0x7FFFFFFFu}, {}, {}, {}};
    const CollisionResult r = collision_result_from_hit(h, f32(0.5f), std::nullopt, query_math::kUnscale);
    EXPECT_EQ(r.point, vec(1, 2, 3));
    EXPECT_EQ(r.normal.x.bits, 0x7F7FFFFFu);
    EXPECT_EQ(r.normal.y.bits, 0xFF7FFFFFu);
    EXPECT_EQ(r.normal.z, f32(5));
    // 0x7FFFFFFF / 1024 keeps the exponent 245: a finite value.
    EXPECT_EQ(r.a.x.bits, 0x7AFFFFFFu);
    EXPECT_EQ(r.has_push_out, 0u);
    const CollisionResult p = collision_result_from_hit(h, f32(0.5f), Ps2Vec{Ps2Float{0xFF800000u}, f32(1), {}, {}},
                                                        query_math::kUnscale);
    EXPECT_EQ(p.has_push_out, 1u);
    EXPECT_EQ(p.push_out.x.bits, 0xFF7FFFFFu);
    EXPECT_EQ(p.push_out.y, f32(1));
}

// Back to world units, every exponent with fractions at both ends and
// both signs: each lane as the console product with the scale forms it,
// then sanitised; the query's 1 / 1024 and another scale (2^-9 + one word).
TEST(CollisionResult, ScaledPointsAreTheConsoleProductsOnEveryExponent) {
    const Ps2Float scales[] = {query_math::kUnscale, Ps2Float{0x3B000001u}};
    for (const Ps2Float scale : scales)
        for (uint32_t e = 0; e < 256; ++e)
            for (const uint32_t fraction : {0u, 1u, 0x400000u, 0x7FFFFFu})
                for (const uint32_t sign : {0u, 0x80000000u}) {
                    const Ps2Float x{sign | e << 23 | fraction};
                    const Ps2Vec v{x, Ps2Float{x.bits ^ 0x80000000u}, Ps2Float{x.bits ^ 0x1u}, {}};
                    const auto want = [&](Ps2Float f) { return formats::ps2_to_ieee(formats::ps2_mul(f, scale)); };
                    const Ps2Vec expected{want(v.x), want(v.y), want(v.z), {}};
                    const auto abc = collision_scale_points(v, v, v, scale);
                    ASSERT_EQ(abc[0], expected) << std::hex << x.bits << " scale " << scale.bits;
                    ASSERT_EQ(abc[2], expected) << std::hex << x.bits;
                    CollisionHit h;
                    h.point = v;
                    ASSERT_EQ(collision_result_from_hit(h, f32(0.5f), std::nullopt, scale).point, expected)
                        << std::hex << x.bits;
                }
}

TEST(WorldSegmentHitPoint, LevelOnlyTwoSidedProbe) {
    LevelBuilder b;
    b.floor(2, 3, 2, 3, 8);
    const auto level = std::make_shared<const formats::LevelCollision>(b.build());
    const WorldSegmentHitPoint probe(level);
    // Flags 0x12: two-sided, so the floor is found from below too.
    EXPECT_EQ(probe.entry0(vec(10, 10, 6), vec(10, 10, 10)), (SegmentHitPoint{1, vec(10, 10, 8)}));
    EXPECT_EQ(probe.entry1(vec(10, 10, 10), vec(10, 10, 6)), (SegmentHitPoint{1, vec(10, 10, 8)}));
    EXPECT_EQ(probe.entry0(vec(30, 30, 10), vec(30, 30, 6)), SegmentHitPoint{});
    EXPECT_EQ(WorldSegmentHitPoint().entry0(vec(10, 10, 10), vec(10, 10, 6)), SegmentHitPoint{});
}

// The creature arena's wall (the plane y = 160, facing -y, two quads per
// 4-unit column: z 8..12 kept in z-cell 2, z 12..16 in z-cell 3), struck by
// level segments along +y from inside and along -y from behind. Along
// z = 12 the segment lies on the boundary of the two z-cells: it enters
// cell 3 alone, and there it only grazes the upper quad's lower edge, whose
// edge test is a negative zero, outside; the lower quad's cell is never
// entered. Anywhere off that seam the wall is struck, the x seams between
// columns included.
TEST(CollisionQuerySegment, ArenaWallIsStruckOffTheSeamAtTheZCellBoundary) {
    const formats::LevelCollision arena = test::creature_arena_collision();
    struct Case {
        const char* what;
        float x, z, y0, y1;
        uint32_t flags;
        bool hit;
    };
    const Case cases[] = {
        {"lower quad", 122, 10, 158, 160.5f, 0, true},
        {"upper quad", 122, 14, 158, 160.5f, 0, true},
        {"just under the seam", 122, 11.75f, 158, 160.5f, 0, true},
        {"just over the seam", 122, 12.25f, 158, 160.5f, 0, true},
        {"on the x seam between columns", 120, 10, 158, 160.5f, 0, true},
        {"along the seam at z = 12", 122, 12, 158, 160.5f, 0, false},
        {"along the seam at z = 12, two-sided", 122, 12, 158, 160.5f, 0x10, false},
        {"along both seams (x 120, z 12)", 120, 12, 158, 160.5f, 0, false},
        {"from behind, one-sided", 122, 14, 162, 159, 0, false},
        {"from behind, two-sided", 122, 14, 162, 159, 0x10, true},
    };
    for (const Case& c : cases) {
        const CollisionResult r =
            collision_query_segment(arena, nullptr, vec(c.x, c.y0, c.z), vec(c.x, c.y1, c.z), c.flags, 0, 0);
        EXPECT_EQ(r.kind == kHitLevel, c.hit) << c.what;
        if (r.kind != kHitLevel) continue;
        EXPECT_NEAR(test::host(r.point.y), 160, 1e-3) << c.what;
        EXPECT_EQ(test::host(r.point.z), c.z) << c.what;
        EXPECT_LT(test::host(r.normal.y), 0) << c.what << ": the wall faces -y";
    }
}

}  // namespace
}  // namespace qz::game
