// The level-18 beam's bolt strands: the bolt's refresh (its point, view
// axis, segment count, scroll and jitters; its draws), the step that lays
// and animates the shared bolt with the game state holding a fresh bolt
// meanwhile, the ribbons' batches, widths, colours and scroll, the end glows
// against a plainly written model, the hooks through the hook tables, and
// the strands' one-tick lag behind the beam through the deferred-call drain.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tesla_bolt.hpp"
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace tbt_p = vuduza_beam_pvar;

// The beam's own row in the moby table is 14. The other two are neighbouring indices into
// different tables: 291 picks the strands' entry in the hook tables and in the deferred-call word,
// 292 the beam's routine in unit_routines(). Swapping them would run the wrong entry.
constexpr uint64_t kTbtBeamRow = 14;
constexpr uint16_t kTbtStrandsRecord = 291, kTbtBeamRoutineRow = 292;

Ps2Float tbt_word(float v) { return Ps2Float::from_host(v); }
// The fourth lane is fixed at 1, so the result serves as a position; directions in this file are
// set lane by lane instead.
Ps2Vec tbt_point(float x, float y, float z) { return {tbt_word(x), tbt_word(y), tbt_word(z), tbt_word(1.0f)}; }

// The arena with the game's own unit hooks, so that the deferred-call drain
// runs the strands' frame hook itself.
struct TbtRig {
    test::Zideva2Arena arena;
    TbtRig() { arena.level.rig->routines.unit_hooks = &default_unit_hooks(); }
    MobyArray& t() { return arena.level.table; }
    GameState& game() { return arena.level.game; }
    // The bolt lives once in the game state, not in the beam's row, so a change made through this
    // reference is what the hooks, the step and the draw code read next.
    BoltRecord& bolt() { return arena.level.game.bolt_record; }
    // The beam in its row, the free slot before it used and given back (so
    // that spawns never take the beam's row).
    void place_beam(const Ps2Vec& at, uint8_t state = 1) {
        t().records[kTbtBeamRow - 1].state = moby_state::kRemoved;
        MobyRecord& m = arena.m(kTbtBeamRow);
        m.class_id = kVuduzaBeamClass;
        m.state = state;
        // The block is sized and zeroed before the size is written below. In the other order the
        // zero fill would wipe the size of 1.
        m.pvars.assign(tbt_p::kBlock, 0);
        m.position = at;
        pvar_write_f32(t(), kTbtBeamRow, tbt_p::kSize, tbt_word(1.0f));
    }
    // A bolt along +x from (0, 0, 10), 0.75 a point, its second line 0.2
    // higher, four short strands beside it; seen from (5, -10, 10) along +z.
    void lay_line_bolt() {
        // Writes straight into the shared bolt, so the strip checks work on known geometry instead
        // of a bolt laid with random draws.
        BeamRecord& b = bolt().beam;
        b.start = {0.0f, 0.0f, 10.0f};
        b.glow_start = {0.0f, 0.0f, 10.2f};
        for (size_t p = 0; p < kBeamPoints; ++p) {
            // Points begin at x = 0.75 because the start itself holds x = 0. The first segment is
            // thus as long as the others, and the span of 0.75 holds along the whole path.
            const float x = 0.75f * static_cast<float>(p + 1);
            b.main_path[p] = {x, 0.0f, 10.0f};
            b.glow_path[p] = {x, 0.0f, 10.2f};
        }
        // Strand s starts at x = 2s and has five points 0.5 apart, so strand 3 runs from x = 6 to
        // x = 8. Five points make four segments, which the primitive counts rely on.
        for (size_t s = 0; s < kBeamBranches; ++s)
            for (size_t k = 0; k < 5; ++k)
                b.branches[s][k] = {2.0f * static_cast<float>(s) + 0.5f * static_cast<float>(k), 1.0f, 10.0f};
        // The first alpha is stored as the unsigned word 65531 but stands for -5. It is there to
        // show that a value below 0 draws with alpha 0 and does not wrap to a bright one.
        b.branch_alpha = {static_cast<uint16_t>(-5), 1, 100, 200};
        b.colour = 0x00102030u;
        bolt().scroll = -1.5f;
        bolt().reference_point = {5.0f, -10.0f, 10.0f};
        bolt().reference_vector = {0.0f, 0.0f, 1.0f};
    }
};

float tbt_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- The refresh -----------------------------------------------------------------------------

TEST(VuduzaBoltTick, ScrollRunsBackwardAndWrapsAtMinusEight) {
    // The -7.7 case means something only if the float subtraction gives exactly -8; a result a
    // hair above -8 would not reach the wrap. This guards the case table, not the refresh.
    ASSERT_EQ(-7.7f - 0.3f, -8.0f) << "the boundary case lands on -8 exactly";
    struct Case {
        float scroll;
        float after;
    };
    // A tick takes off 0.3 and, at -8 or below, adds 8 once. From -7.9 that gives -8.2, then -0.2.
    // From -12 it gives -12.3, then -4.3, which shows one addition of 8. From 3 it gives 2.7, so
    // nothing wraps on the positive side.
    for (const Case c : {Case{0.0f, -0.3f}, Case{-7.0f, -7.3f}, Case{-7.7f, 0.0f}, Case{-7.9f, -0.2f},
                         Case{3.0f, 2.7f}, Case{-12.0f, -4.3f}}) {
        TbtRig r;
        r.bolt().scroll = c.scroll;
        ServicesContext ctx = r.arena.context();
        vuduza_shots_bolt_tick(ctx);
        // The wrapped case is compared exactly, since -8 + 8 is exactly 0. The other cases carry
        // float rounding and get a tolerance.
        if (c.after == 0.0f)
            EXPECT_EQ(r.bolt().scroll, 0.0f) << "at -8 it wraps: " << c.scroll;
        else
            EXPECT_NEAR(r.bolt().scroll, c.after, 2e-6f) << c.scroll;
    }
}

TEST(VuduzaBoltTick, SeenFromTheViewAlongTheHerosAxisWithEndlessLanesClamped) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    TbtRig r;
    r.lay_line_bolt();
    // A whole copy of the beam is kept so that one comparison can catch a change to any of its
    // fields.
    const BeamRecord laid = r.bolt().beam;
    r.bolt().start_copy = {1, 2, 3};
    ServicesContext ctx = r.arena.context();
    // Infinities and NaNs in the inputs must come out as the largest finite float with the same
    // sign: -inf gives -max, a positive NaN gives +max, and a negated NaN gives -max. Finite lanes
    // such as 4.5 pass through unchanged.
    ctx.view_position = {tbt_word(-inf), tbt_word(4.5f), tbt_word(nan), tbt_word(1.0f)};
    ctx.hero.view_axis = {tbt_word(0.25f), tbt_word(inf), tbt_word(-nan)};
    // The draws are replayed on a copy of the seed, so the context's own seed is still untouched
    // when the tick runs. The order matters: the 0.025 jitter is drawn first and the 0.05 one
    // second, or the exact comparisons below fail.
    uint32_t seed = ctx.seed;
    const float j1 = ps2_rand_signed(seed, tbt_word(0.0f), tbt_word(0.025f)).to_host();
    const float j2 = ps2_rand_signed(seed, tbt_word(0.0f), tbt_word(0.05f)).to_host();
    const uint32_t before = ctx.seed;
    vuduza_shots_bolt_tick(ctx);
    EXPECT_EQ(test::lcg_steps(before, ctx.seed), 2u) << "two draws, the two jitters";
    EXPECT_EQ(r.bolt().reference_point, (V3f{-big, 4.5f, big}));
    EXPECT_EQ(r.bolt().reference_vector, (V3f{0.25f, big, -big}));
    EXPECT_EQ(r.bolt().life, 20u);
    EXPECT_EQ(r.bolt().end_jitter[0], j1);
    EXPECT_EQ(r.bolt().end_jitter[1], j2);
    EXPECT_LE(std::abs(j1), 0.025f);
    EXPECT_LE(std::abs(j2), 0.05f);
    EXPECT_EQ(r.bolt().beam, laid) << "the points, strands and colour stay";
    EXPECT_EQ(r.bolt().start_copy, (V3f{1, 2, 3}));
}

TEST(VuduzaBoltTick, JittersCoverBothSignsAndTheirBounds) {
    TbtRig r;
    // One context serves all 400 ticks, so the random seed moves on from tick to tick and the
    // jitters vary.
    ServicesContext ctx = r.arena.context();
    float lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
    for (int i = 0; i < 400; ++i) {
        vuduza_shots_bolt_tick(ctx);
        lo1 = std::min(lo1, r.bolt().end_jitter[0]);
        hi1 = std::max(hi1, r.bolt().end_jitter[0]);
        lo2 = std::min(lo2, r.bolt().end_jitter[1]);
        hi2 = std::max(hi2, r.bolt().end_jitter[1]);
    }
    // The extremes start at 0, so jitter of one sign would leave the other extreme at 0 and fail.
    // The inner limits are four fifths of the bounds, 0.02 of 0.025 and 0.04 of 0.05, so draws
    // must also land in the outer fifth on both sides.
    EXPECT_LT(lo1, -0.02f);
    EXPECT_GT(hi1, 0.02f);
    EXPECT_GE(lo1, -0.025f);
    EXPECT_LE(hi1, 0.025f);
    EXPECT_LT(lo2, -0.04f);
    EXPECT_GT(hi2, 0.04f);
    EXPECT_GE(lo2, -0.05f);
    EXPECT_LE(hi2, 0.05f);
}

TEST(VuduzaBoltTick, TheFrameHookRunsItThroughTheHookTableAndTheDrain) {
    TbtRig r;
    r.place_beam(tbt_point(100, 100, 30));
    ServicesContext ctx = r.arena.context();
    // First the direct way through the hook table: one tick, which takes the scroll from 0 to
    // -0.3. The queued call below must add a second tick to reach -0.6.
    unit_frame_hooks(ctx, kTbtStrandsRecord, kTbtBeamRow);
    EXPECT_EQ(r.bolt().life, 20u);
    EXPECT_NEAR(r.bolt().scroll, -0.3f, 1e-7f);
    // The call word holds the record index in its upper 16 bits and 12 in the lower ones: 291 <<
    // 16 | 12 is 0x0123000c. The beam's row travels beside it as the argument.
    deferred_push_second(r.game().deferred, deferred_call_of(uint32_t{kTbtStrandsRecord} << 16 | 12, kTbtBeamRow));
    deferred_calls_drain(ctx);
    EXPECT_NEAR(r.bolt().scroll, -0.6f, 1e-6f) << "the drain ran the queued frame hook";
}

// ---- The step --------------------------------------------------------------------------------

// Records each spark with the game state's bolt as it stands at that moment.
struct TbtSparks final : BeamSparks {
    std::vector<BoltRecord> seen;
    // Stores a copy. A reference would show the bolt as it stands after the step, when the stepped
    // bolt is back in the game state.
    void spawn(ServicesContext& ctx, const BeamSpark&) override { seen.push_back(ctx.game.bolt_record); }
};

TEST(VuduzaBoltStep, LaysAFreshBoltAndStepsItWhileTheGameHoldsAFreshOne) {
    TbtRig r;
    r.bolt() = tesla_bolt_fresh();
    // Scroll and life are moved off their fresh zeros so that the bolt being stepped can be told
    // from the fresh one. The sparks must see 0 and 0, while the bolt after the step must still
    // have -2 and 20.
    r.bolt().scroll = -2.0f;
    r.bolt().life = 20;
    ServicesContext ctx = r.arena.context();
    TbtSparks sparks;
    const V3f start{100, 100, 30}, end{101.5f, 100, 30.5f};
    tesla_bolt_step(ctx, sparks, start, end);
    // Without at least one spark the loop below would compare nothing and pass.
    ASSERT_FALSE(sparks.seen.empty());
    for (const BoltRecord& b : sparks.seen) EXPECT_EQ(b, tesla_bolt_fresh());
    const BoltRecord& b = r.bolt();
    EXPECT_EQ(b.beam.dirty, 0) << "laid";
    EXPECT_EQ(b.beam.start, start);
    // The phases of a fresh bolt are 0, so these are their values after a single step: 20, -46 and
    // 3 degrees in radians.
    EXPECT_NEAR(b.beam.phase[0], 0.34906584f, 1e-6f);
    EXPECT_NEAR(b.beam.phase[1], -0.80285144f, 1e-6f);
    EXPECT_NEAR(b.beam.phase[2], 0.05236f, 1e-6f);
    EXPECT_EQ(b.scroll, -2.0f) << "the scroll is the refresh's";
    EXPECT_EQ(b.life, 20u);
    for (size_t p = 0; p < kBeamPoints; ++p)
        EXPECT_LT(tbt_gap(b.beam.main_path[p], start), 10.0f) << "the bolt stays near the beam: point " << p;
}

TEST(VuduzaBoltStep, AFreshBoltIsZeroButItsTimersColourAndRebuildFlag) {
    BoltRecord want{};
    const BoltRecord fresh = tesla_bolt_fresh();
    // These three fields are checked by value first, because they are then copied into the
    // expected record and could no longer fail there. The final comparison proves that the
    // remaining fields are zero.
    EXPECT_EQ(fresh.beam.branch_timer, (std::array<int16_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(fresh.beam.colour, 0x007f2020u);
    EXPECT_EQ(fresh.beam.dirty, 1);
    want.beam.branch_timer = fresh.beam.branch_timer;
    want.beam.colour = fresh.beam.colour;
    want.beam.dirty = fresh.beam.dirty;
    EXPECT_EQ(fresh, want);
}

// ---- The ribbons -----------------------------------------------------------------------------

TEST(VuduzaBeamStrands, RibbonsThenStripGlowsThenEndGlowsInThreeBatches) {
    TbtRig r;
    r.lay_line_bolt();
    r.place_beam(tbt_point(0, 0, 10));
    const std::vector<FxPrimBatch> out = vuduza_shots_beam_strands_hook(r.t(), r.game(), kTbtBeamRow);
    ASSERT_EQ(out.size(), 3u);
    const uint64_t slots[] = {tesla_key::kRibbon, tesla_key::kGlow, kTeslaBoltGlowTexture};
    // The counts are main bolt, second bolt, then four strands. A ribbon list has one quad fewer
    // than the glow list of the same path: a five-point strand gives 4 glow quads but 3 ribbon
    // quads. The totals are 48, 54 and 2.
    const size_t sizes[] = {18 + 18 + 4 * 3, 19 + 19 + 4 * 4, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].texture, slots[i]);
        EXPECT_EQ(out[i].flag_a, 1);
        EXPECT_EQ(out[i].flag_b, 0);
        EXPECT_EQ(out[i].prims.size(), sizes[i]) << "batch " << i;
    }
    ASSERT_EQ(out.size(), 3u);
    const std::vector<FxPrim>& ribbons = out[0].prims;
    const std::vector<FxPrim>& glows = out[1].prims;
    // Each list's colour in a middle quad, its alpha in the top byte.
    struct Strip {
        const char* what;
        size_t ribbon;  // a middle ribbon quad
        size_t glow;    // a middle glow quad
        uint32_t ribbon_colour, glow_colour;
        float ribbon_half, glow_half, stretch;
        float span;  // the length of its segments
    };
    // The indices follow the order of the lists: the second bolt starts after 18 ribbons and 19
    // glows, and strand s at 36 + 3s and 38 + 4s, so strand 2 is at 42 and 46. Ribbons have a
    // fixed grey and glows the beam's colour 0x102030. A strand's alpha fills the top byte of
    // both, so 200 becomes 0xc8.
    const Strip strips[] = {
        {"main bolt", 5, 5, 0x807f7f7fu, 0x40102030u, 0.05f, 0.4f, 0.9f, 0.75f},
        {"second bolt", 18 + 5, 19 + 5, 0x107f7f7fu, 0x20102030u, 0.05f, 0.3f, 0.1f, 0.75f},
        {"strand 0 (alpha below 0)", 36 + 1, 38 + 1, 0x007f7f7fu, 0x00102030u, 0.05f, 0.3f, 0.2f, 0.5f},
        {"strand 1 (alpha 1)", 39 + 1, 42 + 1, 0x017f7f7fu, 0x01102030u, 0.05f, 0.3f, 0.2f, 0.5f},
        {"strand 2", 42 + 1, 46 + 1, 0x647f7f7fu, 0x64102030u, 0.05f, 0.3f, 0.2f, 0.5f},
        {"strand 3", 45 + 1, 50 + 1, 0xc87f7f7fu, 0xc8102030u, 0.05f, 0.3f, 0.2f, 0.5f},
    };
    const std::array<float, 3> eye{5.0f, -10.0f, 10.0f};
    for (const Strip& s : strips) {
        const FxPrim& rq = ribbons.at(s.ribbon);
        const FxPrim& gq = glows.at(s.glow);
        for (size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(rq.colours[v], s.ribbon_colour) << s.what;
            EXPECT_EQ(gq.colours[v], s.glow_colour) << s.what;
        }
        // Corners 0 and 1 lie at the same end of the quad on opposite sides, so their distance is
        // the full width: 0.1 for a ribbon and 0.8 for the main bolt's glow.
        EXPECT_NEAR(tbt_gap(rq.corners[0], rq.corners[1]), 2.0f * s.ribbon_half, 1e-5f) << s.what;
        EXPECT_NEAR(tbt_gap(gq.corners[0], gq.corners[1]), 2.0f * s.glow_half, 1e-4f) << s.what;
        // The glow quad reaches past its segment by the stretch at both
        // ends: from the eye, both its ends at the farther end's distance.
        const auto mid = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
            return std::array<float, 3>{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
        };
        const std::array<float, 3> e0 = mid(gq.corners[0], gq.corners[1]), e1 = mid(gq.corners[2], gq.corners[3]);
        const float reach = tbt_gap(e0, e1);
        const float d0 = tbt_gap(e0, eye), d1 = tbt_gap(e1, eye);
        EXPECT_NEAR(d0, d1, 0.05f * d0) << s.what;
        EXPECT_GT(reach, 0.0f);
        // The segment the glow spans, seen at that distance, is reach / (1 + 2 stretch).
        const float seg = reach / (1.0f + 2.0f * s.stretch);
        // The stretch is a fraction of the segment, added at both ends. For the main bolt a reach
        // of about 0.75 * 2.8 = 2.1 divides back to 0.75; for a strand 0.5 * 1.4 = 0.7 gives 0.5.
        // The tolerance is a tenth because moving the ends to a common distance from the eye
        // changes the length slightly.
        EXPECT_NEAR(seg, s.span, 0.1f * s.span) << s.what;
        // Along the strip u runs from the scroll, -1.5, to one more, -0.5, and v runs from 0 to 1
        // across it. Quad 5 of a bolt and quad 1 of a strand share these values, so u does not
        // depend on the quad's place in its list.
        const std::array<std::array<float, 2>, 4> uv{{{-1.5f, 0.0f}, {-1.5f, 1.0f}, {-0.5f, 0.0f}, {-0.5f, 1.0f}}};
        EXPECT_EQ(rq.uv, uv) << "scrolled ribbons: " << s.what;
    }
}

TEST(VuduzaBeamStrands, NothingForARowOutOfTheTableAndTheSameThroughTheHookTable) {
    TbtRig r;
    r.lay_line_bolt();
    r.place_beam(tbt_point(0, 0, 10));
    // The table's size is the first row past the end, and the all-ones row is the largest index
    // there is, which would expose a bounds check that overflows.
    EXPECT_TRUE(vuduza_shots_beam_strands_hook(r.t(), r.game(), r.t().size()).empty());
    EXPECT_TRUE(vuduza_shots_beam_strands_hook(r.t(), r.game(), ~uint64_t{0}).empty());
    EXPECT_EQ(unit_fx_hooks_b(r.t(), r.game(), kTbtStrandsRecord, kTbtBeamRow),
              vuduza_shots_beam_strands_hook(r.t(), r.game(), kTbtBeamRow));
    EXPECT_EQ(unit_fx_hooks_b(r.t(), r.game(), kTbtStrandsRecord, kTbtBeamRow).size(), 3u);
}

// ---- The end glows ---------------------------------------------------------------------------

using TbtD3 = std::array<double, 3>;
// The model works in doubles, so its own rounding stays far below the 2e-5 allowed on a corner.
TbtD3 tbt_sub(const TbtD3& a, const TbtD3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// The order of the operands sets the sign. Exchanging them would flip the side vector and mirror
// the corners.
TbtD3 tbt_cross(const TbtD3& a, const TbtD3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
TbtD3 tbt_unit(const TbtD3& a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero vector stays zero instead of dividing by 0. The degenerate cases depend on this: a
    // zero direction or side collapses the quad to a point.
    return l == 0 ? TbtD3{} : TbtD3{a[0] / l, a[1] / l, a[2] / l};
}

TEST(VuduzaBeamStrands, EndGlowsStandBeforeTheBeamFacingTheEye) {
    struct Case {
        const char* what;
        TbtD3 beam, eye, axis;
        float j1, j2;
    };
    // In the first case the centre is (0.3, 0, 10), the side (0, 1, 0) and up (0, 0, 1). The first
    // glow's half size is 0.1 + 0.02 = 0.12, so its first corner is (0.3, -0.12, 10.12). In the
    // last case the centre lies 0.3 out, beyond the eye at 0.1, so the quad turns round to face
    // back along -x.
    const Case cases[] = {
        {"eye along +x, axis up", {0, 0, 10}, {10, 0, 10}, {0, 0, 1}, 0.02f, -0.04f},
        {"eye above, axis along y", {5, 5, 5}, {5, 5, 25}, {0, 1, 0}, -0.01f, 0.05f},
        {"a slanted view", {1, 2, 3}, {4, -2, 8}, {0.3, 0.5, -0.8}, 0.0f, 0.0f},
        {"the eye on the beam: all at the beam", {7, 7, 7}, {7, 7, 7}, {0, 0, 1}, 0.01f, 0.01f},
        {"the axis along the view: a point", {0, 0, 0}, {0, 0, 9}, {0, 0, 2}, 0.0f, 0.0f},
        {"the eye within 0.3", {0, 0, 0}, {0.1, 0, 0}, {0, 0, 1}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        BoltRecord bolt{};
        bolt.reference_point = {float(c.eye[0]), float(c.eye[1]), float(c.eye[2])};
        bolt.reference_vector = {float(c.axis[0]), float(c.axis[1]), float(c.axis[2])};
        bolt.end_jitter = {c.j1, c.j2};
        bolt.beam.colour = 0x00405060u;
        std::vector<FxKeyedQuad> out;
        tesla_bolt_end_glows(out, bolt, {float(c.beam[0]), float(c.beam[1]), float(c.beam[2])});
        ASSERT_EQ(out.size(), 2u) << c.what;
        // The model: S = Q + 0.3 unit(h - Q), D = unit(h - S),
        // side = unit(axis x D), up = D x side.
        const TbtD3 u = tbt_unit(tbt_sub(c.eye, c.beam));
        const TbtD3 s{c.beam[0] + 0.3 * u[0], c.beam[1] + 0.3 * u[1], c.beam[2] + 0.3 * u[2]};
        const TbtD3 d = tbt_unit(tbt_sub(c.eye, s));
        const TbtD3 side = tbt_unit(tbt_cross(c.axis, d));
        const TbtD3 up = tbt_cross(d, side);
        // The refresh's two jitters widen or narrow the two glows separately. With their bounds of
        // 0.025 and 0.05, the half sizes stay within 0.075 to 0.125 and 0.3 to 0.4.
        const double halves[] = {0.1 + double(c.j1), 0.35 + double(c.j2)};
        const uint32_t colours[] = {0x307f7f7fu, 0x00405060u};
        // The pairs are the factors for side and up, in corner order. They match the texture
        // corners below: u grows with side, and v grows as up falls.
        const double signs[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
        for (size_t g = 0; g < 2; ++g) {
            const FxKeyedQuad& q = out[g];
            EXPECT_EQ(q.texture, 11u);
            for (size_t v = 0; v < 4; ++v) {
                EXPECT_EQ(q.prim.colours[v], colours[g]) << c.what;
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(q.prim.corners[v][k],
                                s[k] + halves[g] * (signs[v][0] * side[k] + signs[v][1] * up[k]), 2e-5)
                        << c.what << " glow " << g << " vertex " << v;
            }
            const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
            EXPECT_EQ(q.prim.uv, uv);
        }
    }
}

// ---- The lag behind the beam -------------------------------------------------------------------

// The beam queues the strands' frame hook; the drain at the start of the
// next moby run runs it, so the bolt drawn on a flight frame is the one
// refreshed at the start of that frame's run, and a beam that burst has its
// last refresh dropped.
TEST(VuduzaBeamStrands, TheRefreshRunsOneTickBehindTheBeam) {
    TbtRig r;
    r.place_beam(tbt_point(100, 100, 30));
    pvar_write_vec4(r.t(), kTbtBeamRow, tbt_p::kTarget, tbt_point(100, 104, 30));
    pvar_write_u32(r.t(), kTbtBeamRow, tbt_p::kFlight, 50);
    const auto routine = unit_routines()[kTbtBeamRoutineRow];
    const auto run = [&] {
        // The context is built anew for each run so that it picks up a hero moved in between. The
        // drain must come before the routine; the other way round, the hook would run in the same
        // run that queued it and the lag would vanish.
        ServicesContext ctx = r.arena.context();
        deferred_calls_drain(ctx);
        routine(ctx, kTbtBeamRow);
    };
    run();
    EXPECT_EQ(r.bolt().beam.start, (V3f{100, 100, 30})) << "laid and stepped at once";
    // The first run's drain found an empty queue, so life and scroll still have their zeros even
    // though the routine has already laid the bolt.
    EXPECT_EQ(r.bolt().life, 0u) << "not refreshed on the beam's own frame";
    EXPECT_EQ(r.bolt().scroll, 0.0f);
    ASSERT_EQ(r.game().deferred.second.size(), 2u);
    // Moving the hero between the runs changes the view, so the reference point below can match
    // only if the refresh reads the view of the run that drains it.
    r.arena.hero_at(90, 95, 22);
    const Ps2Vec eye = r.arena.context().view_position;
    run();
    EXPECT_EQ(r.bolt().life, 20u) << "refreshed at the start of the next run";
    EXPECT_EQ(r.bolt().reference_point, (V3f{eye.x.to_host(), eye.y.to_host(), eye.z.to_host()}));
    EXPECT_NEAR(r.bolt().scroll, -0.3f, 1e-7f);
    // Two more frames reach the target (4 units away): the burst.
    run();
    run();
    ASSERT_TRUE(moby_state::is_removed(r.arena.m(kTbtBeamRow).state)) << "burst";
    const float scroll = r.bolt().scroll;
    // The scroll counts the refreshes that ran: none in the first run, then one in each of the
    // next three, which makes 3 * -0.3.
    EXPECT_NEAR(scroll, -0.9f, 1e-6f);
    // The count is 2 again after four runs because each drain empties the queue before the routine
    // adds its calls.
    EXPECT_EQ(r.game().deferred.second.size(), 2u) << "the burst frame asked for its strands";
    ServicesContext ctx = r.arena.context();
    deferred_calls_drain(ctx);
    // A refresh that still ran would take the scroll to -1.2, so an exact match shows that the
    // drain skipped it.
    EXPECT_EQ(r.bolt().scroll, scroll) << "the removed beam's refresh is dropped";
}

}  // namespace
}  // namespace qz::game
