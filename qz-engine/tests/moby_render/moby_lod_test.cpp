// The LOD test of a slot: the edges from the figures (draw distance and its
// cap, the depth left taken between the sphere's near sides, the near test,
// the frustum, the LOD edge at exactly LOD distance x 1024, the LOD scales,
// the far fade, the metal strength, a huge sphere whose metal difference
// would wrap 32 bits), against a plain model on random slots; the 64-byte
// record and the default buffer.
#include "qz-engine/src/moby_render/moby_lod.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::engine {
namespace {

constexpr float kTanX = 0.63f, kTanY = 0.48825f;

MobyLodInput at_depth(float z, float r = 100, uint8_t lod = 10, uint8_t metal = 0, uint32_t draw = 300) {
    return {0, 0, z, r, draw, lod, metal, 128};
}

TEST(MobyLod, EdgesOfTheClassification) {
    struct Case {
        const char* what;
        MobyLodInput in;
        MobyLodScale scale;
        uint32_t expected;
    };
    const float lod_edge = 10 * 1024 + 100;  // z - r = LOD distance x 1024
    const Case cases[] = {
        {"at the draw distance: drawn, faded out", at_depth(300 * 1024), {}, 0x101u},
        {"just past it", at_depth(300 * 1024 + 1), {}, kLodBeyondDrawDistance},
        // The depth left is taken between the near sides: with a radius of
        // 3e7 both round to the same float, so 1/1024 past the draw distance
        // is still drawn (faded out) rather than culled.
        {"past it by less than the radius rounds", at_depth(300 * 1024 + 1, 3e7f), {}, 0x100u},
        {"draw distance 600 caps at 500", at_depth(500 * 1024 + 8, 100, 10, 0, 600), {}, kLodBeyondDrawDistance},
        {"the flag caps at 144", at_depth(144 * 1024 + 8, 100, 10, 0, 600), {true, 1.0f}, kLodBeyondDrawDistance},
        {"r + z = 32 is near", at_depth(-68), {}, kLodNear},
        {"a huge sphere around the camera: high, full metal", {0, 0, 5000, 1e9f, 300, 10, 24, 128}, {}, 0x8080'0000u},
        {"outside left/right", {40000, 0, 10000, 100, 300, 10, 0, 128}, {}, kLodOutsideFrustum},
        {"outside top/bottom", {0, -30000, 10000, 100, 300, 10, 0, 128}, {}, kLodOutsideFrustum},
        {"exactly at the LOD edge: high", at_depth(lod_edge), {}, 0x0080'0000u},
        {"1/1024 further: low", at_depth(lod_edge + 1), {}, 0x0080'0001u},
        {"scale 2 keeps it high", at_depth(lod_edge + 1), {false, 2.0f}, 0x0080'0000u},
        {"scale 2, exactly at twice the edge: high", at_depth(2 * 10 * 1024 + 100), {false, 2.0f}, 0x0080'0000u},
        {"scale 2, 1/1024 past it: low", at_depth(2 * 10 * 1024 + 101), {false, 2.0f}, 0x0080'0001u},
        {"scale 1000: high near the draw distance", at_depth(280 * 1024), {false, 1000.0f}, 0x0080'0000u},
        {"last 16 units fade", at_depth(300 * 1024 - 8 * 1024), {}, 0x0040'0101u},
        {"metal at 10 units of 24", at_depth(10 * 1024 + 100, 100, 50, 24), {}, 0x7000'0000u | 0x0080'0000u},
        {"metal past its distance", at_depth(24 * 1024 + 100, 100, 50, 24), {}, 0x0080'0000u},
        {"metal right at its distance is off", at_depth(24 * 1024 + 99, 100, 50, 24), {}, 0x0080'0000u},
        {"metal one unit inside", at_depth(24 * 1024 + 99 - 127, 100, 50, 24), {}, 0x0180'0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lod_fade_distance(c.in, kTanX, kTanY, c.scale), c.expected);
    }
}

TEST(MobyLod, AHugeSphereDoesNotWrapTheMetalStrength) {
    // z - r saturates at -2^31: 24 x 1024 - m would pass 2^31 in 32 bits.
    const MobyLodInput in{0, 0, 400 * 1024, 2.2e9f, 500, 10, 24, 128};
    EXPECT_EQ(lod_fade_distance(in, kTanX, kTanY, {}), 0x8080'0000u);
}

// The plain model, written from the rules one by one.
uint32_t model(const MobyLodInput& in, bool cap, float scale) {
    const double d = double(std::min<uint32_t>(cap ? 144 : 500, in.draw_distance)) * 1024.0;
    const float df = float(d);
    const float left = (df - in.r) - (in.z - in.r);  // the depth left, between the near sides
    if (std::signbit(left)) return 2;
    if (in.r + in.z <= 32.0f) return 0x102;
    const float kx = std::sqrt(1.0f + kTanX * kTanX), ky = std::sqrt(1.0f + kTanY * kTanY);
    if (std::fabs(in.x) - in.r * kx > kTanX * in.z) return 0x202;
    if (std::fabs(in.y) - in.r * ky > kTanY * in.z) return 0x202;
    const float near_side = in.z - in.r;
    int64_t m = std::isnan(near_side) ? 0 : int64_t(std::trunc(double(near_side)));
    m = std::clamp<int64_t>(m, INT32_MIN, INT32_MAX);
    const int64_t o = std::clamp<int64_t>(m, 0, 0x30000);
    const bool low = scale == 1.0f ? o > int64_t(in.lod_distance) * 1024
                                   : float(o) > scale * float(uint32_t(in.lod_distance) * 1024u);
    const int64_t v = std::clamp<int64_t>(int64_t(std::trunc(double(left))), INT32_MIN, INT32_MAX);
    const int64_t faded = (std::min<int64_t>(v / 128, 128) * in.alpha / 128) % 256;
    int64_t metal = 0;
    if (in.metal_distance) {
        const int64_t a = int64_t(in.metal_distance) * 1024 - m;
        metal = a < 1 ? 0 : std::min<int64_t>(a / 128, 128);
    }
    return uint32_t(low) | uint32_t(v < 0x4000) << 8 | uint32_t(faded) << 16 | uint32_t(metal) << 24;
}

TEST(MobyLod, RandomSlotsMatchAPlainModel) {
    formats::test::SplitMix rng{0x10d};
    for (int i = 0; i < 5000; ++i) {
        MobyLodInput in;
        in.z = float(int32_t(rng.below(700 * 1024)) - 4096) + float(rng.below(1024)) / 1024.0f;
        in.x = (float(rng.below(2000)) - 1000.0f) * in.z / 1000.0f;
        in.y = (float(rng.below(2000)) - 1000.0f) * in.z / 1500.0f;
        in.r = float(rng.below(rng.below(4) == 0 ? 200000 : 4000));
        in.draw_distance = rng.below(700);
        in.lod_distance = uint8_t(rng.below(256));
        in.metal_distance = rng.below(3) == 0 ? 0 : uint8_t(rng.below(256));
        in.alpha = uint8_t(rng.below(256));
        const bool cap = rng.below(4) == 0;
        const float scales[] = {1.0f, 2.0f, 4.0f, 1000.0f};
        const float scale = scales[rng.below(4)];
        ASSERT_EQ(lod_fade_distance(in, kTanX, kTanY, {cap, scale}), model(in, cap, scale)) << i;
    }
}

TEST(MobyLod, RecordLayoutAndDefaults) {
    MobyLodRecord r;
    r.alpha = 77;
    r.lod_tint = 1;
    r.metal = 99;
    r.glow = 0x01ABCDEF;
    r.metal_vectors = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::array<uint8_t, 64> b;
    b.fill(0xEE);
    encode_moby_lod_record(b, r);
    uint32_t w[16];
    std::memcpy(w, b.data(), 64);
    EXPECT_EQ(w[0], 77u);
    EXPECT_EQ(w[1], 1u);
    EXPECT_EQ(w[2], 99u);
    EXPECT_EQ(w[3], 0x01ABCDEFu);
    const float vectors[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (size_t v = 0; v < 3; ++v) {
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(std::bit_cast<float>(w[4 + 4 * v + k]), vectors[3 * v + k]);
        EXPECT_EQ(w[7 + 4 * v], 0u);
    }
    // Only the metal strength's low byte is written.
    r.metal = 0x1ff;
    encode_moby_lod_record(b, r);
    std::memcpy(w, b.data(), 64);
    EXPECT_EQ(w[2], 0xffu);
    // A shorter destination is filled up to its end.
    std::array<uint8_t, 10> short_buffer;
    short_buffer.fill(0xEE);
    encode_moby_lod_record(short_buffer, r);
    EXPECT_EQ(short_buffer[0], 77);
    EXPECT_EQ(short_buffer[4], 1);
    EXPECT_EQ(short_buffer[8], 0xff);
    EXPECT_EQ(short_buffer[9], 0);
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}}) {
        const auto d = moby_lod_record_defaults(n);
        ASSERT_EQ(d.size(), 64 * std::max<size_t>(n, 1));
        for (size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i], i % 64 == 0 ? 128 : 0) << i;
    }
}

// The level writer's form of the record: the near fade in the word where
// the record has the metal strength, its low byte only.
TEST(MobyLod, TheLevelWriterPutsTheNearFadeInWordTwo) {
    MobyLodLevel l;
    l.fade = 100;
    l.low_lod = 1;
    l.near_fade = 0x1C0;
    l.tint = 0x01102030;
    l.basis = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::array<uint8_t, 64> b;
    b.fill(0xEE);
    moby_lod_level(b, l);
    uint32_t w[16];
    std::memcpy(w, b.data(), 64);
    EXPECT_EQ(w[0], 100u);
    EXPECT_EQ(w[1], 1u);
    EXPECT_EQ(w[2], 0xC0u);
    EXPECT_EQ(w[3], 0x01102030u);
    for (size_t v = 0; v < 3; ++v) EXPECT_EQ(std::bit_cast<float>(w[4 + 4 * v]), float(1 + 3 * v));
    // The two forms of one record are the same bytes.
    MobyLodRecord r;
    r.alpha = 100;
    r.lod_tint = 1;
    r.metal = 0xC0;
    r.glow = 0x01102030;
    r.metal_vectors = l.basis;
    std::array<uint8_t, 64> c;
    encode_moby_lod_record(c, r);
    EXPECT_EQ(b, c);
}

// Truncation towards zero, saturated at both ends of i32; NaN gives 0.
TEST(MobyLod, SaturatingConversion) {
    const std::pair<float, int32_t> cases[] = {
        {std::nanf(""), 0},       {-0.9f, 0},           {1.9f, 1},
        {-1.9f, -1},              {2147483520.0f, 2147483520}, {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN}, {-3e38f, INT32_MIN},  {INFINITY, INT32_MAX},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(saturate_i32(in), want) << in;
}

// Render rows back to game axes: the chosen rows in the chosen order, each
// (x, −z, y) divided by the scale.
TEST(MobyLod, RenderRowsBackToGameAxes) {
    const std::array<std::array<float, 4>, 4> m = {
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    EXPECT_EQ(render_rows_to_game({0, 1, 2}, m, 1), (std::array<float, 9>{1, -3, 2, 5, -7, 6, 9, -11, 10}));
    EXPECT_EQ(render_rows_to_game({3, 0, 3}, m, 2), (std::array<float, 9>{6.5f, -7.5f, 7, 0.5f, -1.5f, 1, 6.5f, -7.5f, 7}));
}

// The sphere in world units: the local centre turned by the rows (not the
// columns: a quarter turn about z and its transpose give different centres),
// scaled, and added to 1024 t; the radius scaled.
TEST(MobyLod, BoundsToWorld) {
    struct Case {
        const char* what;
        std::array<float, 3> t;
        std::array<float, 9> rows;
        float s;
        std::array<float, 4> sphere, want;
    };
    const std::array<float, 9> quarter{0, 1, 0, -1, 0, 0, 0, 0, 1}, back{0, -1, 0, 1, 0, 0, 0, 0, 1};
    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Case cases[] = {
        {"a quarter turn", {1, 2, 3}, quarter, 2, {1, 2, 3, 5}, {1020, 2050, 3078, 10}},
        {"its transpose", {1, 2, 3}, back, 2, {1, 2, 3, 5}, {1028, 2046, 3078, 10}},
        {"scale 0: the position alone", {-1, 0.5f, 4}, identity, 0, {7, 8, 9, 3}, {-1024, 512, 4096, 0}},
        {"a mirrored scale", {0, 0, 0}, identity, -0.5f, {2, 4, 6, 8}, {-1, -2, -3, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(moby_bounds_to_world(c.t, c.rows, c.s, c.sphere), c.want);
    }
}

TEST(MobyLodDeath, ARowPastTheMatrixStops) {
    const std::array<std::array<float, 4>, 4> m{};
    EXPECT_DEATH(render_rows_to_game({0, 4, 1}, m, 1), "index out of bounds: the len is 4 but the index is 4");
}

TEST(MobyLodDeath, ARecordShorterThan64BytesStops) {
    std::array<uint8_t, 10> short_buffer{};
    EXPECT_DEATH(moby_lod_level(short_buffer, MobyLodLevel{}), "index out of bounds: the len is 10 but the index is 63");
}

}  // namespace
}  // namespace qz::engine
