// Water bodies: the built record, the box and block tests of the body query,
// the surface height, the cuboid test, and both queries against a plainly
// written model over random bodies and points.
#include "qz-game/src/game_state/water_bodies.hpp"

#include <gtest/gtest.h>

#include <random>

#include "qz-game/src/spline/spline.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::ps2_flush_zero;
using formats::ps2_float_to_int;
using formats::ps2_int_to_float;

using formats::test::f;

WaterBodySource source(float x, float y, float base, uint16_t mask = 0xFFFF) {
    WaterBodySource s;
    s.origin_x = f(x);
    s.origin_y = f(y);
    s.base_height = f(base);
    s.block_mask = mask;
    return s;
}

WaterBodies bodies_of(std::vector<WaterBodySource> sources) {
    return water_bodies_new(sources, formats::RippleTables{}, {f(1.0f), f(0.0f)});
}

TEST(WaterBodiesNew, BuildsTheBodyWordsAndTheContainerConstants) {
    WaterBodySource s = source(24.0f, 40.0f, 3.0f, 0x1234);
    s.neighbours = {1, 2, 3, 4, 5, 6, 7, 8};
    s.carried = {0xA, 0xB, 0xC};
    s.surface_tag = 0x77;
    s.origin_y = Ps2Float::from_bits(0x00000005);  // a stray fraction under a zero exponent
    formats::RippleTables params;
    params.pairs[0] = {Ps2Float::from_host(0.5f).bits, 0x80000003};
    params.words[1] = 0xFFFFFFFF;
    params.order[2] = 24;
    params.params[7] = Ps2Float::from_bits(0x00400000);
    const WaterBodies w = water_bodies_new(std::vector{s}, params, {f(0.0f), f(2.0f)});

    ASSERT_EQ(w.bodies.size(), 1u);
    const WaterBody& b = w.bodies[0];
    using namespace water_word;
    // The box minimum is the origin less 8 in x and y and less 1 in z, in steps of 1/1024: (24 -
    // 8) * 1024 = 16384, (0 - 8) * 1024 = -8192, (3 - 1) * 1024 = 2048. Neighbour bytes pack
    // lowest first, 1, 2, 3, 4 into 0x04030201. Word 18 has the surface tag 0x77 above the mask
    // 0x1234. Word 13 keeps the raw pattern 5, while kOriginY holds it flushed to 0.
    const std::vector<std::pair<size_t, uint32_t>> words = {
        {kScrollU, 0},           {kScrollSpeedU, 0xbad1b717}, {kScrollSpeedV, 0xbad1b717},
        {kPhaseA, 0x3fc90fdb},   {kPhaseB, 0xbfc90fdb},       {kPhaseSpeedA, 0x3ca3d70a},
        {kPhaseSpeedB, 0xbcfdf3b6}, {kExtentX, 16384},        {kExtentY, 16384},
        {10, 0x04030201},        {11, 0x08070605},            {12, f(24.0f).bits},
        {13, 0x00000005},        {kBaseHeightCopy, f(3.0f).bits}, {15, 0xA},
        {17, 0xC},               {18, 0x00771234},            {kOriginX, f(24.0f).bits},
        {kOriginY, 0},           {kBaseHeight, f(3.0f).bits}, {kWobble, 0x3cf5c28f},
        {kEdgeFlags, 0},         {kBoxMinX, 16384},           {kBoxMinY, wrapping_cast<uint32_t>(-8192)},
        {kBoxMinZ, 2048},        {kBlockMask, 0x1234},
    };
    for (const auto& [word, value] : words) EXPECT_EQ(b.words[word], value) << "word " << word;

    EXPECT_EQ(w.uv_points.size(), 46u);
    EXPECT_EQ(w.uv_points[0][0], f(0.5f));
    EXPECT_EQ(w.uv_points[0][1].bits, 0x80000000u);  // flushed
    EXPECT_EQ(w.uv_point_flags[1], -1);
    EXPECT_EQ(w.uv_order[2], 24);
    EXPECT_EQ(w.damping_threshold.bits, 0u);
    EXPECT_EQ(w.newest, 0u);
    EXPECT_EQ(w.previous, 1u);
    EXPECT_EQ(w.shown, 2u);
    EXPECT_EQ(w.last_result.active_zone, -1);
    EXPECT_EQ(w.step_accumulator.bits, 0x3f8ccccdu);
    EXPECT_TRUE(w.zones.empty() && w.zone_masks.empty() && w.drip_points.empty() && w.fountain_heights.empty());
    // Light along the direction's angle, console products with 0.57735.
    const auto sc = formats::ps2_sincos(ps2_atan2(f(0.0f), f(2.0f)));
    EXPECT_EQ(w.light[0], sc.cos * f(0.57735f));
    EXPECT_EQ(w.light[1], sc.sin * f(0.57735f));
    EXPECT_EQ(w.light[2].bits, 0xbf13cd36u);
}

TEST(WaterBodyAt, TheBoxIsHalfOpenAndTheLowerIndexWins) {
    // Body 0 at (24, 40), base 3: box x in [16, 32), y in [32, 48), z in [2, 4).
    // Body 1 overlaps it from x 24 on; body 2 is dead.
    const WaterBodies w = bodies_of({source(24, 40, 3), source(32, 40, 3), source(8, 8, 0, 0)});
    struct Case {
        const char* what;
        float x, y, z;
        bool found;
        uint64_t index;
    };
    // On a miss the index is the number of bodies, 3 here. Positions are compared in whole steps
    // of 1/1024: the float just below 16 becomes 16383, under the minimum of 16384, and z =
    // 2047/1024 + 2 becomes 4095, one step under the end at 4096. 3.0e38 * 1024 is beyond a 32-bit
    // integer and must not wrap into a box.
    const Case cases[] = {
        {"the box minimum is inside", 16.0f, 32.0f, 2.0f, true, 0},
        {"just below the minimum x", std::nextafter(16.0f, 0.0f), 40.0f, 3.0f, false, 3},
        {"x at min + 16384 is outside body 0 and inside body 1", 32.0f, 40.0f, 3.0f, true, 1},
        {"overlap: the lower index wins", 28.0f, 40.0f, 3.0f, true, 0},
        {"body 1 alone", 39.9f, 40.0f, 3.0f, true, 1},
        {"x past both", 40.0f, 40.0f, 3.0f, false, 3},
        {"y at min + 16384 is outside", 20.0f, 48.0f, 3.0f, false, 3},
        {"z at min z + 2047/1024 is inside", 20.0f, 40.0f, 2047.0f / 1024.0f + 2.0f, true, 0},
        {"z at min z + 2048/1024 is outside", 20.0f, 40.0f, 4.0f, false, 3},
        {"z below the box", 20.0f, 40.0f, 1.99f, false, 3},
        {"a dead body finds nothing", 8.0f, 8.0f, 0.0f, false, 3},
        {"the largest magnitude finds nothing", 3.0e38f, 40.0f, 3.0f, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(water_body_at(w, f(c.x), f(c.y), f(c.z)), (WaterBodyHit{c.found, c.index}));
    }
    EXPECT_EQ(water_body_at(WaterBodies{}, f(0), f(0), f(0)), (WaterBodyHit{false, 0}));
}

TEST(WaterBodyAt, OnlyTheLiveBlocksOfABodyCount) {
    // Blocks of 4 x 4 cells: bit 4 (row / 4) + column / 4. Only block 6
    // (rows 4..7, columns 8..11) is live.
    const WaterBodies w = bodies_of({source(8, 8, 0, 1u << 6)});
    struct Case {
        float x, y;
        bool found;
    };
    // The body's corner is at (0, 0), so positions are also columns and rows. (11.99, 7.99) is
    // column 11, row 7, giving 4 * (7 / 4) + 11 / 4 = 6, the live block. The misses land in blocks
    // around it: 5, 7, 2 and 10.
    const Case cases[] = {
        {8.0f, 4.0f, true},   {11.99f, 7.99f, true}, {7.99f, 4.0f, false},
        {12.0f, 4.0f, false}, {8.0f, 3.99f, false},  {8.0f, 8.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(water_body_at(w, f(c.x), f(c.y), f(0.0f)).found, c.found) << c.x << ", " << c.y;
}

TEST(WaterHeightAt, StillWaterIsTheBaseHeightAndDryLevelsAnswerNotFound) {
    // The buffers of a new body are flat, so the answer is the base alone. z only decides whether
    // the point is in the box, here from 6.3 up to 8.3: asking at 7.0 still gives 7.3.
    const WaterBodies w = bodies_of({source(100.5f, 200.25f, 7.3f)});
    for (float dx : {-8.0f, -3.7f, 0.0f, 5.5f, 7.99f})
        EXPECT_EQ(water_height_at(w, f(100.5f + dx), f(200.25f + dx / 2), f(7.0f)), (WaterHeight{true, f(7.3f)}));
    EXPECT_EQ(water_height_at(w, f(120.0f), f(200.0f), f(7.0f)), (WaterHeight{}));
    EXPECT_EQ(water_height_at(WaterBodies{}, f(100.0f), f(200.0f), f(7.0f)), (WaterHeight{}));
}

TEST(WaterHeightAt, ReadsTheShownBufferBilinearlyAndNeverColumn18) {
    WaterBodies w = bodies_of({source(8, 8, 1.0f)});
    // New bodies show buffer 2, so a query that ignored this setting would pick up the -50 put
    // there below.
    w.shown = 1;
    auto grid = w.bodies[0].heights(1);
    // Local (15.99, 2.5): cell (column 15, row 2), grid columns 16 and 17 of rows 3 and 4.
    grid[3 * 19 + 16] = f(1.0f).bits;
    grid[3 * 19 + 17] = f(2.0f).bits;
    grid[4 * 19 + 16] = f(3.0f).bits;
    grid[4 * 19 + 17] = f(5.0f).bits;
    // Column 18 is the last of the 19. Cell 15, the last one in a row of the body, uses columns 16
    // and 17, so a trace of the 1000 in the result would mean an index one too high.
    grid[3 * 19 + 18] = f(1000.0f).bits;
    grid[4 * 19 + 18] = f(1000.0f).bits;
    w.bodies[0].heights(2)[3 * 19 + 16] = f(-50.0f).bits;  // another buffer: not read

    const Ps2Float x = f(15.99f), y = f(2.5f);
    // About 0.99 and 0.5. The top edge gives 1 + 1 * 0.99 = 1.99, the bottom 3 + 2 * 0.99 = 4.98,
    // halfway between is 3.485, and the base makes it 4.485. Console subtraction is used instead
    // of literals because 15.99 is itself rounded and the result has to match exactly.
    const Ps2Float fx = x - ps2_int_to_float(15), fy = y - ps2_int_to_float(2);
    const Ps2Float top = f(1.0f) + (f(2.0f) - f(1.0f)) * fx;
    const Ps2Float bottom = f(3.0f) + (f(5.0f) - f(3.0f)) * fx;
    const Ps2Float want = top + (bottom - top) * fy + f(1.0f);
    EXPECT_EQ(water_height_at(w, x, y, f(1.0f)), (WaterHeight{true, want}));
}

TEST(WaterHeightAtDeathTest, AShownBufferPastTwoStops) {
    WaterBodies w = bodies_of({source(8, 8, 0)});
    w.shown = 3;
    // The buffers are numbered 0 to 2. The point is the body's centre, so the lookup finds the
    // body and goes on to its heights, where the bad number is used.
    EXPECT_DEATH(water_height_at(w, f(8), f(8), f(0)), "index out of bounds: the len is 3 but the index is 3");
}

TEST(PointInCuboid, EachAxisWithinOneOnTheRawPatterns) {
    WaterCuboidVolume c;
    c.position = {f(10), f(20), f(30)};
    // Each row scales the distance from the centre so that 1 is the limit: 0.5 reaches 2 units,
    // 0.25 reaches 4, 1.0 reaches 1. So x runs from 8 to 12, y from 16 to 24 and z from 29 to 31,
    // both ends inside. The 99 in fourth place must have no effect.
    c.rows = {{{f(0.5f), f(0), f(0), f(99)}, {f(0), f(0.25f), f(0), f(99)}, {f(0), f(0), f(1.0f), f(99)}}};
    struct Case {
        float x, y, z;
        bool inside;
    };
    const Case cases[] = {
        {10, 20, 30, true},   {12, 20, 30, true},   {12.0001f, 20, 30, false}, {8, 20, 30, true},
        {7.9999f, 20, 30, false}, {10, 24, 31, true}, {10, 16, 29, true},       {10, 24.01f, 30, false},
        {10, 20, 31.0001f, false},
    };
    for (const Case& k : cases) EXPECT_EQ(point_in_cuboid(c, {f(k.x), f(k.y), f(k.z)}), k.inside) << k.x << " " << k.y << " " << k.z;

    std::array<uint8_t, 128> record{};
    const auto put = [&](size_t at, float v) {
        const uint32_t b = f(v).bits;
        for (size_t i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(b >> (8 * i));
    };
    // The position starts at 48. The rows start at 64 and are 16 bytes apart, so rows[1][1] is at
    // 64 + 16 + 4 = 84 and rows[2][2] at 64 + 32 + 8 = 104.
    put(48, 10), put(52, 20), put(56, 30), put(64, 0.5f), put(84, 0.25f), put(104, 1.0f);
    const WaterCuboidVolume read = cuboid_volume_of(record);
    EXPECT_EQ(read.position, c.position);
    EXPECT_EQ(read.rows[1][1], f(0.25f));
    EXPECT_EQ(read.rows[2][2], f(1.0f));
}

// ---- The plain model ----------------------------------------------------------

struct ModelBody {
    Ps2Float ox, oy, base;  // flushed
    uint16_t mask;
    // Points into the WaterBodies under test, so that container must stay alive and its bodies
    // must not move while the model is in use.
    const WaterBody* heights;
};

int32_t fixed(Ps2Float v) { return ps2_float_to_int(ps2_flush_zero(v) * f(1024.0f)); }

// Walks the bodies in order and returns the first whose box holds the point and whose block under
// it is live. A dead block does not end the search: a later body overlapping the spot can still
// answer.
std::optional<size_t> model_at(const std::vector<ModelBody>& bodies, Ps2Float x, Ps2Float y, Ps2Float z) {
    for (size_t i = 0; i < bodies.size(); ++i) {
        const ModelBody& b = bodies[i];
        // 64 bits, because fixed() may return values near the 32-bit limit and adding 16384 must
        // not overflow. 16384 steps are 16 units, 2048 are 2.
        const int64_t lo_x = fixed(b.ox - f(8)), lo_y = fixed(b.oy - f(8)), lo_z = fixed(b.base - f(1));
        const int64_t X = fixed(x), Y = fixed(y), Z = fixed(z);
        if (X < lo_x || X >= lo_x + 16384 || Y < lo_y || Y >= lo_y + 16384 || Z < lo_z || Z >= lo_z + 2048) continue;
        const int32_t column = ps2_float_to_int(x - (b.ox - f(8)));
        const int32_t row = ps2_float_to_int(y - (b.oy - f(8)));
        // Row 6, column 9 gives (6 & 12) | (9 >> 2) = 4 | 2, so bit 6. The shift of the mask binds
        // before the & 1, which leaves that one bit.
        if ((b.mask >> ((row & 12) | ((column >> 2) & 3)) & 1) != 0) return i;
    }
    return std::nullopt;
}

std::optional<Ps2Float> model_height(const std::vector<ModelBody>& bodies, uint64_t shown, Ps2Float x, Ps2Float y,
                                     Ps2Float z) {
    x = ps2_flush_zero(x), y = ps2_flush_zero(y), z = ps2_flush_zero(z);
    const auto i = model_at(bodies, x, y, z);
    if (!i) return std::nullopt;
    const ModelBody& b = bodies[*i];
    const Ps2Float lx = x - (b.ox - f(8)), ly = y - (b.oy - f(8));
    const int32_t cx = ps2_float_to_int(lx), cy = ps2_float_to_int(ly);
    const Ps2Float fx = lx - ps2_int_to_float(cx), fy = ly - ps2_int_to_float(cy);
    // The grid has a border ahead of cell 0, so the corners of cell (cx, cy) are at columns cx + 1
    // and cx + 2 and rows cy + 1 and cy + 2.
    const auto h = [&](int r, int c) { return Ps2Float{b.heights->heights(shown)[size_t(r * 19 + c)]}; };
    const Ps2Float top = h(cy + 1, cx + 1) + (h(cy + 1, cx + 2) - h(cy + 1, cx + 1)) * fx;
    const Ps2Float bottom = h(cy + 2, cx + 1) + (h(cy + 2, cx + 2) - h(cy + 2, cx + 1)) * fx;
    // The order matters, base last: floats round at each step, and the test compares bits.
    return top + (bottom - top) * fy + b.base;
}

TEST(WaterQueries, AgreeWithThePlainModelOnRandomBodiesAndPoints) {
    std::mt19937 rng(20260);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int found = 0, points = 0;
    for (int level = 0; level < 20; ++level) {
        std::vector<WaterBodySource> sources;
        const int n = 1 + int(rng() % 12);
        for (int i = 0; i < n; ++i) {
            // Mostly on the 16-unit tiling, some anywhere, a few overlapping.
            float x = 8.0f + 16.0f * float(rng() % 60), y = 8.0f + 16.0f * float(rng() % 60);
            if (rng() % 4 == 0) x += unit(rng) * 16.0f, y -= unit(rng) * 16.0f;
            const uint16_t mask = rng() % 3 == 0 ? uint16_t(0xFFFF) : uint16_t(rng());
            sources.push_back(source(x, y, unit(rng) * 60.0f - 5.0f, mask));
        }
        WaterBodies w = bodies_of(sources);
        w.shown = rng() % 3;
        // Only the shown buffer gets random heights, so a read from another one would give flat
        // water and fail the comparison.
        for (WaterBody& b : w.bodies)
            for (uint32_t& h : b.heights(w.shown)) h = f(unit(rng) * 0.6f - 0.3f).bits;
        std::vector<ModelBody> model;
        for (size_t i = 0; i < w.bodies.size(); ++i)
            model.push_back({ps2_flush_zero(sources[i].origin_x), ps2_flush_zero(sources[i].origin_y),
                             ps2_flush_zero(sources[i].base_height), sources[i].block_mask, &w.bodies[i]});

        for (int k = 0; k < 500; ++k) {
            // Offsets reach 10 units sideways and 1.5 in height, a little past the box's 8 and 1,
            // so points fall on both sides of its faces. About 0.8 * 0.8 * 2/3 = 0.43 land in the
            // chosen box, and with roughly two thirds of the blocks live about 0.28 hit, before
            // counting other bodies. That clears the lower bound of a fifth at the end.
            const WaterBodySource& near = sources[rng() % sources.size()];
            const Ps2Float x = f(near.origin_x.to_host() + unit(rng) * 20.0f - 10.0f);
            const Ps2Float y = f(near.origin_y.to_host() + unit(rng) * 20.0f - 10.0f);
            const Ps2Float z = f(near.base_height.to_host() + unit(rng) * 3.0f - 1.5f);
            const auto want_at = model_at(model, x, y, z);
            const WaterBodyHit got_at = water_body_at(w, x, y, z);
            ASSERT_EQ(got_at.found, want_at.has_value()) << x.to_host() << ", " << y.to_host() << ", " << z.to_host();
            EXPECT_EQ(got_at.index, want_at.value_or(w.bodies.size()));
            const auto want_h = model_height(model, w.shown, x, y, z);
            const WaterHeight got_h = water_height_at(w, x, y, z);
            ++points;
            found += got_h.found ? 1 : 0;
            ASSERT_EQ(got_h.found, want_h.has_value());
            if (want_h) {
                EXPECT_EQ(got_h.height.bits, want_h->bits) << x.to_host() << ", " << y.to_host();
            }
        }
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(found, points / 5);
    EXPECT_LT(found, points * 4 / 5);
}

}  // namespace
}  // namespace qz::game
