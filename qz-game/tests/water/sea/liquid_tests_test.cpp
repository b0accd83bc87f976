// The liquids' eye tests against the level's cuboids, the sea record lookup
// and the strips' reflection coordinates (against a plain double-precision
// model of the same reflection).
#include "qz-game/src/water/sea/liquid_tests.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

// Cuboids 0, 1, 2 of half-size 2 around x = 0, 100 and 200.
formats::SharedLevelShapes liquid_shapes() {
    // The list has three entries only, so an index such as 7 or 171 lies past its end.
    auto s = std::make_shared<formats::LevelShapes>();
    s->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(100, 0, 0), test::cuboid_at(200, 0, 0)};
    return s;
}

// Packs each number as four little-endian bytes, -1 becoming FF FF FF FF, and then adds `extra`
// filler bytes: liquid_pvars({0}, 2) is 00 00 00 00 AB AB, one whole entry and half of another.
std::vector<uint8_t> liquid_pvars(std::vector<int32_t> numbers, size_t extra = 0) {
    std::vector<uint8_t> out;
    for (int32_t n : numbers)
        for (size_t k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * k)));
    out.resize(out.size() + extra, 0xAB);
    return out;
}

constexpr std::array<float, 3> kLiqInside0{0, 0, 0}, kLiqInside1{100, 0, 1}, kLiqInside2{200, 1, 0}, kLiqOutside{50, 0, 0};

// True means drawn, so for row 1 a cuboid holding the eye hides the liquid. Rows 0 and 5 are tried
// with the eye in a listed cuboid and rows 6 and 26 with it outside, so their answers can't come
// from the cuboids.
TEST(SeaExclusion, OnlyRowOneLooksAtItsCuboids) {
    const auto shapes = liquid_shapes();
    struct Case {
        const char* what;
        uint64_t row;
        std::vector<uint8_t> pvars;
        std::array<float, 3> point;
        bool drawn;
    };
    // The ninth entry, at byte 32, names the cuboid the eye is in, so reading past eight entries
    // would give false. In the 7-byte block three zero bytes follow entry 0; padded with a zero
    // they would name cuboid 0, where the eye is, so true shows that a partial entry is left out.
    const std::vector<Case> cases = {
        {"row 1 inside its cuboid", 1, liquid_pvars({1}), kLiqInside1, false},
        {"row 1 outside", 1, liquid_pvars({1}), kLiqOutside, true},
        {"row 1, eighth entry", 1, liquid_pvars({-1, -1, -1, -1, -1, -1, -1, 2}), kLiqInside2, false},
        {"row 1, a ninth entry is not read", 1, liquid_pvars({-1, -1, -1, -1, -1, -1, -1, -1, 2}), kLiqInside2, true},
        {"row 1, -1 entries", 1, liquid_pvars({-1, -1}), kLiqInside0, true},
        {"row 1, a 6-byte block tests entry 0 only", 1, liquid_pvars({0}, 2), kLiqInside0, false},
        {"row 1, 6 bytes and the eye in cuboid 171 (0xAB bytes)", 1, liquid_pvars({-1}, 2), kLiqInside0, true},
        {"row 1, 7 bytes: entry 0 only", 1, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}, kLiqInside0, true},
        {"row 1, a cuboid past the list", 1, liquid_pvars({7}), kLiqInside0, true},
        {"row 0 is drawn without a test", 0, liquid_pvars({0}), kLiqInside0, true},
        {"row 5", 5, liquid_pvars({0}), kLiqInside0, true},
        {"row 6 is never drawn", 6, liquid_pvars({1}), kLiqOutside, false},
        {"row 26", 26, {}, kLiqOutside, false},
        {"row 1, no block", 1, {}, kLiqInside0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(sea_exclusion_test(c.row, c.pvars, shapes, c.point), c.drawn) << c.what;
}

// The sense is the reverse of sea_exclusion_test: in mode 1 an eye inside a listed cuboid gets the
// overlay drawn, and a block with no usable entry gives false unless the eye is high enough.
TEST(OverlayInclusion, ModeOneNeedsTheEyeInOneOfThreeCuboids) {
    const auto shapes = liquid_shapes();
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<uint8_t> pvars;
        std::array<float, 3> point;
        bool drawn;
    };
    // The height limit is strict: z = 300 draws even without a block, while z = 255 still goes to
    // the cuboids. The fourth entry, at bytes 12 to 15, names the cuboid around the eye, and yet
    // the answer is false.
    const std::vector<Case> cases = {
        {"mode 0 always", 0, {}, kLiqOutside, true},
        {"mode 2 always", 2, liquid_pvars({-1}), kLiqOutside, true},
        {"mode 1, eye above 255", 1, {}, {50, 0, 300}, true},
        {"mode 1, eye at 255", 1, liquid_pvars({-1}), {50, 0, 255}, false},
        {"mode 1, all three -1", 1, liquid_pvars({-1, -1, -1}), kLiqInside0, false},
        {"mode 1, in entry 0", 1, liquid_pvars({0, -1, -1}), kLiqInside0, true},
        {"mode 1, in entry 2", 1, liquid_pvars({-1, -1, 2}), kLiqInside2, true},
        {"mode 1, a fourth entry is not read", 1, liquid_pvars({-1, -1, -1, 1}), kLiqInside1, false},
        {"mode 1, outside every one", 1, liquid_pvars({0, 1, 2}), kLiqOutside, false},
        {"mode 1, 3 bytes", 1, {0, 0, 0}, kLiqInside0, false},
        {"mode 1, 5 bytes: entry 0 only", 1, liquid_pvars({0}, 1), kLiqInside0, true},
        {"mode 1, exactly 4 bytes: entry 0", 1, liquid_pvars({0}), kLiqInside0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay_inclusion_test(c.mode, c.pvars, shapes, c.point), c.drawn) << c.what;
}

TEST(GridCuboid, ForcedOrInsideEntryK) {
    const auto shapes = liquid_shapes();
    const auto pvars = liquid_pvars({0, 1, -1, 2});
    struct Case {
        const char* what;
        uint64_t k;
        std::array<float, 3> point;
        bool force, drawn;
    };
    // With k = 2^63 - 1 the end offset 4k + 4 is 2^65, which wraps to 0 in 64 bits and would pass
    // a plain comparison with the block's 16 bytes. The forced cases show that force wins both
    // over an eye outside and over an entry the block doesn't hold.
    const Case cases[] = {
        {"entry 1, inside", 1, kLiqInside1, false, true},
        {"entry 1, outside", 1, kLiqOutside, false, false},
        {"entry 1, outside, forced", 1, kLiqOutside, true, true},
        {"entry 2 is -1", 2, kLiqInside0, false, false},
        {"entry 3, inside", 3, kLiqInside2, false, true},
        {"entry 4 is past the block", 4, kLiqInside0, false, false},
        {"entry 4 past the block, forced", 4, kLiqOutside, true, true},
        {"a huge entry number", UINT64_MAX / 2, kLiqInside0, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(grid_cuboid_test(c.k, pvars, shapes, c.point, c.force), c.drawn) << c.what;
    EXPECT_FALSE(grid_cuboid_test(0, liquid_pvars({}, 3), shapes, kLiqInside0, false));
}

TEST(FirstCuboid, EntryZeroOnly) {
    const auto shapes = liquid_shapes();
    EXPECT_TRUE(first_cuboid_test(liquid_pvars({1}), shapes, kLiqInside1));
    EXPECT_FALSE(first_cuboid_test(liquid_pvars({1}), shapes, kLiqOutside));
    // Entry 1 names the cuboid the eye is in, so false shows that a -1 in entry 0 ends the test
    // instead of moving on to the next entry.
    EXPECT_FALSE(first_cuboid_test(liquid_pvars({-1, 0}), shapes, kLiqInside0));
    EXPECT_FALSE(first_cuboid_test(std::vector<uint8_t>{0, 0, 0}, shapes, kLiqInside0));
    EXPECT_TRUE(first_cuboid_test(std::vector<uint8_t>{0, 0, 0, 0}, shapes, kLiqInside0));
    // An empty handle has no list to look in, and the answer is false although entry 0 is valid.
    EXPECT_FALSE(first_cuboid_test(liquid_pvars({0}), formats::SharedLevelShapes{}, kLiqInside0));
}

TEST(FindSeaEntry, FirstOfItsRowInListOrder) {
    std::vector<SeaRecord> records;
    records.push_back(SeaRecord{1, SeaOcean{}, 6});
    records.push_back(SeaRecord{4, StripMesh{}, 9});
    records.push_back(SeaRecord{1, SeaOcean{}, 9});
    // Rows are matched on the third field, and two records carry row 9. Comparing addresses shows
    // that the earlier one wins and that the pointer leads into the caller's vector, so it lasts
    // only until the vector reallocates.
    EXPECT_EQ(find_sea_entry(&records, 9), &records[1]);
    EXPECT_EQ(find_sea_entry(&records, 6), &records[0]);
    EXPECT_EQ(find_sea_entry(&records, 7), nullptr);
    EXPECT_EQ(find_sea_entry(nullptr, 6), nullptr);
}

// The same reflection in double precision, from the description: the
// incident direction of length 0.45 from the eye, kept when it meets the
// surface from behind, else reflected about the normal.
std::array<double, 2> liquid_env_uv_model(const std::array<float, 3>& p, const std::array<float, 3>& n,
                                          const std::array<float, 3>& e) {
    const double d[3] = {double(e[0]) - p[0], double(e[1]) - p[1], double(e[2]) - p[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double i[3] = {-d[0] * 0.45 / len, -d[1] * 0.45 / len, -d[2] * 0.45 / len};
    const double dot = i[0] * n[0] + i[1] * n[1] + i[2] * n[2];
    // Both branches return the negated direction plus 0.5, and at a dot of 0 they agree because
    // the normal's term vanishes. With a unit normal each coordinate stays between 0.05 and 0.95,
    // as the direction's length is 0.45.
    if (dot > 0) return {-i[0] + 0.5, -i[1] + 0.5};
    return {2 * n[0] * dot - i[0] + 0.5, 2 * n[1] * dot - i[1] + 0.5};
}

TEST(LiquidEnvUv, Table) {
    struct Case {
        const char* what;
        std::array<float, 3> p, n, e;
        float u, v;
    };
    const Case cases[] = {
        {"eye straight above, normal up", {5, 6, 0}, {0, 0, 1}, {5, 6, 10}, 0.5f, 0.5f},
        // I = (0, 0, -0.45), N = (0.6, 0, 0.8): dot -0.36, u = (0.6 x -0.36) x 2.
        {"tilted normal, eye above: mirrored", {0, 0, 0}, {0.6f, 0, 0.8f}, {0, 0, 5}, 0.068f, 0.5f},
        // From below: dot +0.36, I kept (its x is 0).
        {"tilted normal, eye below: kept", {0, 0, 0}, {0.6f, 0, 0.8f}, {0, 0, -5}, 0.5f, 0.5f},
        // I = (0, -0.36, -0.27) from the eye at (0, 4, 3); N = (0, 0.6, 0.8):
        // dot = -0.216 - 0.216, v = (0.6 x -0.432 + 0.36) x 2 - 0.36.
        {"eye aside, normal tilted towards it", {0, 0, 0}, {0, 0.6f, 0.8f}, {0, 4, 3}, 0.5f, 0.3416f},
    };
    for (const Case& c : cases) {
        const auto uv = liquid_env_uv(c.p, c.n, c.e);
        EXPECT_FLOAT_EQ(uv[0], c.u) << c.what;
        EXPECT_FLOAT_EQ(uv[1], c.v) << c.what;
    }
    // Eye and vertex coincide, so the direction is 0 / 0; NaN is the expected result here, not a
    // fallback coordinate.
    const auto at_vertex = liquid_env_uv({1, 1, 1}, {0, 0, 1}, {1, 1, 1});
    EXPECT_TRUE(std::isnan(at_vertex[0]));
    EXPECT_TRUE(std::isnan(at_vertex[1]));
}

TEST(LiquidEnvUv, TheDotsSignIsReadFromItsBits) {
    // A zero dot gives -I either way; only a NaN dot tells the bit reading
    // from a float comparison, by the sign of the NaN.
    // A NaN normal: the dot's bits are a NaN's, whose integer reading is
    // positive for the default quiet NaN: the kept branch.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_GT(std::bit_cast<int32_t>(nan), 0);
    // The direction is (0, 0, -0.45), and 0 x NaN makes the dot NaN. The kept branch doesn't
    // multiply by the normal, so both coordinates come out as 0.5.
    const auto kept = liquid_env_uv({0, 0, 0}, {nan, 0, 0}, {0, 0, 2});
    EXPECT_FLOAT_EQ(kept[0], 0.5f);
    EXPECT_FLOAT_EQ(kept[1], 0.5f);
    // The negated NaN has its sign bit set and reads as a negative integer, which selects the
    // mirrored branch, where the normal's NaN reaches u. This needs the sign to survive the dot's
    // products and sums.
    const auto flipped = liquid_env_uv({0, 0, 0}, {-nan, 0, 0}, {0, 0, 2});
    EXPECT_TRUE(std::isnan(flipped[0]));
}

TEST(LiquidEnvUv, AgreesWithThePlainModel) {
    std::mt19937 rng(63);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f), axis(-1.0f, 1.0f);
    int kept = 0, mirrored = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::array<float, 3> p{coord(rng), coord(rng), coord(rng)}, e{coord(rng), coord(rng), coord(rng)};
        std::array<float, 3> n{axis(rng), axis(rng), axis(rng)};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Short normals are dropped before the division, which would magnify their rounding. A
        // ball of radius 0.1 is about 0.05% of the cube the axes are drawn from, so about one
        // sample in 2000 goes.
        if (l < 0.1f) continue;
        for (float& c : n) c /= l;
        const auto got = liquid_env_uv(p, n, e);
        const auto want = liquid_env_uv_model(p, n, e);
        ASSERT_NEAR(got[0], want[0], 1e-5) << i;
        ASSERT_NEAR(got[1], want[1], 1e-5) << i;
        // This has the sign of the model's dot, since the factor 0.45 / len left out here is
        // positive; it tells which branch the sample took.
        const double d[3] = {double(e[0]) - p[0], double(e[1]) - p[1], double(e[2]) - p[2]};
        (-(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) > 0 ? kept : mirrored)++;
    }
    EXPECT_GT(kept, 500);
    EXPECT_GT(mirrored, 500);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The renderer's values of the 27 sea kinds: the draw kind of every row,
// the grids' texture scales and the pool overlays' textures, volume modes
// and blend bytes.
TEST(LiquidTable, TheRenderersValues) {
    const auto& kinds = sea_kinds();
    ASSERT_EQ(kinds.size(), 27u);
    const uint8_t draw_kinds[27] = {2, 2, 2, 2, 2, 2, 3, 4, 5, 1, 0, 7, 8, 8, 9, 9, 9, 9, 9, 8, 8, 9, 9, 9, 9, 9, 9};
    for (size_t r = 0; r < 27; ++r) EXPECT_EQ(kinds[r].draw_kind, draw_kinds[r]) << kinds[r].name;
    // Compared as bits, so a scale one rounding step off fails: 0x3F2AAAAB is the float nearest to
    // 2/3 and 0x3F800000 is 1. std::get throws on another payload type, so the loop also pins the
    // first six rows as grids.
    const std::array<uint32_t, 6> scales = {0x3F2AAAABu, 0x3F800000u, 0x3F800000u,
                                            0x3F2AAAABu, 0x3F2AAAABu, 0x3F2AAAABu};
    for (size_t r = 0; r < 6; ++r)
        EXPECT_EQ(std::bit_cast<uint32_t>(std::get<SeaGridPayload>(kinds[r].payload).texture_scale), scales[r]) << r;
    struct Overlay {
        size_t row;
        std::array<uint16_t, 4> textures;
        uint8_t volume_mode;
        uint32_t blend_1, blend_2;
    };
    // Rows 12 and 13 differ only in the volume mode. The blend pair is 1, 0 for them and 0, 1 for
    // rows 19 and 20.
    const Overlay overlays[] = {{12, {44, 41, 42, 43}, 0, 1, 0},
                                {13, {44, 41, 42, 43}, 1, 1, 0},
                                {19, {58, 59, 60, 61}, 0, 0, 1},
                                {20, {58, 59, 60, 61}, 0, 0, 1}};
    for (const Overlay& o : overlays) {
        const auto& p = std::get<SeaPoolDescriptor>(kinds[o.row].payload);
        EXPECT_EQ(p.values, o.textures) << o.row;
        EXPECT_EQ(p.volume_mode, o.volume_mode) << o.row;
        EXPECT_EQ(p.flag_b, o.blend_1) << o.row;
        EXPECT_EQ(p.flag_c, o.blend_2) << o.row;
    }
}

}  // namespace
}  // namespace qz::game
