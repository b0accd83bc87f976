/*
 * Checks the beam drawing of the barrier and the curtain from the bottom up: one strip of quads,
 * the stepping and storage of a beam set, then the two hooks that turn a set into a batch. A set
 * is stepped with a seed, and its points pass through a frame matrix and beam_strip_push to become
 * quads, which are compared with a model in doubles or with worked values. A beam's counter
 * decides both when it is laid again and how bright it is. The barrier hook reads the shared set
 * in the game state, the curtain hook the curtain's own pvars.
 */
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using BarrierPoints = std::array<BeamSet::Vec4, BeamSet::kPoints>;

Ps2Float bw(float v) { return Ps2Float::from_host(v); }
// Results are brought back to host floats before they are compared, so the tolerances in these
// tests are ordinary host ones.
float bh(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

// Fills all kPoints entries, even when a case uses fewer. The middle lane grows with the square of
// the index, so the strip bends and a quad built from the wrong pair of points lands elsewhere:
// point 10 is (0, 3, -2).
BarrierPoints barrier_test_points() {
    BarrierPoints pts{};
    for (uint64_t j = 0; j < BeamSet::kPoints; ++j) {
        const float t = static_cast<float>(j);
        pts[j] = {0.1f * t - 1.0f, 0.03f * t * t, -0.2f * t, 1.0f};
    }
    return pts;
}

// The fade, written from the cycle's description: rising from 0 to the
// midpoint, falling to 0 at the period.
double barrier_model_fade(int c, int mid, int period) {
    // With mid 22 and period 45, counter 7 gives 7/22 = 0.318 and counter 30 gives 15/23 = 0.652.
    // The slopes differ because 22 is not half of 45, yet both sides reach 1.0 at the midpoint.
    // mid has to be above zero, since counter 0 is divided by it.
    if (c <= mid) return static_cast<double>(c) / mid;
    return static_cast<double>(period - c) / (period - mid);
}

// Blends the four bytes separately, lowest byte first, and cuts the fraction off instead of
// rounding. For full 0x80c04070, empty 0x00ff0000 and w = 15/23 the bytes come to 73.04, 41.7,
// 213.9 and 83.5, which gives 0x53d52949. Rounding would make three of the four bytes one too high
// or leave them to chance, and the test compares colours exactly.
uint32_t barrier_model_colour(uint32_t full, uint32_t empty, double w) {
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const double e = (empty >> (8 * ch)) & 0xff, f = (full >> (8 * ch)) & 0xff;
        double v = std::trunc(e + (f - e) * w);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= static_cast<uint32_t>(v) << (8 * ch);
    }
    return out;
}

// Runs beam_frame_matrix and beam_strip_push together, since the strip's corners depend on the
// frame's row order as well as on its own offsets. The cases vary the counter over both slopes of
// the fade and both of its dark ends, and the point count down to the smallest that still gives a
// quad.
TEST(RirizBeamStrip, QuadsMatchAPlainModelOfThePointsInTheFrame) {
    struct Case {
        const char* name;
        uint64_t count;
        int counter;
        std::array<float, 3> a, b;
        float scale;
    };
    const Case cases[] = {
        {"fresh beam, invisible", 30, 45, {0, 0, 0}, {0, 0, 0}, 1.0f},
        {"brightest at the midpoint", 30, 22, {0.3f, -0.2f, 1.1f}, {0, 0, 0}, 1.5f},
        {"rising", 12, 7, {0, 0, 0.7f}, {1.0472f, 0, 0}, 1.5f},
        {"falling", 2, 30, {-2.0f, 0.4f, 3.0f}, {0, 0, 3.14159265f}, 1.6f},
        {"end of cycle", 30, 0, {0.1f, 0.2f, 0.3f}, {-1.0472f, 0.5f, 0.2f}, 2.0f},
    };
    const BarrierPoints pts = barrier_test_points();
    const std::array<float, 3> centre{10.0f, -4.0f, 2.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<Ps2Float, 3> a{bw(c.a[0]), bw(c.a[1]), bw(c.a[2])};
        const std::array<Ps2Float, 3> b{bw(c.b[0]), bw(c.b[1]), bw(c.b[2])};
        const BarrierFrame m = beam_frame_matrix(a, c.scale, b);
        // The frame against the product of the two console rotations in doubles.
        const Ps2Mat34 ea = formats::euler_to_matrix(a[0], a[1], a[2]);
        const Ps2Mat34 eb = formats::euler_to_matrix(b[0], b[1], b[2]);
        const auto lane = [](const Ps2Vec& v, int j) { return static_cast<double>(bh(j == 0 ? v.x : j == 1 ? v.y : v.z)); };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // The expected entry is scale times the product of b's matrix and a's, in that
                // order. Points are multiplied in as row vectors, so a point is turned by b first
                // and by a second; swapping the factors would change every case where both turns
                // matter.
                double s = 0;
                for (int k = 0; k < 3; ++k) s += lane(eb[i], k) * lane(ea[k], j);
                EXPECT_NEAR(m[i][j], c.scale * s, 1e-5) << i << "," << j;
            }
        FxPrimBatch batch;
        // The style holds the full colour, the empty colour, the period, the midpoint, the
        // counter, the texture step per point and the texture offset.
        const BeamStyle style{0x80c04070u, 0x00ff0000u, 45, 22, c.counter, 0.25f, 0.375f};
        beam_strip_push(pts, c.count, m, centre, style, batch);
        ASSERT_EQ(batch.prims.size(), c.count - 1);
        const uint32_t colour = barrier_model_colour(0x80c04070u, 0x00ff0000u, barrier_model_fade(c.counter, 22, 45));
        // The offset d is added on all three lanes before the frame is applied, so the strip's
        // width is turned and scaled with the beam. The centre is added last and stays unscaled.
        const auto place = [&](const BeamSet::Vec4& p, double d, int i) {
            return centre[i] + (p[0] + d) * m[0][i] + (p[1] + d) * m[1][i] + (p[2] + d) * m[2][i];
        };
        for (uint64_t q = 1; q < c.count; ++q) {
            const FxPrim& prim = batch.prims[q - 1];
            // Corner order is low then high side of the earlier point, then low then high side of
            // the later one. The texture checks below rely on the same order.
            const std::array<std::pair<const BeamSet::Vec4*, double>, 4> want{
                {{&pts[q - 1], -0.05}, {&pts[q - 1], 0.05}, {&pts[q], -0.05}, {&pts[q], 0.05}}};
            for (int k = 0; k < 4; ++k) {
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(prim.corners[k][i], place(*want[k].first, want[k].second, i), 1e-4);
                EXPECT_EQ(prim.colours[k], colour);
            }
            // The coordinate runs along the strip: quad 1 spans 0.625 to 0.875 and quad 2 starts
            // at 0.875, so the texture continues without a seam. The other coordinate is 0 on the
            // low side and 1 on the high side.
            const float ua = 0.25f * static_cast<float>(q) + 0.375f, ub = 0.25f * static_cast<float>(q + 1) + 0.375f;
            EXPECT_FLOAT_EQ(prim.uv[0][0], ua);
            EXPECT_FLOAT_EQ(prim.uv[1][0], ua);
            EXPECT_FLOAT_EQ(prim.uv[2][0], ub);
            EXPECT_FLOAT_EQ(prim.uv[3][0], ub);
            EXPECT_EQ(prim.uv[0][1], 0.0f);
            EXPECT_EQ(prim.uv[1][1], 1.0f);
            EXPECT_EQ(prim.uv[2][1], 0.0f);
            EXPECT_EQ(prim.uv[3][1], 1.0f);
        }
    }
}

TEST(RirizBeamStrip, FewerThanTwoPointsAddNoQuadAndTheFadeEndsAreDark) {
    const BarrierPoints pts = barrier_test_points();
    const BarrierFrame id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The count is unsigned, so count - 1 for zero points would wrap to a huge number; zero
    // therefore needs its own check beside one.
    for (uint64_t n : {uint64_t{0}, uint64_t{1}}) {
        FxPrimBatch batch;
        beam_strip_push(pts, n, id, {0, 0, 0}, {0x80c04070u, 0x00ff0000u, 45, 22, 22, 0.25f, 0}, batch);
        EXPECT_TRUE(batch.prims.empty()) << n;
    }
    // Counter 45 (just laid) and 0 (about to be laid) are the empty colour; 22 the full one.
    for (const auto& [counter, want] : {std::pair{45, 0x00ff0000u}, std::pair{0, 0x00ff0000u}, std::pair{22, 0x80c04070u}}) {
        FxPrimBatch batch;
        beam_strip_push(pts, 2, id, {0, 0, 0}, {0x80c04070u, 0x00ff0000u, 45, 22, counter, 0.25f, 0}, batch);
        ASSERT_EQ(batch.prims.size(), 1u);
        EXPECT_EQ(batch.prims[0].colours[0], want) << counter;
    }
}

// Of the starting counters only beam 0 stands at zero, so the first step lays that beam, sets its
// counter to 45 and lowers the other three by one. Point 29 ends at -2.5 + 29/6 = 2.333, one step
// short of +2.5.
TEST(RirizBeamSet, AFreshSetLaysOneBeamAtATimeDrawingThirtyDirections) {
    BeamSet set;
    EXPECT_EQ(set.counters, (std::array<int32_t, 4>{0, 11, 23, 34}));
    uint32_t seed = 0x1234567u;
    const uint32_t before = seed;
    const Ps2Float jitter = Ps2Float::from_bits(0x3BDA740Eu);  // 0.0066666673
    beam_set_step(set, seed, 5.0f, jitter, 45, 1);
    EXPECT_EQ(test::steps_between(before, seed), 90);  // 30 directions of three draws
    EXPECT_EQ(set.counters, (std::array<int32_t, 4>{45, 10, 22, 33}));
    // The laid beam is straight along lane 1 from -2.5 in steps of 1/6.
    for (uint64_t j = 0; j < 30; ++j) {
        EXPECT_EQ(set.points[0][j][0], 0.0f);
        EXPECT_NEAR(set.points[0][j][1], -2.5 + static_cast<double>(j) * 5.0 / 30.0, 1e-6) << j;
        EXPECT_EQ(set.points[0][j][2], 0.0f);
        EXPECT_EQ(set.points[0][j][3], 1.0f);
    }
    // Each delta is a third of the sum of three neighbouring draws, w zero.
    uint32_t replay = before;
    std::array<std::array<double, 3>, 30> r{};
    for (auto& v : r) {
        Ps2Vec d{};
        ps2_rand_direction(replay, ps2::kZero, jitter, d);
        v = {bh(d.x), bh(d.y), bh(d.z)};
    }
    for (uint64_t j = 0; j < 28; ++j) {
        // The factor is 0.333 and not 1/3; the tolerance of 1e-8 is tight enough to tell them
        // apart for sums above about 3e-5.
        for (int l = 0; l < 3; ++l) EXPECT_NEAR(set.deltas[0][j][l], 0.333 * (r[j][l] + r[j + 1][l] + r[j + 2][l]), 1e-8);
        EXPECT_EQ(set.deltas[0][j][3], 0.0f);
    }
    // The next step drifts the inner points only, drawing nothing.
    const BeamSet laid = set;
    const uint32_t mid = seed;
    beam_set_step(set, seed, 5.0f, jitter, 45, 1);
    EXPECT_EQ(seed, mid);
    EXPECT_EQ(set.points[0][0], laid.points[0][0]);
    EXPECT_EQ(set.points[0][29], laid.points[0][29]);
    // Delta j - 1 belongs to point j, which is why points 0 and 29 have none and stay where they
    // were laid.
    for (uint64_t j = 1; j < 29; ++j)
        for (int l = 0; l < 4; ++l) EXPECT_FLOAT_EQ(set.points[0][j][l], laid.points[0][j][l] + laid.deltas[0][j - 1][l]);
    EXPECT_EQ(set.counters[0], 44);
}

TEST(RirizBeamSet, EveryBeamIsLaidOnceInEachCycleOfFortySixSteps) {
    BeamSet set;
    uint32_t seed = 99;
    std::array<int, 4> laid{};
    // A counter takes 45 steps to fall from 45 to 0 and one more to be laid again, hence 46.
    // Starting at 0, 11, 23 and 34 the beams are laid at steps 0, 11, 23 and 34, then 46, 57 and
    // so on, so 138 steps lay each one three times.
    for (int step = 0; step < 46 * 3; ++step) {
        const BeamSet before = set;
        const uint32_t s0 = seed;
        beam_set_step(set, seed, 9.5f, bw(0.0066666673f), 45, 0);
        int count = 0;
        for (int k = 0; k < 4; ++k)
            if (before.counters[k] == 0) {
                ++laid[k];
                ++count;
                EXPECT_EQ(set.counters[k], 45);
                EXPECT_FLOAT_EQ(set.points[k][29][0], 9.5f / 2.0f - 9.5f / 30.0f);
            }
        EXPECT_LE(count, 1) << step;  // the staggered counters never meet
        EXPECT_EQ(test::steps_between(s0, seed), 90 * count) << step;
    }
    EXPECT_EQ(laid, (std::array<int, 4>{3, 3, 3, 3}));
}

TEST(RirizBeamSet, TheStoredLayoutReadsBackAndAShortBlockStops) {
    std::vector<uint8_t> block(curtain_pvar::kBlock, 0);
    // Writes the word byte by byte, lowest first, so the stored layout does not depend on the
    // host's byte order.
    const auto put = [&](uint64_t off, uint32_t bits) {
        for (int i = 0; i < 4; ++i) block[off + i] = static_cast<uint8_t>(bits >> (8 * i));
    };
    put(0x1e0 * 2 + 16 * 29 + 8, std::bit_cast<uint32_t>(7.5f));  // beam 2, point 29, z
    // Delta rows have the same 0x1e0 stride as the points although only 28 of the 30 places are
    // used. For beam 3, place 29 would start at 0x790 + 0x5a0 + 0x1d0 = 0xf00, exactly where the
    // counters begin, so going past delta 27 must not happen.
    put(0x790 + 0x1e0 * 3 + 16 * 27 + 4, std::bit_cast<uint32_t>(-0.25f));  // beam 3, last delta, y
    put(0xf00 + 4, 17u);
    put(0xf0c, 0xFFFFFFFFu);
    const BeamSet set = beam_set_read(block);
    EXPECT_EQ(set.points[2][29][2], 7.5f);
    EXPECT_EQ(set.deltas[3][27][1], -0.25f);
    EXPECT_EQ(set.counters, (std::array<int32_t, 4>{0, 17, 0, -1}));
    // The target is filled with 0xAB so that a byte the write leaves alone can be recognised
    // afterwards.
    std::vector<uint8_t> again(curtain_pvar::kBlock, 0xAB);
    beam_set_write(set, again);
    const BeamSet back = beam_set_read(again);
    EXPECT_EQ(back, set);
    EXPECT_EQ(again[0x790 - 1], 0xAB);  // the bytes between the fields stay
    EXPECT_EQ(again[0xf10], 0xAB);
    std::vector<uint8_t> short_block(curtain_pvar::kBeamBlock - 1, 0);
    EXPECT_DEATH(beam_set_read(short_block), "too short");
}

// Slot 1 is the barrier and slot 2 the curtain. Index 3 equals the table's size and serves as the
// index out of range.
struct BarrierHookRig {
    MobyArray table;
    GameState game;
    BarrierHookRig() {
        table.records.resize(3);
        MobyRecord& b = table.records[1];
        b.pvars.assign(barrier_pvar::kBlock, 0);
        b.position = {bw(4), bw(5), bw(6), bw(1)};
        b.rotation = {bw(0.4f), bw(0), bw(1.2f), bw(0)};
        MobyRecord& c = table.records[2];
        c.pvars.assign(curtain_pvar::kBlock, 0);
        c.position = {bw(-3), bw(2), bw(1), bw(1)};
        c.rotation = {bw(0), bw(0), bw(0.5f), bw(0)};
    }
    void intensity(float v) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) table.records[1].pvars[barrier_pvar::kIntensity + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
};

TEST(RirizBarrierHooks, GuardsGiveNothing) {
    BarrierHookRig rig;
    EXPECT_FALSE(barrier_beams_hook(rig.table, rig.game, 3).has_value());
    EXPECT_FALSE(curtain_beams_hook(rig.table, rig.game, 3).has_value());
    rig.table.records[1].pvars.resize(barrier_pvar::kBlock - 1);
    EXPECT_FALSE(barrier_beams_hook(rig.table, rig.game, 1).has_value());
    rig.table.records[2].pvars.resize(curtain_pvar::kBlock - 1);
    EXPECT_FALSE(curtain_beams_hook(rig.table, rig.game, 2).has_value());
}

TEST(RirizBarrierHooks, NineCopiesOfTheSharedBeamsInTheBarriersFrame) {
    BarrierHookRig rig;
    uint32_t seed = 5;
    // 40 steps are enough to lay all four beams, as the one starting at 34 is laid on the 35th.
    // The counters are then overwritten to place the beams at chosen points of the fade.
    for (int i = 0; i < 40; ++i) beam_set_step(rig.game.barrier_beams, seed, 5.0f, bw(0.0066666673f), 45, 1);
    rig.game.barrier_beams.counters = {22, 30, 45, 0};
    // The phase word becomes the texture offset, seen as the 0.5 in the expected style below.
    rig.game.console_globals[kBarrierPhaseWord] = std::bit_cast<uint32_t>(0.5f);
    rig.intensity(1.0f);
    const auto batch = barrier_beams_hook(rig.table, rig.game, 1);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->texture, 14u);
    EXPECT_EQ(batch->flag_a, 1);
    EXPECT_EQ(batch->flag_b, 0);
    ASSERT_EQ(batch->prims.size(), 9u * 4u * 29u);
    const MobyRecord& m = rig.table.records[1];
    const std::array<Ps2Float, 3> r{m.rotation.x, m.rotation.y, m.rotation.z};
    // The rows of this frame carry the 1.5 scale, so moving 0.866 along row 1 shifts the centre by
    // 1.299 units. The offsets use this frame, without the copy's own turn.
    const BarrierFrame base = beam_frame_matrix(r, 1.5f, {ps2::kZero, ps2::kZero, ps2::kZero});
    // Copy 4: turned by -1.0472 and moved 0.866 along row 1, 1.0 along row 2; beams 3, 2, 1, 0.
    const BarrierFrame frame = beam_frame_matrix(r, 1.5f, {bw(-1.0472f), ps2::kZero, ps2::kZero});
    std::array<float, 3> centre{};
    for (int i = 0; i < 3; ++i) centre[i] = bh(m.position.x) * (i == 0) + bh(m.position.y) * (i == 1) +
                                          bh(m.position.z) * (i == 2) + 0.866f * base[1][i] + 1.0f * base[2][i];
    FxPrimBatch want;
    for (int k = 3; k >= 0; --k)
        beam_strip_push(rig.game.barrier_beams.points[k], 30, frame, centre,
                        {0x80c04070u, 0x00ff0000u, 45, 22, rig.game.barrier_beams.counters[k], 0.25f, 0.5f}, want);
    for (uint64_t q = 0; q < want.prims.size(); ++q) {
        // Copy 4 starts after four copies of four beams with 29 quads each, at quad 464.
        const FxPrim& got = batch->prims[4 * 4 * 29 + q];
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.corners[k][i], want.prims[q].corners[k][i], 1e-4) << q;
        EXPECT_EQ(got.colours, want.prims[q].colours) << q;
        EXPECT_EQ(got.uv, want.prims[q].uv) << q;
    }
    // Beam 3 (counter 0) is the first of each copy and dark; beam 0 (22) the last and full.
    EXPECT_EQ(batch->prims[0].colours[0], 0x00ff0000u);
    EXPECT_EQ(batch->prims[4 * 29 - 1].colours[0], 0x80c04070u);
    // Dimmed barrier: the full colour of the fade loses its alpha.
    rig.intensity(0.0f);
    EXPECT_EQ(barrier_beams_hook(rig.table, rig.game, 1)->prims[4 * 29 - 1].colours[0], 0x00c04070u);
}

TEST(RirizBarrierHooks, TheCurtainDrawsItsOwnBeamsAtFourHeights) {
    BarrierHookRig rig;
    BeamSet own;
    uint32_t seed = 77;
    for (int i = 0; i < 50; ++i) beam_set_step(own, seed, 9.5f, bw(0.0066666673f), 45, 0);
    beam_set_write(own, rig.table.records[2].pvars);
    // With the shared set left fresh, a hook that read it by mistake would draw points that are
    // not in the curtain's block.
    rig.game.barrier_beams = BeamSet{};  // the shared set is not the curtain's
    const auto batch = curtain_beams_hook(rig.table, rig.game, 2);
    ASSERT_TRUE(batch.has_value());
    ASSERT_EQ(batch->prims.size(), 4u * 4u * 29u);
    const MobyRecord& m = rig.table.records[2];
    const std::array<float, 4> heights{0.6f, 2.3f, 4.0f, 5.7f};
    const std::array<Ps2Float, 4> turns{ps2::kPi, ps2::kZero, ps2::kPi, ps2::kZero};
    for (int n = 0; n < 4; ++n) {
        const BarrierFrame f = beam_frame_matrix({m.rotation.x, m.rotation.y, m.rotation.z}, 1.6f, {ps2::kZero, ps2::kZero, turns[n]});
        FxPrimBatch want;
        // The height is added to the world z and is neither turned nor scaled by the frame. Beam 3
        // is the one compared because it comes first at each height.
        beam_strip_push(own.points[3], 30, f, {-3.0f, 2.0f, 1.0f + heights[n]},
                        {0x80c04070u, 0x00ff0000u, 45, 22, own.counters[3], 0.25f, 0.0f}, want);
        for (uint64_t q = 0; q < 29; ++q)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(batch->prims[n * 4 * 29 + q].corners[0][i], want.prims[q].corners[0][i], 1e-4) << n << " " << q;
    }
}

// Two barriers step the shared set each tick; the hook draws it.
struct BarrierBeamRun {
    BarrierHookRig rig;
    uint32_t seed = 0x2468ACEu;
    void tick(uint64_t t) {
        // One seed feeds both sets, so the order of these steps decides which draws each set gets;
        // swapping them changes the digests.
        for (int b = 0; b < 2; ++b) beam_set_step(rig.game.barrier_beams, seed, 5.0f, bw(0.0066666673f), 45, 1);
        BeamSet own = beam_set_read(rig.table.records[2].pvars);
        beam_set_step(own, seed, 9.5f, bw(0.0066666673f), 45, 0);
        beam_set_write(own, rig.table.records[2].pvars);
        rig.intensity(std::min(1.0f, static_cast<float>(t) / 30.0f));
    }
};

void barrier_beam_digest(Digest& d, const std::unique_ptr<BarrierBeamRun>& r) {
    const BeamSet& s = r->rig.game.barrier_beams;
    // Adding the seed pins the number of draws as well, even where a surplus draw would not show
    // in the points yet.
    d.add(s.deltas, s.points, s.counters, r->rig.table.records[2].pvars, r->seed);
    if (const auto b = barrier_beams_hook(r->rig.table, r->rig.game, 1)) d.add(*b);
    if (const auto c = curtain_beams_hook(r->rig.table, r->rig.game, 2)) d.add(*c);
}

// Pinned digests for the run below. A change to the draw order, the arithmetic, or the fields
// barrier_beam_digest adds gives other values.
const test::GoldenDigests kBarrierBeamGoldens[] = {
    {"RirizBarrierBeams", 600, 0xc38a3f946b9d7a89,
     {0x3912f03fb9a0f5f7, 0x4c8d917796aab3a5, 0x5e28c736ab0bd1de, 0xb8581f6fb89a44a5, 0x9f1a935e12924450,
      0xddaf83a89dc7d272, 0x19f4b588ccecf020, 0x421b16da5d2f7722, 0x058ae04fbbdd4b51, 0x9f5819969b65490b,
      0x6d36a13962e07e91}},
};

TEST(RirizBarrierHeadless, SharedBeamsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BarrierBeamRun>(); };
    const auto tick = [](std::unique_ptr<BarrierBeamRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, barrier_beam_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, barrier_beam_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBarrierBeamGoldens, "RirizBarrierBeams", digests));
    // A run that stood still would also repeat itself perfectly; the count of distinct digests
    // rules that out.
    EXPECT_GT(test::distinct_digests(digests), 590u);
}

}  // namespace
}  // namespace qz::game
