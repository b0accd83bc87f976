// The ripple simulation: the step against a plainly written model on a 2 x 2
// block of linked bodies, the rhythm of steps and blends over 120 ticks, the
// impulse rules, the zone switching with its drips, the build of the
// ripple-zone container and the drip timer.
#include "qz-game/src/water/manager_tick.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::SplitMix;
using formats::test::W;

constexpr uint8_t N = 255;

WaterBodySource source(float x, float y, std::array<uint8_t, 8> neighbours, uint16_t mask = 0xFFFF) {
    WaterBodySource s;
    s.origin_x = f(x);
    s.origin_y = f(y);
    s.base_height = f(2.0f);
    s.neighbours = neighbours;
    s.block_mask = mask;
    return s;
}

// Bodies 0 (0, 0), 1 (16, 0), 2 (0, 16), 3 (16, 16), each naming the others
// as its neighbours, and a dead body 4 that names body 0 as its -y neighbour.
WaterBodies block_of_four() {
    const std::vector<WaterBodySource> sources = {
        source(0, 0, {N, N, 2, 1, N, N, N, 3}),   source(16, 0, {N, 0, 3, N, N, N, 2, N}),
        source(0, 16, {0, N, N, 3, N, 1, N, N}),  source(16, 16, {1, 2, N, N, 0, N, N, N}),
        source(48, 48, {0, N, N, N, N, N, N, N}, 0)};
    WaterBodies w = water_bodies_new(sources, formats::RippleTables{}, {f(1.0f), f(0.0f)});
    w.damping_threshold = f(0.01f);
    return w;
}

// A height from a wide spread of exponents, tiny ones included, so that the
// quarter and sixteenth of the step meet their zero rule.
uint32_t random_height(SplitMix& r) {
    const uint32_t sign = r.below(2) << 31;
    switch (r.below(4)) {
        case 0: return sign | r.below(5u << 23);                                // exponent 0 to 4
        case 1: return sign | ((100 + r.below(27)) << 23) | r.below(1u << 23);  // near 1e-8 .. 1
        default: return f(static_cast<float>(r.below(2001)) / 1000.0f - 1.0f).bits;
    }
}

// ---- The model -----------------------------------------------------------------

uint32_t quarter(uint32_t h) {
    const uint32_t e = (h >> 23) & 0xFF;
    return e < 3 ? (h & 0x80000000u) : h - (2u << 23);
}
uint32_t sixteenth(uint32_t h) {
    const uint32_t e = (h >> 23) & 0xFF;
    return e < 5 ? (h & 0x80000000u) : h - (4u << 23);
}

// What each neighbour direction receives: the own points of a rectangle
// and where they land, less the points the table leaves out.
struct Overlap {
    int row_lo, row_hi, col_lo, col_hi, drow, dcol;
};
constexpr Overlap kOverlaps[8] = {
    {1, 2, 1, 16, 16, 0},  {1, 16, 1, 2, 0, 16}, {16, 16, 1, 16, -16, 0}, {1, 16, 16, 16, 0, -16},
    {1, 2, 1, 2, 16, 16},  {1, 1, 16, 16, 16, -16}, {16, 16, 1, 1, -16, 16}, {16, 16, 16, 16, -16, -16}};

// Copies the own points of body e (those `touched` allows) into the
// neighbours by the overlap rectangles.
void model_copy_out(std::vector<std::array<uint32_t, 1111>>& bodies, size_t e, size_t buffer,
                    const std::array<bool, 361>* touched = nullptr) {
    const auto& self = bodies[e];
    for (int dir = 0; dir < 8; ++dir) {
        const uint8_t n = static_cast<uint8_t>(self[10 + dir / 4] >> (8 * (dir % 4)));
        if (n == N || n >= bodies.size()) continue;
        const Overlap& o = kOverlaps[dir];
        for (int r = o.row_lo; r <= o.row_hi; ++r)
            for (int c = o.col_lo; c <= o.col_hi; ++c) {
                if (dir == 4 && r == 2 && c == 2) continue;
                if (touched && !(*touched)[19 * r + c]) continue;
                bodies[n][24 + 361 * buffer + 19 * (r + o.drow) + (c + o.dcol)] = bodies[e][24 + 361 * buffer + 19 * r + c];
            }
    }
}

void model_step(std::vector<std::array<uint32_t, 1111>>& bodies, size_t a, size_t b, uint32_t threshold) {
    constexpr int kAround[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (size_t e = 0; e < bodies.size(); ++e) {
        if ((bodies[e][1110] & 0xFFFF) == 0) continue;
        const std::array<uint32_t, 1111> before = bodies[e];
        for (int r = 1; r <= 16; ++r)
            for (int c = 1; c <= 16; ++c) {
                Ps2Float sum{};
                for (int i = 0; i < 8; ++i) {
                    const Ps2Float q{quarter(before[24 + 361 * a + 19 * (r + kAround[i][0]) + c + kAround[i][1]])};
                    sum = i == 0 ? q : formats::ps2_add(sum, q);
                }
                uint32_t& out = bodies[e][24 + 361 * b + 19 * r + c];
                Ps2Float v = formats::ps2_sub(sum, formats::ps2_flush_zero(Ps2Float{out}));
                if ((v.bits & 0x7FFFFFFFu) >= threshold) v = formats::ps2_sub(v, Ps2Float{sixteenth(v.bits)});
                out = v.bits;
            }
        model_copy_out(bodies, e, b);
    }
}

TEST(WaterRippleStep, MatchesThePlainModelOverLinkedBodies) {
    for (uint64_t trial = 0; trial < 6; ++trial) {
        SplitMix r{trial + 1};
        WaterBodies w = block_of_four();
        for (WaterBody& b : w.bodies)
            for (size_t i = water_word::kHeights; i < water_word::kHeights + 3 * kWaterGridPoints; ++i)
                b.words[i] = random_height(r);
        std::vector<std::array<uint32_t, 1111>> model;
        for (const WaterBody& b : w.bodies) model.push_back(b.words);
        size_t a = 0, b = 1;
        for (int step = 0; step < 5; ++step) {
            water_ripple_step(w);
            model_step(model, a, b, w.damping_threshold.bits);
            std::swap(a, b);
            ASSERT_EQ(w.newest, a);
            ASSERT_EQ(w.previous, b);
            for (size_t e = 0; e < model.size(); ++e)
                for (size_t i = 0; i < 1111; ++i)
                    ASSERT_EQ(w.bodies[e].words[i], model[e][i])
                        << "trial " << trial << " step " << step << " body " << e << " word " << i;
        }
    }
}

TEST(WaterRippleStep, DampsFromTheThresholdOn) {
    // A single point of 4t in the newest grid gives its neighbours exactly t.
    struct Case {
        uint32_t threshold_delta;  // the threshold's pattern less the neighbour value's
        bool damped;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        WaterBodies w = block_of_four();
        const Ps2Float t = f(0.25f);
        w.damping_threshold = Ps2Float{t.bits + c.threshold_delta};
        w.bodies[0].heights(0)[19 * 5 + 5] = f(1.0f).bits;
        water_ripple_step(w);
        const Ps2Float got{w.bodies[0].heights(1)[19 * 5 + 6]};
        EXPECT_EQ(got, c.damped ? t - f(0.25f / 16) : t) << c.threshold_delta;
        EXPECT_EQ(w.bodies[0].heights(1)[19 * 5 + 5], 0u);  // the point itself is not its own neighbour
    }
}

TEST(WaterRippleStep, SkipsDeadBodies) {
    WaterBodies w = block_of_four();
    w.bodies[4].heights(0)[19 * 8 + 8] = f(1.0f).bits;
    const WaterBody before = w.bodies[4];
    water_ripple_step(w);
    EXPECT_EQ(w.bodies[4], before);
}

// ---- The rhythm ----------------------------------------------------------------

TEST(WaterBodiesTick, StepsAtOnceThenBlendsUntilTheSumsReachTheStep) {
    WaterBodies w = block_of_four();
    w.bodies[0].heights(0)[19 * 8 + 8] = f(1.0f).bits;
    // The accumulator's own rule: console sums of 0.1, from 0.2 after a step,
    // until they reach 1.0 - 0.1.
    const Ps2Float fraction = w.step_fraction, limit = ps2::kOne - fraction;
    Ps2Float s = w.step_accumulator;
    uint64_t newest = 0, previous = 1;
    int steps = 0;
    std::vector<int> blends_between;
    int blends = 0;
    for (int tick = 0; tick < 120; ++tick) {
        const bool expect_step = s >= limit;
        const Ps2Float blend_s = s;
        const std::array<uint32_t, 1111> before = w.bodies[0].words;
        const bool stepped = water_bodies_tick(w);
        ASSERT_EQ(stepped, expect_step) << "tick " << tick;
        if (stepped) {
            std::swap(newest, previous);
            s = fraction + fraction;
            ++steps;
            if (tick > 0) blends_between.push_back(blends);
            blends = 0;
            EXPECT_EQ(w.shown, previous) << "tick " << tick;
        } else {
            s = s + fraction;
            ++blends;
            EXPECT_EQ(w.shown, 2u) << "tick " << tick;
            // One point of the blend: (1 - s) x previous + s x newest.
            const Ps2Float p{before[24 + 361 * previous + 19 * 8 + 9]}, n{before[24 + 361 * newest + 19 * 8 + 9]};
            EXPECT_EQ(w.bodies[0].heights(2)[19 * 8 + 9], ((ps2::kOne - blend_s) * p + blend_s * n).bits);
        }
        ASSERT_EQ(w.newest, newest);
        ASSERT_EQ(w.previous, previous);
        ASSERT_EQ(w.step_accumulator, s);
        if (tick == 0) {
            EXPECT_TRUE(stepped);  // built with 1.1: the first tick steps
            EXPECT_EQ(w.step_accumulator, f(0.2f));
        }
    }
    // The console sums of 0.1 from 0.2 stay below 0.9 for eight ticks (they
    // truncate): eight blends between two steps, a step every ninth tick.
    ASSERT_FALSE(blends_between.empty());
    for (int b : blends_between) EXPECT_EQ(b, 8);
    EXPECT_EQ(steps, 14);
}

// ---- Impulses ------------------------------------------------------------------

TEST(WaterBodiesHit, KeepsTheLargerMagnitudeAddsInAdditiveModeAndClampsToTheBody) {
    struct Case {
        const char* what;
        float x, y, radius, impulse;
        bool additive;
        uint32_t existing, shown;  // at grid point (6, 6)
        uint32_t expect;           // at grid point (6, 6)
        size_t cells;              // points written in body 0
    };
    const Case cases[] = {
        {"a larger existing magnitude stays", 5.0f - 8, 5.0f - 8, 0, 0.2f, false, f(-0.3f).bits, 0, f(-0.3f).bits, 1},
        {"a smaller one is replaced", 5.0f - 8, 5.0f - 8, 0, 0.2f, false, f(0.1f).bits, 0, f(0.2f).bits, 1},
        {"two zero exponents: the impulse", 5.0f - 8, 5.0f - 8, 0, 0.0f, false, 0x00000007, 0, 0, 1},
        {"additive adds the shown value", 5.0f - 8, 5.0f - 8, 0, 0.25f, true, f(0.5f).bits, f(0.5f).bits,
         f(0.75f).bits, 1},
        {"within one cell: the impulse whole", 5.25f - 8, 5.5f - 8, 0, 0.5f, false, 0, 0, f(0.5f).bits, 1},
        {"radius 1 around a grid point touches nine", 5.0f - 8, 5.0f - 8, 1, 0.5f, false, 0, 0, f(0.5f).bits, 9},
        {"a square past the body is cut to cells 0..15", -8.0f, -8.0f, 40, 0.5f, false, 0, 0,
         (f(0.5f) / formats::ps2_sqrt(f(50.0f))).bits, 256},
    };
    for (const Case& c : cases) {
        WaterBodies w = block_of_four();
        w.bodies[0].heights(w.newest)[19 * 6 + 6] = c.existing;
        w.bodies[0].heights(w.shown)[19 * 6 + 6] = c.shown;
        water_bodies_hit(w, f(c.x), f(c.y), f(c.radius), f(c.impulse), 0, 1, c.additive);
        EXPECT_EQ(w.bodies[0].heights(w.newest)[19 * 6 + 6], c.expect) << c.what;
        size_t written = 0;
        for (size_t r = 0; r < 19; ++r)
            for (size_t col = 0; col < 19; ++col) {
                const bool inside = r >= 1 && r <= 16 && col >= 1 && col <= 16;
                if (w.bodies[0].heights(w.newest)[19 * r + col] != 0) {
                    EXPECT_TRUE(inside) << c.what << " wrote " << r << "," << col;
                    ++written;
                }
            }
        if (c.expect != 0) {
            EXPECT_EQ(written, c.cells) << c.what;
        }
    }
}

TEST(WaterBodiesHit, CopiesEdgePointsToTheNeighbours) {
    WaterBodies w = block_of_four();
    // Body 3's own corner (1, 1): its -y neighbour 1 shows it at (17, 1), its
    // -x neighbour 2 at (1, 17), the corner neighbour 0 at (17, 17).
    water_bodies_hit(w, f(16 - 8), f(16 - 8), f(0), f(0.5f), 3, 4, false);
    const uint32_t v = f(0.5f).bits;
    EXPECT_EQ(w.bodies[3].heights(0)[19 * 1 + 1], v);
    EXPECT_EQ(w.bodies[1].heights(0)[19 * 17 + 1], v);
    EXPECT_EQ(w.bodies[2].heights(0)[19 * 1 + 17], v);
    EXPECT_EQ(w.bodies[0].heights(0)[19 * 17 + 17], v);
    // A range of bodies past the count stops at the last body; first >= last does nothing.
    WaterBodies v2 = block_of_four();
    water_bodies_hit(v2, f(0), f(0), f(0), f(0.5f), 2, 2, false);
    EXPECT_EQ(v2, block_of_four());
    water_bodies_hit(v2, f(48), f(48), f(0), f(0.5f), 4, 99, false);
    EXPECT_NE(v2.bodies[4].heights(0)[19 * 9 + 9], 0u);
    // A neighbour byte past the list that is not 255 names no body: the own
    // point is written, no copy is made.
    const std::vector<WaterBodySource> lone_source = {source(0, 0, {3, 3, 3, 3, 3, 3, 3, 3})};
    WaterBodies lone = water_bodies_new(lone_source, formats::RippleTables{}, {f(1.0f), f(0.0f)});
    water_bodies_hit(lone, f(-8), f(-8), f(0), f(0.5f), 0, 1, false);
    ASSERT_EQ(lone.bodies.size(), 1u);
    EXPECT_EQ(lone.bodies[0].heights(0)[19 * 1 + 1], v);
}

// The impulse as a plain model: every own point of every body in the range
// tested against the square, gx and gy grown cell by cell from the first
// cell of the square, the value kept or replaced, then the copies by the
// overlap rectangles.
void model_hit(std::vector<std::array<uint32_t, 1111>>& bodies, uint64_t newest, uint64_t shown, Ps2Float x,
               Ps2Float y, Ps2Float radius, Ps2Float impulse, uint64_t first, uint64_t last, bool additive) {
    using formats::ps2_float_to_int;
    for (uint64_t e = first; e < last && e < bodies.size(); ++e) {
        const Ps2Float bx = Ps2Float{bodies[e][19]} + f(-8.0f), by = Ps2Float{bodies[e][20]} + f(-8.0f);
        const Ps2Float lx = x - bx, ly = y - by;  // cells of 1.0
        const int32_t r0 = std::max(ps2_float_to_int(ly - radius), 0), r1 = std::min(ps2_float_to_int(ly + radius), 15);
        const int32_t c0 = std::max(ps2_float_to_int(lx - radius), 0), c1 = std::min(ps2_float_to_int(lx + radius), 15);
        std::array<bool, 361> touched{};
        Ps2Float gy = by + ps2_int_to_float(r0);
        for (int32_t r = 0; r < 16; ++r) {
            if (r < r0 || r > r1) continue;
            Ps2Float gx = bx + ps2_int_to_float(c0);
            for (int32_t c = 0; c < 16; ++c) {
                if (c < c0 || c > c1) continue;
                const Ps2Float d2 = (x - gx) * (x - gx) + (y - gy) * (y - gy);
                const Ps2Float v = d2 < f(1.0f) ? impulse : impulse / formats::ps2_sqrt(d2);
                const size_t at = 19 * static_cast<size_t>(r + 1) + static_cast<size_t>(c + 1);
                uint32_t& cell = bodies[e][24 + 361 * newest + at];
                const Ps2Float old{cell};
                Ps2Float out = v;
                if (additive) out = v + Ps2Float{bodies[e][24 + 361 * shown + at]};
                else if ((old.exponent() | v.exponent()) != 0 && (old.bits & 0x7FFFFFFFu) > (v.bits & 0x7FFFFFFFu)) out = old;
                cell = out.bits;
                touched[at] = true;
                gx = gx + f(1.0f);
            }
            gy = gy + f(1.0f);
        }
        model_copy_out(bodies, e, newest, &touched);
    }
}

TEST(WaterBodiesHit, MatchesThePlainModel) {
    SplitMix r{99};
    for (int trial = 0; trial < 300; ++trial) {
        WaterBodies w = block_of_four();
        for (WaterBody& b : w.bodies)
            for (size_t i = water_word::kHeights; i < water_word::kHeights + 3 * kWaterGridPoints; ++i)
                b.words[i] = r.below(3) == 0 ? random_height(r) : 0;
        std::vector<std::array<uint32_t, 1111>> model;
        for (const WaterBody& b : w.bodies) model.push_back(b.words);
        const Ps2Float x = f(static_cast<float>(r.below(4000)) / 100.0f - 10.0f);
        const Ps2Float y = f(static_cast<float>(r.below(4000)) / 100.0f - 10.0f);
        const Ps2Float radius = f(static_cast<float>(r.below(600)) / 100.0f);
        const Ps2Float impulse = f(static_cast<float>(r.below(200)) / 100.0f - 1.0f);
        const uint64_t first = r.below(5), last = r.below(7);
        const bool additive = r.below(2) == 1;
        water_bodies_hit(w, x, y, radius, impulse, first, last, additive);
        model_hit(model, w.newest, w.shown, x, y, radius, impulse, first, last, additive);
        for (size_t e = 0; e < model.size(); ++e)
            for (size_t i = 0; i < 1111; ++i)
                ASSERT_EQ(w.bodies[e].words[i], model[e][i]) << "trial " << trial << " body " << e << " word " << i;
    }
}

// ---- Zones ---------------------------------------------------------------------

WaterCuboidVolume unit_cube_at(float x, float y, float z, float half) {
    WaterCuboidVolume c;
    c.position = {f(x), f(y), f(z)};
    c.rows = {{{f(1 / half), f(0), f(0), f(0)}, {f(0), f(1 / half), f(0), f(0)}, {f(0), f(0), f(1 / half), f(0)}}};
    return c;
}

TEST(RippleZonesUpdate, SwitchesZonesByTheViewerAndStartsDrips) {
    WaterBodies base = block_of_four();
    base.zones = {{0, 2, -1}, {2, 9, 1}, {-3, 1, 1}};  // zone 1 runs past the last body
    base.zone_masks = {0x0001, 0x0002, 0x0004};         // nothing for bodies 3 and 4
    base.zone_cuboids = {0, 1, 7};                      // zone 2's cuboid does not exist
    const std::vector<WaterCuboidVolume> cuboids = {unit_cube_at(0, 0, 0, 4), unit_cube_at(100, 0, 0, 4)};

    // The viewer in no zone: every zone's bodies go dead, no draw, the tick runs.
    WaterBodies w = base;
    uint32_t seed = 77;
    const WaterLastResult away = ripple_zones_update(w, {f(50), f(50), f(0)}, cuboids, seed);
    EXPECT_EQ(away.active_zone, -1);
    EXPECT_EQ(seed, 77u);
    EXPECT_TRUE(away.stepped);
    for (const WaterBody& b : w.bodies) EXPECT_EQ(b.block_mask(), 0);
    EXPECT_EQ(w.last_result, away);

    // In zone 1 (divisor 1): bodies 2, 3 and 4 live with their masks, a drip
    // each: a step, then two offsets.
    w = base;
    seed = 77;
    const WaterLastResult in = ripple_zones_update(w, {f(100.5f), f(0), f(0)}, cuboids, seed);
    EXPECT_EQ(in.active_zone, 1);
    EXPECT_EQ(in.drips_started, 3);
    EXPECT_EQ(seed, rand_steps(77, 9));
    EXPECT_EQ(w.bodies[0].block_mask(), 0);
    EXPECT_EQ(w.bodies[2].block_mask(), 0x0004);
    EXPECT_EQ(w.bodies[3].block_mask(), 0);
    // Zone 2 (its first body clamped to 0, its cuboid missing) is switched off.
    EXPECT_EQ(w.bodies[0].block_mask(), 0);

    // The drip of body 2: (origin + dx, origin + dy), radius 1, -0.05, additive.
    WaterBodies expect = base;
    uint32_t s = 77;
    rand_next(s);
    const Ps2Float dx = ps2_rand_float(s, f(-4), f(4)), dy = ps2_rand_float(s, f(-4), f(4));
    expect.bodies[2].words[water_word::kBlockMask] = 0x0004;
    water_bodies_hit(expect, f(0) + dx, f(16) + dy, f(1), f(-0.05f), 2, 3, true);
    for (size_t r = 1; r <= 16; ++r)
        for (size_t c = 1; c <= 16; ++c)
            EXPECT_EQ(w.bodies[2].heights(0)[19 * r + c], expect.bodies[2].heights(0)[19 * r + c]) << r << "," << c;
}

TEST(RippleZonesUpdate, ADripDivisorLeavesOutBodiesAndZeroStops) {
    WaterBodies base = block_of_four();
    base.zones = {{0, 4, 3}};
    base.zone_masks = {1, 1, 1, 1};
    base.zone_cuboids = {0};
    const std::vector<WaterCuboidVolume> cuboids = {unit_cube_at(0, 0, 0, 4)};
    WaterBodies w = base;
    uint32_t seed = 5;
    const WaterLastResult r = ripple_zones_update(w, {f(0), f(0), f(0)}, cuboids, seed);
    // Each body takes a step; only those whose field divides by 3 draw two more.
    uint32_t s = 5;
    int drips = 0;
    for (int b = 0; b < 4; ++b)
        if (rand_field15(rand_next(s)) % 3 == 0) {
            rand_next(s), rand_next(s);
            ++drips;
        }
    EXPECT_EQ(r.drips_started, drips);
    EXPECT_EQ(seed, s);

    w = base;
    w.zones[0].drip_divisor = 0;
    EXPECT_DEATH(ripple_zones_update(w, {f(0), f(0), f(0)}, cuboids, seed),
                 "randi\\(0\\): division by zero \\(break 7 on the PS2\\)");
}

// ---- The ripple-zone container and the drip timer ----------------------------

TEST(RippleZonesBuild, CopiesTheDataStillsFourScrollsAndAgitates) {
    formats::WaterManagerData data;
    for (int i = 0; i < 21; ++i) {
        formats::BodyHeader h;
        h.floats_0 = {W(0x030201FFu), W(0xFFFFFF04u)};
        h.float_8 = f(16.0f * i);
        h.words_12 = {f(8.0f).bits, f(1.5f).bits};
        h.word_20 = 0xA0 + i;
        h.word_24 = 0xB0;
        h.byte_28 = 1, h.byte_29 = 2, h.half_30 = 0x0403;
        h.word_68 = 0x00550000u | static_cast<uint32_t>(0x100 + i);
        data.bodies.push_back(h);
    }
    data.managers = {{0, 5, 0xFFFFFFFFu}, {5, 16, 2}};
    data.body_tags = {1, 2, 3};
    data.quads[1] = {f(1).bits, f(2).bits, f(3).bits, f(4).bits};
    data.block[19] = 9;
    const std::vector<int32_t> cuboids = {4, -1};
    uint32_t seed = 1234;
    const WaterBodies w = ripple_zones_build(data, cuboids, {f(0), f(1)}, seed);

    ASSERT_EQ(w.bodies.size(), 21u);
    const WaterBody& b = w.bodies[7];
    EXPECT_EQ(b.words[10], 0x030201FFu);
    EXPECT_EQ(b.words[11], 0xFFFFFF04u);
    EXPECT_EQ(b.f32(water_word::kOriginX), f(112.0f));
    EXPECT_EQ(b.f32(water_word::kOriginY), f(8.0f));
    EXPECT_EQ(b.f32(water_word::kBaseHeight), f(1.5f));
    EXPECT_EQ(b.words[15], 0xA7u);
    EXPECT_EQ(b.words[17], 0x04030201u);
    EXPECT_EQ(b.words[18], 0x00550107u);
    EXPECT_EQ(b.block_mask(), 0x0107);
    ASSERT_EQ(w.zones.size(), 2u);
    EXPECT_EQ(w.zones[0], (RippleZone{0, 5, -1}));
    EXPECT_EQ(w.zone_masks, data.body_tags);
    EXPECT_EQ(w.zone_cuboids, cuboids);
    ASSERT_EQ(w.drip_points.size(), 5u);
    EXPECT_EQ(w.drip_points[1], formats::test::v4(1, 2, 3, 4));
    ASSERT_EQ(w.fountain_heights.size(), 20u);
    EXPECT_EQ(w.fountain_heights[19], 9);
    for (size_t e = 0; e < 21; ++e) {
        const bool still = e >= 13 && e <= 16;
        EXPECT_EQ(w.bodies[e].words[water_word::kScrollSpeedV], still ? 0u : 0xbad1b717u) << e;
        EXPECT_EQ(w.bodies[e].words[water_word::kScrollSpeedU], 0xbad1b717u) << e;
        EXPECT_EQ(w.bodies[e].words[water_word::kEdgeFlags], e == 15 ? 8u : 0u) << e;
    }
    // Two disturbances a body, two draws each.
    EXPECT_EQ(seed, rand_steps(1234, 21 * 4));
    bool moved = false;
    for (const WaterBody& body : w.bodies)
        for (uint32_t h : body.heights(0)) moved = moved || h != 0;
    EXPECT_TRUE(moved);
}

TEST(RippleDripTimer, FiresWhenTheTimerRunsOutInZonesZeroAndSix) {
    WaterBodies w = block_of_four();
    w.drip_points = {formats::test::v4(1, 2, 3, 4), formats::test::v4(5, 6, 7, 8)};
    uint32_t seed = 99;
    w.drip_timer = 2;
    EXPECT_FALSE(ripple_drip_timer(w, 3, seed).first);
    EXPECT_EQ(w.drip_timer, 2);  // other zones leave the timer alone
    EXPECT_FALSE(ripple_drip_timer(w, 6, seed).first);
    EXPECT_EQ(w.drip_timer, 1);
    EXPECT_EQ(seed, 99u);

    // Seeds whose first field picks a point that exists and one that does not.
    for (uint32_t start = 1; start < 200; ++start) {
        w.drip_timer = 1;
        seed = start;
        const auto [fired, p] = ripple_drip_timer(w, 0, seed);
        ASSERT_TRUE(fired);
        uint32_t s = start;
        const uint32_t k = rand_field15(rand_next(s)) % 5;
        const Ps2Float rx = ps2_rand_float(s, f(-0.15f), f(0.15f)), ry = ps2_rand_float(s, f(-0.15f), f(0.15f));
        const Ps2Vec q = k < 2 ? w.drip_points[k] : Ps2Vec{};
        EXPECT_EQ(p.x, f(q.x.to_host() + rx.to_host()));
        EXPECT_EQ(p.y, f(q.y.to_host() + ry.to_host()));
        EXPECT_EQ(p.z, q.z);
        EXPECT_EQ(p.w, q.w);
        EXPECT_EQ(seed, s);
    }
}

// ---- The manager's tick -----------------------------------------------------------

// Zone 0 without drips of its own: only the timer draws. A timer of 2 only
// counts down; one of 1 runs out: a direct step, two draws, a direct step,
// and the new timer (300..1200) from the last; the count goes up by one.
TEST(WaterManagerTick, TheDripTimerOfZonesZeroAndSix) {
    WaterBodies base = block_of_four();
    base.zones = {{0, 2, -1}};
    base.zone_masks = {0x0001};
    base.zone_cuboids = {0};
    base.drip_points = {{f(1), f(2), f(3), f(0)}};
    const std::vector<WaterCuboidVolume> cuboids = {unit_cube_at(0, 0, 0, 4)};
    FountainParticlesPool pool;
    struct Case {
        int32_t timer;
        bool fires;
    };
    for (const Case c : {Case{2, false}, Case{1, true}, Case{0, true}, Case{-5, true}}) {
        WaterBodies w = base;
        w.drip_timer = c.timer;
        // The zones' own step first, on a copy: where the timer's draws start.
        WaterBodies zones_only = base;
        uint32_t s = 4242;
        ripple_zones_update(zones_only, {f(0), f(0), f(0)}, cuboids, s);
        uint32_t seed = 4242;
        const WaterLastResult r = water_manager_tick(w, {f(0), f(0), f(0)}, cuboids, seed, 0, nullptr, pool);
        EXPECT_EQ(r.active_zone, 0);
        EXPECT_EQ(w.last_result, r);
        if (!c.fires) {
            EXPECT_EQ(seed, s) << c.timer;
            EXPECT_EQ(w.drip_timer, c.timer - 1);
            EXPECT_EQ(r.timed_drips, 0);
            continue;
        }
        rand_next(s);
        const Ps2Float lo = Ps2Float::from_bits(0xbe19999a), hi = Ps2Float::from_bits(0x3e19999a);
        ps2_rand_float(s, lo, hi);
        ps2_rand_float(s, lo, hi);
        const uint32_t last = rand_next(s);
        EXPECT_EQ(seed, s) << c.timer;
        EXPECT_EQ(w.drip_timer, int32_t(((last >> 16) & 0x7FFF) % 901 + 300)) << c.timer;
        EXPECT_GE(w.drip_timer, 300);
        EXPECT_LE(w.drip_timer, 1200);
        EXPECT_EQ(r.timed_drips, 1);
    }
    // Zone 5: the fountain's result, its droplets counted, is the tick's and
    // the container's (against the zones step and the fountain run by hand,
    // for the first seed that throws a droplet).
    WaterBodies fountain = base;
    fountain.zones.assign(6, {0, 1, -1});
    fountain.zone_masks.assign(6, 0x0001);
    fountain.zone_cuboids = {7, 7, 7, 7, 7, 0};
    bool thrown = false;
    for (uint32_t start = 1; start < 200 && !thrown; ++start) {
        WaterBodies by_hand = fountain;
        uint32_t s = start;
        const WaterLastResult zones = ripple_zones_update(by_hand, {f(0), f(0), f(0)}, cuboids, s);
        ASSERT_EQ(zones.active_zone, 5);
        ripple_fountain(by_hand, zones, s, 3, nullptr, pool);
        if (by_hand.last_result.fountain_droplets == 0) continue;
        WaterBodies w5 = fountain;
        uint32_t seed5 = start;
        const WaterLastResult r5 = water_manager_tick(w5, {f(0), f(0), f(0)}, cuboids, seed5, 3, nullptr, pool);
        EXPECT_EQ(r5, by_hand.last_result);
        EXPECT_EQ(w5.last_result, r5);
        EXPECT_EQ(seed5, s);
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    // Outside every zone: no timer step, no draw.
    WaterBodies w = base;
    w.drip_timer = 1;
    WaterBodies zones_only = base;
    uint32_t s = 4242;
    ripple_zones_update(zones_only, {f(50), f(50), f(0)}, cuboids, s);
    uint32_t seed = 4242;
    const WaterLastResult away = water_manager_tick(w, {f(50), f(50), f(0)}, cuboids, seed, 0, nullptr, pool);
    EXPECT_EQ(away.active_zone, -1);
    EXPECT_EQ(w.drip_timer, 1);
    EXPECT_EQ(seed, s);
}

}  // namespace
}  // namespace qz::game
