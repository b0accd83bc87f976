// Level 14's electric arcs: the slot protocol (claim, supply, release, the
// fourth owner refused), the manager's pass (an arc lives exactly while it is
// supplied, whichever moby runs first; a dead owner's claim is dropped), the
// strands, basis and end point against plain models, the draws a step and a
// hook take, sparks and lights; the frame hook's six lists per arc, the
// ribbon textures from the block (in 64 bits, never below 0), the fade-in,
// the narrow owner, the scroll; a headless run through the deferred drain
// that pins the one-tick lag of the drawn list.
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Table rows of the rig; the manager's row comes before every owner's. Four owners stand against
// three slots, so a test can have one owner refused.
constexpr uint64_t kArcManager = 1, kArcOwnerA = 2, kArcOwnerB = 3, kArcOwnerC = 4, kArcOwnerD = 5;
constexpr uint16_t kArcsRecord = 367;

// Comparing bits is stricter than comparing floats: -0.0 and 0.0 differ here, and a result off by
// one rounding fails.
uint32_t arcs_bits(float v) { return std::bit_cast<uint32_t>(v); }

// A manager (class 1331, halo texture 3 and core texture 5 in its block) and
// four owner rows; the eye at (1, 1, 0).
struct ArcRig {
    // The table has six rows, 0 to 5; the rig gives roles to rows 1 to 5 and leaves row 0 alone.
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    uint64_t frame = 1;
    // Cleared by tests that count or replay random draws. Flashes then cannot be created, so a
    // step takes the same number of draws each time.
    bool particles = true;
    // Leaves the manager in state 0, so the first manager() call of a test is the initialising
    // one. Class 493 gives ribbons of the normal width; tests that want the narrow ones overwrite
    // the class afterwards.
    ArcRig() {
        MobyRecord& m = level.table.records[kArcManager];
        m.class_id = kArcManagerClass;
        m.state = 0;
        m.pvars.assign(8, 0);
        // The word 3 turns up in the draw lists as texture 43, and the 5 below as texture 45,
        // because the hook adds 40 to both.
        pvar_write_u32(level.table, kArcManager, 0, 3);
        pvar_write_u32(level.table, kArcManager, 4, 5);
        for (uint64_t r : {kArcOwnerA, kArcOwnerB, kArcOwnerC, kArcOwnerD}) level.table.records[r].class_id = 493;
        level.view_position = {f(1), f(1), f(0), f(1)};
    }
    // Built anew for each call, so a change a test makes to the frame number or the particle flag
    // takes effect at the next call.
    ServicesContext context() {
        ServicesContext ctx = level.context(frame);
        ctx.routines = nullptr;
        if (!particles) ctx.particles = nullptr;
        return ctx;
    }
    // One manager pass. The first pass on a fresh rig clears all three slots, so a test has to
    // call this once before claim(); a claim made earlier would be wiped. Later passes step the
    // supplied arcs and release those that were stepped before and not supplied since.
    void manager() {
        ServicesContext ctx = context();
        voruziz_arcs_update(ctx, kArcManager);
    }
    // Returns true for a row that already holds a slot as well as for a new claim; the arguments
    // of such a repeated claim are ignored.
    bool claim(uint64_t row, int32_t lights = 0, int32_t variant = 0) {
        return voruziz_arcs_claim(level.game, row, lights, variant);
    }
    // An emitter at `from` with axes x, y, z aiming at `to`.
    bool supply(uint64_t row, ArcVec from = {10, 20, 3, 1}, ArcVec to = {14, 20, 3, 1}) {
        // The source is four rows: three axes, then the position. Unit axes make the emitter's
        // forward direction +x, and the default points lie 4 apart along it.
        return voruziz_arcs_supply(level.game, row, {ArcVec{1, 0, 0, 0}, ArcVec{0, 1, 0, 0}, ArcVec{0, 0, 1, 0}, from},
                                   to);
    }
    // Rebuilds the stored batches from the slots as the last manager() left them, so it belongs
    // after a pass that stepped an arc. It also takes random draws and moves each drawn arc's
    // scroll.
    void hook() {
        ServicesContext ctx = context();
        voruziz_arcs_frame_hook(ctx, kArcManager);
    }
    ArcSlot& slot(uint64_t i) { return level.game.arc_records.slots[i]; }
    std::vector<DeferredCall>& calls() { return level.game.deferred.calls; }
};

TEST(VoruzizArcs, ClaimsTakeTheFirstFreeSlotAndAFourthOwnerIsRefused) {
    ArcRig rig;
    rig.manager();
    EXPECT_EQ(rig.level.table.records[kArcManager].state, 1);
    EXPECT_EQ(rig.level.table.records[kArcManager].activation_distance, 255);
    struct Case {
        uint64_t row;
        int32_t lights, variant;
        bool claimed;
        // An empty value stands for no slot, which keeps it apart from slot 0.
        std::optional<uint64_t> slot;
    };
    // The cases run in order on one rig and depend on each other: A takes slot 0, asks again with
    // other arguments and keeps slot 0, B and C take 1 and 2, and D finds nothing left.
    for (const Case& c : {Case{kArcOwnerA, 3, 1, true, 0}, Case{kArcOwnerA, 0, 0, true, 0}, Case{kArcOwnerB, 1, 0, true, 1},
                          Case{kArcOwnerC, 2, 1, true, 2}, Case{kArcOwnerD, 3, 1, false, std::nullopt}}) {
        EXPECT_EQ(rig.claim(c.row, c.lights, c.variant), c.claimed) << c.row;
        EXPECT_EQ(voruziz_arcs_owned(rig.level.game, c.row), c.slot) << c.row;
    }
    // The second claim passed 0 and 0, so the 3 here and the 1 below can only come from the first.
    EXPECT_EQ(rig.slot(0).light_flags, 3) << "a second claim changes nothing";
    EXPECT_EQ(rig.slot(0).spark_variant, 1);
    EXPECT_EQ(rig.slot(2).arc_state, arc_state::kClaimed);
    EXPECT_EQ(rig.slot(2).owner, kArcOwnerC);
    EXPECT_EQ(rig.slot(2).light_handles, (std::array<uint32_t, 2>{kNoArcLight, kNoArcLight}));
    EXPECT_FALSE(rig.supply(kArcOwnerD)) << "holds no slot";
    EXPECT_FALSE(voruziz_arcs_release(rig.level.game, kArcOwnerD));
    // B is the middle owner, so its release leaves a hole between two held slots. D's claim must
    // then fill slot 1, which shows that the search starts from the front.
    EXPECT_TRUE(voruziz_arcs_release(rig.level.game, kArcOwnerB));
    EXPECT_EQ(rig.slot(1).used, 0u);
    EXPECT_TRUE(rig.claim(kArcOwnerD)) << "the released slot";
    EXPECT_EQ(voruziz_arcs_owned(rig.level.game, kArcOwnerD), 1u);
}

TEST(VoruzizArcs, AClaimClearsThePhasesAndScrollAndReleaseGivesBackLightsBelowEight) {
    ArcRig rig;
    rig.manager();
    ArcSlot& s = rig.slot(0);
    // Leftovers are planted before the claim, because a fresh slot already holds zeros and would
    // pass even if the claim cleared nothing.
    s.wave_phases = {1.0f, 2.0f, 3.0f};
    s.scroll_phase = -2.0f;
    s.light_handles = {4, 4};
    ASSERT_TRUE(rig.claim(kArcOwnerA, 3, 1));
    EXPECT_EQ(s.wave_phases, (std::array<float, 3>{}));
    EXPECT_EQ(s.scroll_phase, 0.0f);
    EXPECT_EQ(s.light_handles, (std::array<uint32_t, 2>{kNoArcLight, kNoArcLight}));
    // With all the lights marked as taken, a release that touched any entry but number 3 would
    // show up as a 0 in the loop below.
    for (LightSlot& l : rig.level.game.light_slots.slots) l.state = 1;
    s.light_handles = {3, 8};  // 8 is no entry: ignored
    EXPECT_TRUE(voruziz_arcs_release(rig.level.game, kArcOwnerA));
    EXPECT_EQ(rig.level.game.light_slots.slots[3].state, 0);
    for (uint64_t i : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(rig.level.game.light_slots.slots[i].state, 1) << i;
    EXPECT_EQ(s.light_handles, (std::array<uint32_t, 2>{kNoArcLight, kNoArcLight}));
    EXPECT_EQ(s.arc_state, arc_state::kFree);
}

TEST(VoruzizArcs, TheSupplyMovesOnlyClaimedAndSteppedSlots) {
    struct Case {
        uint32_t before, after;
    };
    // Supplying moves state 1 to 2 and state 4 to 3; the manager then steps 2 or 3 to 4. States 2
    // and 3 stay put, so supplying twice between passes does no harm. The return value and the
    // stored points depend on ownership alone: even states 0 and 7 take the new source and target.
    for (const Case& c : {Case{1, 2}, Case{4, 3}, Case{2, 2}, Case{3, 3}, Case{0, 0}, Case{7, 7}}) {
        ArcRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA));
        rig.slot(0).arc_state = c.before;
        EXPECT_TRUE(rig.supply(kArcOwnerA, {1, 2, 3, 1}, {3, 2, 3, 1}));
        EXPECT_EQ(rig.slot(0).arc_state, c.after) << c.before;
        EXPECT_EQ(rig.slot(0).target, (ArcVec{3, 2, 3, 1}));
        EXPECT_EQ(rig.slot(0).source[3], (ArcVec{1, 2, 3, 1}));
    }
}

// An arc lives exactly while its owner supplies it, whichever of the two
// runs first in the tick; one tick without a supply releases it.
TEST(VoruzizArcs, AnArcLivesExactlyWhileItIsSupplied) {
    for (bool owner_first : {true, false}) {
        ArcRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA, 3, 1));
        // One game tick with the owner either before or after the manager. With the manager first,
        // the pass works on what was supplied in the tick before.
        const auto tick = [&](bool supplies) {
            if (owner_first && supplies) rig.supply(kArcOwnerA);
            rig.manager();
            if (!owner_first && supplies) rig.supply(kArcOwnerA);
        };
        // In the manager-first order the very first pass meets a slot that is claimed but not yet
        // supplied. It must leave that slot alone, or the arc would be lost before its owner could
        // supply it.
        for (int i = 0; i < 40; ++i) {
            tick(true);
            ASSERT_EQ(voruziz_arcs_owned(rig.level.game, kArcOwnerA), 0u) << owner_first << " " << i;
        }
        // Without this the later check that all lights are back at 0 would also pass for an arc
        // that had taken none.
        ASSERT_NE(rig.slot(0).light_handles[0], kNoArcLight);
        tick(false);
        // With the manager first, the last supply came after the last pass, so the slot is in
        // state 3. This pass steps it to 4, and only the next one finds it unsupplied and frees
        // it.
        if (!owner_first) {
            EXPECT_EQ(rig.slot(0).arc_state, arc_state::kStepped) << "supplied after the last pass";
            tick(false);
        }
        EXPECT_EQ(rig.slot(0).arc_state, arc_state::kFree) << owner_first;
        EXPECT_EQ(rig.slot(0).used, 0u);
        for (const LightSlot& l : rig.level.game.light_slots.slots) EXPECT_EQ(l.state, 0) << "lights given back";
    }
}

TEST(VoruzizArcs, ADeadOwnersClaimIsDroppedAndOtherManagerStatesDoNothing) {
    struct Case {
        uint8_t owner_state;
        uint32_t arc_state_before, after;
    };
    // The limit is a state byte of 0x80: 0x7F still counts as alive and keeps its claim, while
    // 0x80 and 0xFF lose it. The slot is only claimed, so the lack of a supply cannot be what
    // frees it.
    for (const Case& c : {Case{0x80, 1, 0}, Case{0x7F, 1, 1}, Case{0xFF, 1, 0}}) {
        ArcRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA));
        rig.level.table.records[kArcOwnerA].state = c.owner_state;
        rig.manager();
        EXPECT_EQ(rig.slot(0).arc_state, c.after) << int{c.owner_state};
        EXPECT_EQ(rig.slot(0).used, c.after == 0 ? 0u : 1u);
    }
    // A fresh rig whose manager has not run yet. The slots are filled with junk that looks like
    // live arcs, to prove that the first pass resets them instead of stepping them.
    ArcRig rig;
    for (uint64_t i = 0; i < 3; ++i) {
        rig.slot(i).used = 1;
        rig.slot(i).arc_state = 3;
    }
    rig.manager();  // the first update clears every slot
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(rig.slot(i), ArcSlot{}) << i;
    rig.level.table.records[kArcManager].state = 2;
    // In state 1 the manager would free a slot that is stepped and not supplied, so a 4 that
    // survives shows that the pass did nothing.
    rig.slot(0).arc_state = 4;
    rig.manager();
    EXPECT_EQ(rig.slot(0).arc_state, 4u) << "another manager state: nothing";
}

// The plain model of the wrapped angle and of the arc basis.
float arc_model_angle(float t) {
    const float v = t / 6.2831855f;
    return (v - host::trunc_f32(v)) * 6.2831855f - 3.1415927f;
}

// Maps a local point to the world: p[0] runs along the arc, p[1] along the level side axis and
// p[2] along their cross product. From (1, 2, 3) to (4, 6, 15) the difference is (3, 4, 12) with
// length 13, so d is (3, 4, 12) / 13 and s is (-0.8, 0.6, 0). The tests compare with ==, so the
// order of the float operations is part of the model; a multiply by a reciprocal could change the
// last bit.
std::array<float, 3> arc_model_world(const ArcVec& a, const ArcVec& e, const ArcVec& p) {
    std::array<float, 3> v{e[0] - a[0], e[1] - a[1], e[2] - a[2]}, d{}, s{}, u{};
    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // An arc without length keeps d at zero; s and u then stay zero too, and no division by zero
    // happens.
    if (sq != 0.0f) d = {v[0] / std::sqrt(sq), v[1] / std::sqrt(sq), v[2] / std::sqrt(sq)};
    const float fl = d[0] * d[0] + d[1] * d[1];
    // For a vertical arc the flat part of d is zero, so s stays zero and so does the cross product
    // u. Sideways offsets vanish and only the distance along the arc is left.
    if (fl != 0.0f) s = {-d[1] / std::sqrt(fl), d[0] / std::sqrt(fl), 0.0f};
    u = {d[1] * s[2] - d[2] * s[1], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
    std::array<float, 3> w{};
    for (size_t k = 0; k < 3; ++k) w[k] = a[k] + p[0] * d[k] + p[1] * s[k] + p[2] * u[k];
    return w;
}

// The first step lays both strands straight and then waves points 0..18;
// point 19 keeps the first tick's length. The strands, the second strand's
// nineteen draws, the end point and the phases follow the plain model on
// three passes with changing lengths.
TEST(VoruzizArcs, TheStrandsAndTheEndPointFollowThePlainModel) {
    ArcRig rig;
    // The count of eight draws at the end of each pass holds only without particles.
    rig.particles = false;
    rig.manager();
    ASSERT_TRUE(rig.claim(kArcOwnerA));
    const ArcVec from{2, 3, 4, 1};
    // The model adds up its own phases across the passes and does no wrapping. Three passes are
    // few enough for that: the fastest phase reaches about -2.41, still above -pi.
    float phases[3] = {0, 0, 0};
    for (int pass = 1; pass <= 3; ++pass) {
        const ArcVec to{7.5f + static_cast<float>(pass), 1.25f, 6.0f, 1};
        rig.supply(kArcOwnerA, from, to);
        // Copied just before the pass, so the model can repeat the manager's draws from the same
        // starting point.
        uint32_t seed = rig.level.seed;
        rig.manager();
        const ArcSlot& s = rig.slot(0);
        phases[0] = phases[0] + 0.17453292f;
        phases[1] = phases[1] + -0.80285144f;
        phases[2] = phases[2] + 0.05236f;
        EXPECT_EQ(s.wave_phases, (std::array<float, 3>{phases[0], phases[1], phases[2]})) << pass;
        const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
        // The length is split into 20 parts but the points are numbered 0 to 19, so even the last
        // one stops a part short of the target.
        const float seg = std::sqrt(dx * dx + dy * dy + dz * dz) / 20.0f;
        for (uint64_t k = 0; k < 19; ++k) {
            const float kf = static_cast<float>(k);
            // The swing of the first strand grows along the arc, from 0.1 at point 0 to 0.37 at
            // point 18.
            const float z0 = (kf / 20.0f * 0.3f + 0.1f) * host::sin_f32(arc_model_angle(kf * 36.0f * 0.017453292f + phases[0] + 3.1415927f));
            EXPECT_EQ(s.strands[0][k], (ArcVec{kf * seg, 0, z0, 1})) << pass << " " << k;
            const float th1 = arc_model_angle(kf * 0.99483764f + phases[1] + 3.1415927f);
            const float th2 = arc_model_angle(kf * 0.20943999f + phases[2] + 3.1415927f);
            // One draw for each point in rising order of k. The draw has to stay inside this loop
            // and come once per point, or every later offset and the count below would be off.
            const float r = ps2_rand_signed(seed, ps2::kZero, f(0.2f)).to_host();
            EXPECT_EQ(s.strands[1][k],
                      (ArcVec{kf * seg, 0.3f * host::cos_f32(th1), r + host::sin_f32(th1) * (0.5f * host::sin_f32(th2)), 1}))
                << pass << " " << k;
        }
        // The waves give y on the second strand a cosine, so a y of 0 here and equal points on
        // both strands show that the last point was left as it was first laid.
        EXPECT_EQ(s.strands[0][19][1], 0.0f);
        EXPECT_EQ(s.strands[0][19], s.strands[1][19]) << "point 19 is the first tick's, on both";
        // The end point is the world position of point 18 on the first strand, the last one that
        // is waved. It therefore moves with the wave and lies short of the target.
        const std::array<float, 3> b = arc_model_world(from, to, s.strands[0][18]);
        EXPECT_EQ(s.end_point, (ArcVec{b[0], b[1], b[2], 1.0f})) << pass;
        // Without a particle system: 19 offsets, the spark's two, the flash's
        // step, the unused draw, the direction's three and the end flash's step.
        EXPECT_EQ(test::steps_between(seed, rig.level.seed), 8) << pass;
    }
    const ArcVec to1{8.5f, 1.25f, 6.0f, 1};
    const float l1 = std::sqrt(6.5f * 6.5f + 1.75f * 1.75f + 4.0f);
    // Only the first pass had its target at x = 8.5, a length of about 7.02, which puts point 19
    // at about 6.67. Later passes used longer arcs, so a rewritten point would not match.
    EXPECT_EQ(arcs_bits(rig.slot(0).strands[0][19][0]), arcs_bits(19.0f * (l1 / 20.0f))) << to1[0];
}

// The wrap takes pi off, or adds it, twice, rounding each time, which need not give the same bits
// as a single 2 pi. In lane 0, 3.0 becomes 3.1745 and then about -3.1087; in lane 1, -2.5 becomes
// -3.3029 and then about 2.9803; lane 2 goes from 1.0 to 1.05236 without a wrap.
TEST(VoruzizArcs, ThePhasesWrapByTwoSingleAdditionsOfPi) {
    struct Case {
        uint64_t lane;
        float before, after;
    };
    const float pi = 3.1415927f;
    for (const Case& c : {Case{0, 3.0f, ((3.0f + 0.17453292f) - pi) - pi}, Case{1, -2.5f, ((-2.5f + -0.80285144f) + pi) + pi},
                          Case{2, 1.0f, 1.0f + 0.05236f}, Case{0, std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        ArcRig rig;
        rig.particles = false;
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA));
        rig.supply(kArcOwnerA);
        // Set after the claim, which would clear it, and before the pass that adds the step.
        rig.slot(0).wave_phases[c.lane] = c.before;
        rig.manager();
        // NaN is unequal to itself and fails both range tests, so it is checked with isnan; the
        // 0.0 in its case row is not used.
        if (std::isnan(c.before)) {
            EXPECT_TRUE(std::isnan(rig.slot(0).wave_phases[c.lane])) << "NaN stays NaN";
        } else {
            EXPECT_EQ(arcs_bits(rig.slot(0).wave_phases[c.lane]), arcs_bits(c.after)) << c.lane;
        }
    }
    ArcRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kArcOwnerA));
    // Even the slowest phase, at 0.05236 a step, turns about two and a half times in 300 steps, so
    // all three cross the wrap. The range is half open: -pi may occur, pi may not.
    for (int i = 0; i < 300; ++i) {
        rig.supply(kArcOwnerA);
        rig.manager();
        for (float p : rig.slot(0).wave_phases) {
            ASSERT_GE(p, -pi) << i;
            ASSERT_LT(p, pi) << i;
        }
    }
}

TEST(VoruzizArcs, TheBasisFollowsThePlainModelAndCollapsesForDegenerateArcs) {
    struct Case {
        ArcVec a, e;
    };
    // The first two points use all three axes with mixed signs; the last is the origin, which must
    // land on the source whatever the axes are.
    const std::array<ArcVec, 3> local{ArcVec{0.5f, 0.25f, -0.75f, 1}, ArcVec{3, -1, 2, 1}, ArcVec{0, 0, 0, 1}};
    // Two ordinary arcs, then one without length and one straight up, the two inputs for which the
    // model skips a division.
    for (const Case& c : {Case{{1, 2, 3, 1}, {4, 6, 15, 1}}, Case{{0, 0, 0, 1}, {-2, 5, 1, 1}},
                          Case{{5, 5, 5, 1}, {5, 5, 5, 1}}, Case{{1, 1, 1, 1}, {1, 1, 9, 1}}}) {
        ArcSlot s;
        s.source[3] = c.a;
        s.target = c.e;
        const auto world = points_to_world(local, voruziz_arc_basis(s));
        ASSERT_EQ(world.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(world[i], arc_model_world(c.a, c.e, local[i])) << i;
    }
    // Without length every point is the source; straight up only x counts.
    ArcSlot zero;
    zero.source[3] = {5, 5, 5, 1};
    zero.target = {5, 5, 5, 1};
    EXPECT_EQ(points_to_world(local, voruziz_arc_basis(zero))[1], (std::array<float, 3>{5, 5, 5}));
    ArcSlot up;
    up.source[3] = {1, 1, 1, 1};
    up.target = {1, 1, 9, 1};
    // The local point is (3, -1, 2). Its 3 along the arc lifts z from 1 to 4, while the -1 and the
    // 2 are lost with the zero side axes.
    EXPECT_EQ(points_to_world(local, voruziz_arc_basis(up))[1], (std::array<float, 3>{1, 1, 4}));
}

TEST(VoruzizArcs, AnArcWithoutLengthSitsOnItsSource) {
    ArcRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kArcOwnerA));
    // Source and target are equal, so the part length is 0 and x is 0 at every point. The waves
    // still give y and z values, but the zero axes cancel them.
    rig.supply(kArcOwnerA, {5, 6, 7, 1}, {5, 6, 7, 1});
    rig.manager();
    const ArcSlot& s = rig.slot(0);
    for (uint64_t k = 0; k < 20; ++k) EXPECT_EQ(s.strands[0][k][0], 0.0f) << k;
    EXPECT_EQ(s.end_point, (ArcVec{5, 6, 7, 1}));
    rig.hook();
    for (const FxPrimBatch& b : rig.level.game.arc_records.batches) {
        // Eighteen quads mark a ribbon list. The glow lists have two quads and keep their size
        // around the point, so their corners would not match.
        if (b.prims.size() != 18) continue;
        for (const FxPrim& q : b.prims)
            for (const auto& c : q.corners) EXPECT_EQ(c, (std::array<float, 3>{5, 6, 7}));
    }
}

TEST(VoruzizArcs, TwoSparksPerStepAreCertainAndTheFlashesComeOneInThree) {
    ArcRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kArcOwnerA, 0, 1));
    // Reads the running count of type 69, which covers sparks and flashes alike. The type has no
    // entry until the first one is created, hence the 0.
    const auto sparks = [&] {
        const auto it = rig.level.game.particle_types.counts.find(69);
        return it == rig.level.game.particle_types.counts.end() ? uint64_t{0} : it->second;
    };
    uint64_t before = sparks(), flashes = 0;
    const int steps = 600;
    for (int i = 0; i < steps; ++i) {
        rig.supply(kArcOwnerA);
        rig.manager();
        // Two of these are the certain sparks and the rest are flashes. The value is unsigned, so
        // a count that went down would wrap to a huge number and fail the upper limit.
        const uint64_t n = sparks() - before;
        ASSERT_GE(n, 2u);
        ASSERT_LE(n, 4u);
        flashes += n - 2;
        before = sparks();
    }
    // Each step has two chances of a flash, so 600 steps give 1200 chances; about 400 flashes are
    // expected, and 340 to 460 pass.
    EXPECT_NEAR(static_cast<double>(flashes) / (2.0 * steps), 1.0 / 3.0, 0.05);
}

// The flashes sit 0.3 along the emitter's forward axis from the source and
// on the end point; all four particles carry the owner (row + 1); with the
// spark variant the flashes stick to the source (mode 1) or the end (mode 2).
TEST(VoruzizArcs, TheFlashesSitAtTheSourceAndTheEndAndCarryTheOwner) {
    // A unit vector, since 0.1296 + 0.2304 + 0.64 = 1, so the flash sits exactly 0.3 away. Three
    // different lanes reveal an axis read from the wrong row or column.
    const ArcVec kForward{0.36f, 0.48f, 0.8f, 0};
    for (int32_t variant : {0, 1}) {
        ArcRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerB, 0, variant));
        ParticleSystem& ps = *rig.level.particles;
        bool seen_source = false, seen_end = false;
        // Each flash comes in only about a third of the steps, so the loop runs until both kinds
        // have been seen, and gives up after 60.
        for (int i = 0; i < 60 && !(seen_source && seen_end); ++i) {
            // A forward axis whose lanes all differ; the target along +y.
            voruziz_arcs_supply(rig.level.game, kArcOwnerB,
                                {kForward, ArcVec{-0.8f, 0.6f, 0, 0}, ArcVec{0, 0, 1, 0}, ArcVec{10, 20, 3, 1}},
                                {10, 24, 3, 1});
            // Emptied before each pass, so that the scan below sees only what this step created
            // and can compare it with this step's end point. The pool must get its entries back
            // before the manager runs.
            ps = ParticleSystem{};
            ps.particles.assign(kParticlePoolSize, {});
            rig.manager();
            const ArcVec& b = rig.slot(0).end_point;
            for (const Particle& p : ps.particles) {
                if (p.u8(0) == 0) continue;
                EXPECT_EQ(p.u32(spark69::kReference), kArcOwnerB + 1) << variant;
                const Ps2Vec at = p.vec4_at(16);
                const Ps2Vec v = p.vec4_at(spark69::kVelocity);
                // Sparks move and flashes do not, which is the only thing that tells them apart
                // here, as both have the same type.
                if (v.x.bits != 0 || v.y.bits != 0 || v.z.bits != 0) continue;  // a spark
                // The source flash is at y = 20.144 and the end flash at about 23.6, eighteen
                // twentieths of the way to the target at 24, so a distance of 1 separates them
                // clearly.
                if (std::abs(at.y.to_host() - 20.0f) < 1.0f) {
                    EXPECT_EQ(at.x, f(10.0f + 0.3f * kForward[0]));
                    EXPECT_EQ(at.y, f(20.0f + 0.3f * kForward[1]));
                    EXPECT_EQ(at.z, f(3.0f + 0.3f * kForward[2]));
                    EXPECT_EQ(p.u16(spark69::kMode), variant == 1 ? 1 : 0);
                    seen_source = true;
                } else {
                    EXPECT_EQ(at.x, f(b[0]));
                    EXPECT_EQ(at.y, f(b[1]));
                    EXPECT_EQ(p.u16(spark69::kMode), variant == 1 ? 2 : 0);
                    seen_end = true;
                }
            }
        }
        EXPECT_TRUE(seen_source) << variant;
        EXPECT_TRUE(seen_end) << variant;
    }
}

TEST(VoruzizArcs, LightsFollowTheFlagsTheLoadGateAndTheFirstFreeEntry) {
    struct Case {
        int32_t flags;
        float load;
        uint32_t source, end;
    };
    // Entry 0 is taken below, so the first light wanted gets entry 1 and the second gets 2; with
    // only the end light wanted, that one gets 1. The load limit lets 0.8 itself through and stops
    // 0.81.
    for (const Case& c : {Case{3, 0.0f, 1, 2}, Case{1, 0.8f, 1, kNoArcLight}, Case{2, 0.0f, kNoArcLight, 1},
                          Case{3, 0.81f, kNoArcLight, kNoArcLight}, Case{0, 0.0f, kNoArcLight, kNoArcLight}}) {
        ArcRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA, c.flags, 0));
        rig.level.game.light_slots.slots[0].state = 1;  // someone else's
        rig.level.game.load_factor = f(c.load);
        rig.supply(kArcOwnerA, {10, 20, 3, 1}, {14, 20, 3, 1});
        rig.manager();
        const ArcSlot& s = rig.slot(0);
        EXPECT_EQ(s.light_handles, (std::array<uint32_t, 2>{c.source, c.end})) << c.flags << " " << c.load;
        if (c.source < 8) {
            const LightSlot& l = rig.level.game.light_slots.slots[c.source];
            EXPECT_EQ(l.state, 1);
            // The source light hangs 0.25 below the source, here at z = 2.75, while the end light
            // further down sits 0.5 above the end point.
            EXPECT_EQ(l.sphere, (std::array{f(10), f(20), f(3.0f - 0.25f), f(5)}));
            EXPECT_EQ(l.colour, (std::array{f(1).bits, f(1).bits, f(2).bits, f(0).bits}));
            EXPECT_EQ(rig.level.game.light_slots.keys[c.source], 1u);
        }
        if (c.end < 8) {
            EXPECT_EQ(rig.level.game.light_slots.slots[c.end].sphere,
                      (std::array{f(s.end_point[0]), f(s.end_point[1]), f(s.end_point[2] + 0.5f), f(5)}));
        }
        // Only the 0.81 case gets here. Its arc was refused both lights, but the flags stay on the
        // slot, so the next step under a low load still gets them.
        if (c.load > 0.8f && c.flags == 3) {  // retried on each step
            rig.level.game.load_factor = f(0.0f);
            rig.level.game.light_slots.slots[1].colour[0] = 77;
            rig.supply(kArcOwnerA);
            rig.manager();
            EXPECT_EQ(rig.slot(0).light_handles, (std::array<uint32_t, 2>{1, 2}));
            // The 77 is planted again once the light is held, to tell a colour written at each
            // step from one written only when the entry is taken.
            rig.level.game.light_slots.slots[1].colour[0] = 77;
            rig.supply(kArcOwnerA);
            rig.manager();
            EXPECT_EQ(rig.level.game.light_slots.slots[1].colour[0], f(1).bits) << "written on every step";
            // The key went up when the entry was taken and stayed there over the second step, so a
            // held light is reused and not taken afresh.
            EXPECT_EQ(rig.level.game.light_slots.keys[1], 1u) << "taken once";
        }
    }
}

TEST(VoruzizArcs, TheManagerQueuesTheHookAndTheDrawOnlyWhenItSteppedAnArc) {
    ArcRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kArcOwnerA));
    // A pass that steps nothing queues nothing; otherwise a hook would run for arcs that have no
    // strands yet.
    rig.manager();  // claimed, not supplied
    EXPECT_TRUE(rig.calls().empty());
    rig.supply(kArcOwnerA);
    ASSERT_TRUE(rig.claim(kArcOwnerB));
    rig.supply(kArcOwnerB);
    rig.manager();
    ASSERT_EQ(rig.calls().size(), 2u) << "one pair however many arcs";
    // Each word holds the record number in its upper half and the call kind in the lower. Kind 12,
    // the frame hook, has to come before kind 9, the draw.
    EXPECT_EQ(rig.calls()[0], deferred_call_of(uint32_t{kArcsRecord} << 16 | 12, kArcManager));
    EXPECT_EQ(rig.calls()[1], deferred_call_of(uint32_t{kArcsRecord} << 16 | 9, kArcManager));
    struct Case {
        size_t queued, added;
    };
    // The queue ends at 64 calls. From 62 both fit, from 63 only the hook does, and at 64 both are
    // dropped while the pass goes on as usual.
    for (const Case& c : {Case{62, 2}, Case{63, 1}, Case{64, 0}}) {
        rig.calls().assign(c.queued, DeferredCall{});
        // Supplied again in each case, since a stepped arc without a new supply would be freed and
        // the pass would queue nothing.
        rig.supply(kArcOwnerA);
        rig.manager();
        EXPECT_EQ(rig.calls().size(), c.queued + c.added) << c.queued;
        if (c.added >= 1) {
            EXPECT_EQ(rig.calls()[c.queued].kind, 12);
        }
    }
}

// ---- Frame hook ----

TEST(VoruzizArcs, EachDrawnArcGivesSixListsInOrderAndTakesFiveDraws) {
    ArcRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kArcOwnerA));
    ASSERT_TRUE(rig.claim(kArcOwnerB));
    ASSERT_TRUE(rig.claim(kArcOwnerC));
    rig.supply(kArcOwnerA);
    rig.supply(kArcOwnerC, {30, 20, 3, 1}, {30, 26, 5, 1});
    rig.manager();  // B only claimed: not drawn
    const uint32_t seed = rig.level.seed;
    rig.hook();
    // Two drawn arcs at five draws each; B, which is only claimed, takes none.
    EXPECT_EQ(test::steps_between(seed, rig.level.seed), 10) << "m, three jitters, n per arc";
    const auto& list = rig.level.game.arc_records.batches;
    ASSERT_EQ(list.size(), 12u);
    // The order within one arc: two glow lists with a quad for each end, then core and halo of the
    // first strand, then core and halo of the second. Eighteen quads join nineteen points, as many
    // as are waved in each step.
    const std::array<std::tuple<uint64_t, uint8_t, size_t>, 6> shape{
        {{11, 0, 2}, {11, 1, 2}, {5 + 40, 1, 18}, {3 + 40, 1, 18}, {45, 1, 18}, {43, 1, 18}}};
    for (size_t i = 0; i < 12; ++i) {
        const auto& [texture, mode, quads] = shape[i % 6];
        EXPECT_EQ(list[i].texture, texture) << i;
        EXPECT_EQ(list[i].flag_a, mode) << i;
        EXPECT_EQ(list[i].flag_b, 0) << i;
        EXPECT_EQ(list[i].prims.size(), quads) << i;
    }
    EXPECT_EQ(list[0].prims[1].colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(list[1].prims[0].colours[3], 0x607F4040u);
    EXPECT_EQ(list[2].prims[0].colours, (std::array<uint32_t, 4>{0x00FFFFFF, 0x00FFFFFF, 0x807F7F7F, 0x807F7F7F}))
        << "the first quad fades in";
    EXPECT_EQ(list[3].prims[0].colours, (std::array<uint32_t, 4>{0x007F4040, 0x007F4040, 0x407F4040, 0x407F4040}));
    // The fade is confined to the first quad; the second starts at full alpha already.
    EXPECT_EQ(list[2].prims[1].colours[0], 0x807F7F7Fu);
    EXPECT_EQ(list[4].prims[3].colours[0], 0x307F7F7Fu) << "the second strand's core alpha";
    EXPECT_EQ(list[5].prims[3].colours[0], 0x107F4040u);
    // Glows: the halo about the source and the end, three times the core's size.
    const auto centre = [](const FxPrim& q) {
        // The mean of the four corners is the middle of the quad, whichever way the quad is turned
        // towards the eye.
        std::array<float, 3> c{};
        for (const auto& p : q.corners)
            for (size_t k = 0; k < 3; ++k) c[k] += p[k] / 4.0f;
        return c;
    };
    EXPECT_NEAR(centre(list[1].prims[0])[0], 10.0f, 1e-4f);
    // Index 7 is the second list of the second drawn arc. That arc belongs to C in slot 2, because
    // the skipped slot 1 leaves no gap in the output.
    EXPECT_NEAR(centre(list[7].prims[1])[1], rig.slot(2).end_point[1], 1e-4f);
    // Ribbon quads start on the arc's world points: the first edge on the source.
    const FxPrim& first = list[2].prims[0];
    // Corners 0 and 1 form the starting edge, so their midpoint lies on the strand. This arc runs
    // along +x, which makes its local z the world z, and the wave offset can be added to 3
    // directly.
    EXPECT_NEAR((first.corners[0][0] + first.corners[1][0]) / 2.0f, 10.0f, 1e-5f);
    EXPECT_NEAR((first.corners[0][2] + first.corners[1][2]) / 2.0f, 3.0f + rig.slot(0).strands[0][0][2], 1e-5f);
}

// The ribbon textures are the block words + 40 in 64 bits and never below 0:
// a word near 2^31 gives a slot past any table (drawn without a texture)
// instead of wrapping to a negative one.
TEST(VoruzizArcs, RibbonTexturesAreTheWordsPlusFortyInSixtyFourBits) {
    struct Case {
        int32_t word;
        uint64_t texture;
    };
    // The sum is clamped after the addition: -40 gives 0 exactly and -41 would give -1, so it
    // becomes 0 too. The largest word gives 2147483687, which a 32-bit sum could not hold.
    for (const Case& c : {Case{0, 40}, Case{-40, 0}, Case{-41, 0}, Case{std::numeric_limits<int32_t>::max() - 10, 2147483677u},
                          Case{std::numeric_limits<int32_t>::max(), 2147483687u}, Case{std::numeric_limits<int32_t>::min(), 0}}) {
        ArcRig rig;
        pvar_write_u32(rig.level.table, kArcManager, 0, static_cast<uint32_t>(c.word));
        pvar_write_u32(rig.level.table, kArcManager, 4, static_cast<uint32_t>(c.word));
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA));
        rig.supply(kArcOwnerA);
        rig.manager();
        rig.hook();
        const auto& list = rig.level.game.arc_records.batches;
        ASSERT_EQ(list.size(), 6u);
        // Lists 0 and 1 are left out because the glows use the fixed texture 11. Both block words
        // hold the same value, so one number fits all four ribbon lists.
        for (size_t i = 2; i < 6; ++i) EXPECT_EQ(list[i].texture, c.texture) << c.word << " " << i;
    }
    ArcRig shortened;
    shortened.manager();
    ASSERT_TRUE(shortened.claim(kArcOwnerA));
    shortened.supply(kArcOwnerA);
    shortened.manager();
    // A stepped arc is waiting, so a hook that ran in full would replace this marker list. Its
    // survival shows that the hook leaves early and does not even clear the old list.
    const std::vector<FxPrimBatch> kept{FxPrimBatch{.texture = 99}};
    shortened.level.game.arc_records.batches = kept;
    shortened.level.table.records[kArcManager].pvars.resize(7);
    shortened.hook();
    EXPECT_EQ(shortened.level.game.arc_records.batches, kept) << "a block under 8 bytes";
}

TEST(VoruzizArcs, AZapperOwnersRibbonsAreHalfAsWide) {
    for (uint16_t cls : {uint16_t{493}, kNarrowArcClass}) {
        ArcRig rig;
        rig.level.table.records[kArcOwnerA].class_id = cls;
        // Seen from straight above, the ribbon lies flat to the eye. The distance between the two
        // corners of its starting edge is then the full width: 1.2 normally and 0.6 for the narrow
        // class.
        rig.level.view_position = {f(12), f(20), f(50), f(1)};  // straight above the arc's middle
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA));
        rig.supply(kArcOwnerA);
        rig.manager();
        rig.hook();
        const FxPrim& q = rig.level.game.arc_records.batches.at(2).prims.at(0);
        const float dx = q.corners[0][0] - q.corners[1][0], dy = q.corners[0][1] - q.corners[1][1],
                    dz = q.corners[0][2] - q.corners[1][2];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), cls == kNarrowArcClass ? 0.6f : 1.2f, 1e-4f) << cls;
    }
}

TEST(VoruzizArcs, TheScrollStepsByAFifthAndWrapsAtMinusEightItself) {
    struct Case {
        float before, after;
    };
    // Reaching -8 is enough to wrap: -7.9 goes to -8.1 and then about -0.1, and -7.8 lands on -8
    // and gives 0. From -7.7 the phase goes to -7.9 and stays there.
    for (const Case& c : {Case{0.0f, -0.2f}, Case{-7.9f, (-7.9f - 0.2f) + 8.0f}, Case{-7.8000002f, 0.0f},
                          Case{-7.7f, -7.7f - 0.2f}}) {
        ArcRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kArcOwnerA));
        rig.supply(kArcOwnerA);
        rig.manager();
        // Set after the claim, which clears it. The hook alone moves the scroll, so one call gives
        // one step.
        rig.slot(0).scroll_phase = c.before;
        rig.hook();
        EXPECT_EQ(arcs_bits(rig.slot(0).scroll_phase), arcs_bits(c.after)) << c.before;
        // The first texture coordinate equals the phase after the step, so the hook moves the
        // scroll before it builds the quads.
        EXPECT_EQ(rig.level.game.arc_records.batches[2].prims[0].uv[0][0], rig.slot(0).scroll_phase);
    }
    EXPECT_NEAR((-7.9f - 0.2f) + 8.0f, -0.1f, 1e-5f);
    // Checks the test's own number: the case above covers the exact limit only if this float sum
    // rounds to -8.
    EXPECT_EQ(-7.8000002f - 0.2f, -8.0f) << "the case that lands on -8 itself";
}

// ---- Headless ----

// The manager and four owners through the deferred drain at the start of
// each tick (the kind-12 hook queued in the last tick runs there): owners
// claim, supply for a while, stop and claim again (a fourth waits for a
// slot), one before the manager on even ticks and after it on odd ones; the
// eye circles the arcs.
struct ArcRun {
    ArcRig rig;
    ArcRun() { rig.level.table.records[kArcOwnerB].class_id = kNarrowArcClass; }
    void tick(uint64_t t) {
        rig.frame = t + 1;
        const float a = 0.01f * static_cast<float>(t);
        rig.level.view_position = {f(10.0f + 6.0f * host::cos_f32(a)), f(14.0f + 6.0f * host::sin_f32(a)), f(2), f(1)};
        {
            ServicesContext ctx = rig.context();
            // Comes before the owners and the manager, so the hook sees the slots as the last tick
            // left them.
            deferred_calls_drain(ctx);
        }
        const uint64_t rows[] = {kArcOwnerA, kArcOwnerB, kArcOwnerC, kArcOwnerD};
        const auto owner = [&](size_t i) {
            const uint64_t r = rows[i];
            // Shifts the owners' 150-tick cycles against each other: A claims at t = 0, D at 39, C
            // at 76 and B at 113. Each supplies in phases 1 to 109, releases in 110 and then
            // rests. A supply before the first claim finds no slot and changes nothing.
            const uint64_t phase = (t + 37 * i) % 150;
            if (phase == 0) rig.claim(r, static_cast<int32_t>(i % 4), static_cast<int32_t>(i % 2));
            else if (phase < 110) {
                const float w = 0.02f * static_cast<float>(t) + static_cast<float>(i);
                const float x = 4.0f * static_cast<float>(i);
                rig.supply(r, {x, 20, 3, 1}, {x + 3.0f + host::sin_f32(w), 20.0f + host::cos_f32(w), 4, 1});
            } else if (phase == 110) voruziz_arcs_release(rig.level.game, r);
        };
        // A acts before the pass on even ticks and after it on odd ones, so no supply falls
        // between an even pass and the next odd one. Its arc is claimed at t = 0, supplied at 1
        // and 2, stepped at 2 and freed at 3; A holds no slot again until its claim at t = 150.
        if (t % 2 == 0) owner(0);
        owner(1);
        rig.manager();
        if (t % 2 == 1) owner(0);
        owner(2);
        owner(3);
    }
};

// Covers all that the manager and the hook leave behind: slots, lists, random seed, lights and
// particle counts. What is added here, and in what order, decides the pinned values, so a change
// to either needs new golden rows.
void arc_digest(Digest& d, const std::unique_ptr<ArcRun>& r) {
    const GameState& g = r->rig.level.game;
    d.add(g.arc_records.slots, g.arc_records.batches, r->rig.level.seed);
    for (const LightSlot& l : g.light_slots.slots) d.add(l.state, l.colour, l.sphere);
    d.add(g.light_slots.keys);
    for (const auto& [type, n] : g.particle_types.counts) d.add(type, n);
    d.add(r->rig.level.particles->created_count);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kArcGoldens[] = {
    {"VoruzizArcs", 900, 0xb9d063470c899e60,
     {0x5d2116d291a7010b, 0x4d4e5bfef92ade99, 0xbdfba835bb3969d4, 0x305648794c96016a, 0x16f8c3c94e3d72d7,
      0x40a2c19a5643ad9c, 0xfadf4c378fb2e5bc, 0x790028656efdf53e, 0x56d63e8cfce05a93, 0xae59559f3b1e44c3,
      0x67d9e3b571a148e4, 0x7172f05fd24e6317, 0x444f14fdbc6de07d, 0x6230cc97ea320699, 0x98a96a591c267917,
      0x12cbcd17aceb910c}},
};

TEST(VoruzizArcsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ArcRun>(); };
    const auto tick = [](std::unique_ptr<ArcRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, arc_digest, 900);
    // A second run from a fresh start must agree with the first, which catches results that hang
    // on leftover or uninitialised state. The golden rows then catch a change that is merely
    // consistent.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, arc_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kArcGoldens, "VoruzizArcs", digests));
    // Guards against a run that goes quiet: if the arcs stopped for good, the digests would repeat
    // and the pinned check would prove little.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // The list drawn in a tick is the one the hook built from the last tick's
    // step: after the manager's update the stored list is still the old one
    // and holds the arcs stepped a tick earlier; never four arcs.
    ArcRun run;
    size_t most = 0, waited = 0, lagged = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        run.tick(t);
        const GameState& g = run.rig.level.game;
        most = std::max(most, g.arc_records.batches.size());
        size_t stepped = 0;
        // Only stepped slots count, since claimed ones are not drawn. Each of them accounts for
        // six lists.
        for (const ArcSlot& s : g.arc_records.slots) stepped += s.used == 1 && s.arc_state == arc_state::kStepped;
        // Queued calls mean that this tick stepped an arc whose hook has not run yet. When the
        // first arc is stepped, the count asks for 6 lists while the stored list is still empty,
        // and that tick is counted as lagged.
        if (!g.deferred.calls.empty() && g.arc_records.batches.size() != 6 * stepped) ++lagged;
        // The results are optionals and the test is for presence, so an owner in slot 0 counts as
        // holding one.
        if (voruziz_arcs_owned(g, kArcOwnerA) && voruziz_arcs_owned(g, kArcOwnerB) && voruziz_arcs_owned(g, kArcOwnerC) &&
            !voruziz_arcs_owned(g, kArcOwnerD))
            ++waited;
    }
    // Three slots with six lists each, reached at least once and not exceeded.
    EXPECT_EQ(most, 18u);
    EXPECT_GT(waited, 0u);
    EXPECT_GT(lagged, 0u) << "the hook runs at the next tick's drain";
}

}  // namespace
}  // namespace qz::game
