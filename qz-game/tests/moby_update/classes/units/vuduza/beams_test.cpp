// The vuduza beams: the slot protocol (claim, refresh, release, the fourth
// claimer refused), the manager's pass (a beam lives exactly while it is
// refreshed, whichever moby runs first), its ribbons and tip against plain
// models, its sparkles and lights, the hooks it queues; the frame hook's
// eight groups per beam, the strips' widths and corners bit for bit against a
// plain model, the glow quads; a headless run through the deferred drain,
// pinned.
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beams.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Indexes into the level's table of six records, usable both as the moby argument of the beam
// calls and as the owner a slot stores. Row 0 gets no role, so a row that is zero by mistake does
// not match a beamer.
constexpr uint64_t kManager = 1, kBeamerA = 2, kBeamerB = 3, kBeamerC = 4, kBeamerD = 5;
// The upper half of the deferred call word that names the beams' hooks; the queue test packs it as
// 260 << 16 | 12 and 260 << 16 | 9.
constexpr uint16_t kBeamsRecord = 260;

// Comparing bit patterns is stricter than comparing floats: it tells -0 from +0 and lets equal NaN
// patterns match, so a model must repeat the same operations in the same order to pass.
uint32_t beams_bits(float v) { return std::bit_cast<uint32_t>(v); }

// A manager (class 1471, textures 3 and 5 in its block) and four beamer rows;
// the hero at (1, 1, 0).
struct BeamRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    uint64_t frame = 1;
    // When false, context() hands out a null particle system. The manager still steps beams,
    // counts sparkles and draws its random numbers, but creating the particles then takes no
    // further draws, which makes the seed predictable.
    bool particles = true;
    BeamRig() {
        MobyRecord& m = level.table.records[kManager];
        m.class_id = kBeamManagerClass;
        // State 0 makes the next manager() call the one-time set-up, which steps no beam. The
        // tests therefore call manager() once before claiming; a slot filled earlier would be
        // cleared by that call.
        m.state = 0;
        // Two 32-bit texture words, at offsets 0 and 4. Eight bytes is the least the frame hook
        // accepts; with seven it returns without touching its list.
        m.pvars.assign(8, 0);
        pvar_write_u32(level.table, kManager, 0, 3);
        pvar_write_u32(level.table, kManager, 4, 5);
        for (uint64_t r : {kBeamerA, kBeamerB, kBeamerC, kBeamerD}) level.table.records[r].class_id = 1440;
    }
    // Built anew for each call, so that a change to frame, particles or the level between two
    // calls reaches the next one. A context kept across such a change could carry the old values.
    ServicesContext context() {
        ServicesContext ctx = level.context(frame);
        ctx.routines = nullptr;  // the built hooks and particle routines
        if (!particles) ctx.particles = nullptr;
        return ctx;
    }
    void manager() {
        ServicesContext ctx = context();
        vuduza_beams_update(ctx, kManager);
    }
    bool claim(uint64_t row) {
        ServicesContext ctx = context();
        return beam_slot_claim(ctx, row);
    }
    void release(uint64_t row) {
        ServicesContext ctx = context();
        beam_slot_release(ctx, row);
    }
    // The beamer's refresh: an emitter at `start` with identity axes, the end
    // `length` further along +x.
    void refresh(uint64_t row, BeamVec start = {10, 20, 3, 1}, float length = 4.0f) {
        ServicesContext ctx = context();
        // Rows 0 to 2 are the emitter's axes and row 3 its position. The beam's start is later
        // read back from pose[3], so the start has no field of its own.
        const std::array<BeamVec, 4> pose{BeamVec{1, 0, 0, 0}, BeamVec{0, 1, 0, 0}, BeamVec{0, 0, 1, 0}, start};
        beam_slot_refresh(ctx, row, pose, {start[0] + length, start[1], start[2], 1.0f});
    }
    void hook() {
        ServicesContext ctx = context();
        vuduza_beams_frame_hook(ctx, kManager);
    }
    BeamSlot& slot(uint64_t i) { return level.game.beam_records.slots[i]; }
    std::vector<DeferredCall>& calls() { return level.game.deferred.calls; }
    // The count map has no entry for type 69 until the first sparkle, so a missing key reads as 0.
    // The count rises even without a particle system, which makes it usable in both modes.
    uint64_t sparkles() const {
        const auto it = level.game.particle_types.counts.find(69);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
};

TEST(VuduzaBeams, ClaimsTakeTheFirstFreeSlotAndAFourthBeamerWaits) {
    BeamRig rig;
    rig.manager();
    EXPECT_EQ(rig.level.table.records[kManager].state, 1);
    EXPECT_EQ(rig.level.table.records[kManager].activation_distance, 255);
    struct Case {
        uint64_t row;
        bool claimed;
        std::optional<uint64_t> slot;
    };
    // The cases run in order on one rig, so each depends on those before it. The second claim by A
    // succeeds and stays in slot 0, without taking a second slot; D fails because A, B and C then
    // hold all three.
    for (const Case& c : {Case{kBeamerA, true, 0}, Case{kBeamerA, true, 0}, Case{kBeamerB, true, 1},
                          Case{kBeamerC, true, 2}, Case{kBeamerD, false, std::nullopt}}) {
        EXPECT_EQ(rig.claim(c.row), c.claimed) << c.row;
        EXPECT_EQ(beam_slot_owned(rig.level.game, c.row), c.slot) << c.row;
    }
    EXPECT_EQ(rig.slot(1).state, beam_state::kClaimed);
    EXPECT_EQ(rig.slot(1).owner, kBeamerB);
    EXPECT_EQ(rig.slot(1).light_start, kNoBeamLight);
    EXPECT_EQ(rig.slot(1).light_tip, kNoBeamLight);
    rig.release(kBeamerB);
    EXPECT_EQ(rig.slot(1).in_use, 0u);
    EXPECT_EQ(rig.slot(1).state, beam_state::kFree);
    EXPECT_TRUE(rig.claim(kBeamerD)) << "the released slot";
    EXPECT_EQ(beam_slot_owned(rig.level.game, kBeamerD), 1u);
    // Slot 1 once belonged to B and now belongs to D. Release looks for the current owner, so a
    // late or repeated release by B cannot take the beam away from D.
    rig.release(kBeamerB);  // owns nothing: nothing changes
    EXPECT_EQ(beam_slot_owned(rig.level.game, kBeamerD), 1u);
}

TEST(VuduzaBeams, AClaimClearsThePhasesFlagsAndScroll) {
    BeamRig rig;
    rig.manager();
    BeamSlot& s = rig.slot(0);
    // The free slot is dirtied by hand first, as values left by an earlier beam would be; without
    // this the zeros checked below could simply be the slot's starting values.
    s.phase_a = s.phase_b = s.phase_c = 1.0f;
    s.light_flags = 3;
    s.style = 1;
    s.scroll = -2.0f;
    s.light_start = 2;
    ASSERT_TRUE(rig.claim(kBeamerA));
    EXPECT_EQ(s.phase_a, 0.0f);
    EXPECT_EQ(s.phase_b, 0.0f);
    EXPECT_EQ(s.phase_c, 0.0f);
    EXPECT_EQ(s.light_flags, 0u);
    EXPECT_EQ(s.style, 0u);
    EXPECT_EQ(s.scroll, 0.0f);
    EXPECT_EQ(s.light_start, kNoBeamLight);
}

TEST(VuduzaBeams, ReleasingGivesBackTheLightsBelowEight) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // All eight entries are marked taken, so an entry freed by mistake shows up as a 0 in the loop
    // below.
    for (LightSlot& l : rig.level.game.light_slots.slots) l.state = 1;
    rig.slot(0).light_start = 3;
    rig.slot(0).light_tip = 8;  // not an entry: ignored
    rig.release(kBeamerA);
    EXPECT_EQ(rig.level.game.light_slots.slots[3].state, 0);
    for (uint64_t i : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(rig.level.game.light_slots.slots[i].state, 1) << i;
    EXPECT_EQ(rig.slot(0).light_start, kNoBeamLight);
    EXPECT_EQ(rig.slot(0).light_tip, kNoBeamLight);
}

TEST(VuduzaBeams, TheManagersFirstUpdateClearsEverySlot) {
    BeamRig rig;
    // Filled before the manager has ever run, with values a live beam could have. The first update
    // resets in_use and state but leaves the light index, which a later claim sets to
    // kNoBeamLight.
    for (uint64_t i = 0; i < 3; ++i) {
        rig.slot(i).in_use = 1;
        rig.slot(i).state = 3;
        rig.slot(i).light_start = 2;
    }
    rig.manager();
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.slot(i).in_use, 0u);
        EXPECT_EQ(rig.slot(i).state, 0u);
        EXPECT_EQ(rig.slot(i).light_start, 2u) << "lights untouched";
    }
    EXPECT_TRUE(rig.calls().empty());
    rig.level.table.records[kManager].state = 2;  // other states: nothing
    // A running manager would free a slot in state 4 that was not refreshed. That it stays 4 shows
    // that a manager in state 2 makes no pass at all.
    rig.slot(0).state = 4;
    rig.manager();
    EXPECT_EQ(rig.slot(0).state, 4u);
}

// A beam lives exactly while its beamer refreshes it, whichever of the two
// runs first in the frame; one frame without a refresh frees it.
TEST(VuduzaBeams, ABeamLivesExactlyWhileItIsRefreshed) {
    for (bool beamer_first : {true, false}) {
        BeamRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kBeamerA));
        // One frame in either order. A refresh turns a stepped slot (4) into a refreshed one (3),
        // and the pass turns it back into 4. A pass that finds 4 knows that no refresh came since
        // the pass before it, and frees the slot.
        const auto frame = [&](bool refreshes) {
            if (beamer_first && refreshes) rig.refresh(kBeamerA);
            rig.manager();
            if (!beamer_first && refreshes) rig.refresh(kBeamerA);
        };
        for (int i = 0; i < 50; ++i) {
            frame(true);
            ASSERT_EQ(beam_slot_owned(rig.level.game, kBeamerA), 0u) << beamer_first << " " << i;
            ASSERT_NE(rig.slot(0).state, beam_state::kFree);
        }
        // With the beamer first, the last pass left the slot stepped, so this pass frees it. With
        // the beamer second, a refresh came after the last pass, so this pass still steps the beam
        // and the next one frees it: one pass of delay.
        frame(false);
        if (beamer_first) {
            EXPECT_EQ(rig.slot(0).state, beam_state::kFree) << "stepped last frame, not refreshed since";
        } else {
            EXPECT_EQ(rig.slot(0).state, beam_state::kStepped) << "refreshed after the last pass";
            frame(false);
            EXPECT_EQ(rig.slot(0).state, beam_state::kFree);
        }
        EXPECT_EQ(rig.slot(0).in_use, 0u);
        EXPECT_FALSE(beam_slot_owned(rig.level.game, kBeamerA));
    }
}

TEST(VuduzaBeams, TheRefreshMovesOnlyClaimedAndSteppedSlots) {
    struct Case {
        uint32_t before, after;
    };
    // A first refresh takes a claimed slot from 1 to 2, a later one takes a stepped slot from 4 to
    // 3. States 2 and 3 stay as they are, so refreshing twice between two passes does no harm. The
    // pose and the end are written in all four cases.
    for (const Case& c : {Case{1, 2}, Case{4, 3}, Case{2, 2}, Case{3, 3}}) {
        BeamRig rig;
        rig.manager();
        ASSERT_TRUE(rig.claim(kBeamerA));
        rig.slot(0).state = c.before;
        rig.refresh(kBeamerA, {1, 2, 3, 1}, 2.0f);
        EXPECT_EQ(rig.slot(0).state, c.after) << c.before;
        EXPECT_EQ(rig.slot(0).end, (BeamVec{3, 2, 3, 1}));
        EXPECT_EQ(rig.slot(0).pose[3], (BeamVec{1, 2, 3, 1}));
    }
    BeamRig none;
    none.manager();
    none.refresh(kBeamerA);
    EXPECT_EQ(none.slot(0), BeamSlot{}) << "a moby without a slot writes nothing";
}

// The ribbon A wave, written out plainly.
float ribbon_a_z(uint64_t k, float phase) {
    const float two_pi = 6.2831855f, pi = 3.1415927f;
    // Each point is a tenth of a turn after the one before. Phase is at least -pi, so with pi
    // added x is not negative, and truncation in the wrap below acts as a floor.
    const float x = static_cast<float>(k) * 0.62831855f + phase + pi;
    const float g = x / two_pi;
    // Wraps the angle into -pi up to pi: the fraction of a turn is kept, scaled back, and the pi
    // added above is taken off. For k = 0 and phase 0.1745, x is 3.3161, g is 0.5278, and the
    // angle comes back as 0.1745.
    const float angle = (g - host::trunc_f32(g)) * two_pi - pi;
    // The swing grows along the beam, from 0.1 at point 0 to 18 / 20 * 0.3 + 0.1 = 0.37 at point
    // 18.
    return host::sin_f32(angle) * (static_cast<float>(k) / 20.0f * 0.3f + 0.1f);
}

TEST(VuduzaBeams, TheRibbonsAndTheTipFollowThePlainModel) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    rig.refresh(kBeamerA, {10, 20, 3, 1}, 4.0f);
    rig.manager();
    const BeamSlot& s = rig.slot(0);
    EXPECT_EQ(s.state, beam_state::kStepped);
    // The claim zeroed the phases, so after one pass they hold exactly what a pass adds. The
    // ribbon check below uses this same value: the phases advance first and the points are
    // computed from the new ones.
    EXPECT_EQ(s.phase_a, 0.17453292f);
    EXPECT_EQ(s.phase_b, -0.80285144f);
    EXPECT_EQ(s.phase_c, 0.052359998f);
    const float step = 4.0f / 20.0f;
    // The passes rewrite points 0 to 18 only. Ribbon B's height is a product of two sines, at most
    // 0.5, plus a random offset of up to 0.2, hence the bound of 0.7.
    for (uint64_t k = 0; k < 19; ++k) {
        EXPECT_EQ(beams_bits(s.wave_a[k][0]), beams_bits(step * static_cast<float>(k))) << k;
        EXPECT_EQ(s.wave_a[k][1], 0.0f);
        EXPECT_EQ(beams_bits(s.wave_a[k][2]), beams_bits(ribbon_a_z(k, 0.17453292f))) << k;
        EXPECT_EQ(s.wave_a[k][3], 1.0f);
        EXPECT_LE(std::abs(s.wave_b[k][1]), 0.3f);
        EXPECT_LE(std::abs(s.wave_b[k][2]), 0.5f + 0.2f);
    }
    EXPECT_EQ(s.wave_a[19], (BeamVec{19 * step, 0, 0, 1})) << "point 19 keeps its first value";
    EXPECT_EQ(s.wave_b[19], (BeamVec{19 * step, 0, 0, 1}));
    // Beam along +x, down (0, 0, -1): s = u × down = (0, 1, 0), u × s = (0, 0, 1).
    EXPECT_EQ(s.tip, (BeamVec{10.0f + s.wave_a[18][0], 20.0f, 3.0f + s.wave_a[18][2], 1.0f}));
    // The second pass: the wave moves on, point 19 stays.
    rig.refresh(kBeamerA, {10, 20, 3, 1}, 8.0f);
    rig.manager();
    EXPECT_EQ(beams_bits(s.wave_a[5][2]), beams_bits(ribbon_a_z(5, 0.17453292f + 0.17453292f)));
    EXPECT_EQ(beams_bits(s.wave_a[5][0]), beams_bits(8.0f / 20.0f * 5.0f)) << "the new length";
    // The new step of 0.4 would put point 19 at 7.6, but it stays at 3.8. The point still matters
    // to a strip, because the side vector at point 18 is taken from the direction towards point
    // 19.
    EXPECT_EQ(s.wave_a[19][0], 19 * step) << "the first frame's length";
}

// Ribbon B against a plain model: its 19 offsets are the pass's first draws,
// before the sparkles' eight (m, a, r; the discarded one, a1, a2, m; r), and
// without a particle system nothing else draws.
TEST(VuduzaBeams, TheSecondRibbonTakesTheFirstDrawsThenTheSparklesTheirEight) {
    BeamRig rig;
    rig.particles = false;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    for (int pass = 1; pass <= 3; ++pass) {
        rig.refresh(kBeamerA, {10, 20, 3, 1}, 4.0f);
        // Copied after the refresh and right before the pass, so that the model replays the very
        // draws the pass is about to make.
        uint32_t seed = rig.level.seed;
        rig.manager();
        const BeamSlot& s = rig.slot(0);
        const float two_pi = 6.2831855f, pi = 3.1415927f;
        const auto circle = [&](float x) {
            const float g = x / two_pi;
            return (g - host::trunc_f32(g)) * two_pi - pi;
        };
        for (uint64_t k = 0; k < 19; ++k) {
            // One draw per point, in rising order of k. Drawing in another order or skipping a
            // point would shift the offsets of all later points and the sparkles after them.
            const float j = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.2f)).to_host();
            const float kf = static_cast<float>(k);
            const float s1 = circle(s.phase_b + kf * 0.99483764f + pi);
            const float s2 = circle(s.phase_c + kf * 0.20943999f + pi);
            EXPECT_EQ(beams_bits(s.wave_b[k][0]), beams_bits(4.0f / 20.0f * kf)) << pass << " " << k;
            EXPECT_EQ(beams_bits(s.wave_b[k][1]), beams_bits(host::cos_f32(s1) * 0.3f)) << pass << " " << k;
            EXPECT_EQ(beams_bits(s.wave_b[k][2]), beams_bits(host::sin_f32(s1) * (host::sin_f32(s2) * 0.5f) + j))
                << pass << " " << k;
        }
        // The sparkles' draws are only counted here, not checked by value. A pass over one beam
        // thus takes 19 + 8 = 27 draws, and one more or one less leaves a different seed.
        for (int n = 0; n < 8; ++n) rand_next(seed);
        EXPECT_EQ(rig.level.seed, seed) << pass;
    }
}

TEST(VuduzaBeams, ThePhasesWrapIntoTheHalfOpenCircle) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // 400 passes turn phase_a by 4000 degrees, a little over eleven turns, so the wrap is crossed
    // many times. A value of exactly pi must become -pi, hence the strict upper bound.
    for (int i = 0; i < 400; ++i) {
        rig.refresh(kBeamerA);
        rig.manager();
        const BeamSlot& s = rig.slot(0);
        for (float p : {s.phase_a, s.phase_b, s.phase_c}) {
            ASSERT_GE(p, -3.1415927f) << i;
            ASSERT_LT(p, 3.1415927f) << i;
        }
    }
    // 18 steps of 10 degrees reach pi and wrap to -pi plus the excess.
    BeamRig w;
    w.manager();
    ASSERT_TRUE(w.claim(kBeamerA));
    // Set by hand to a refreshed state so that the pass steps the slot without a refresh. The
    // phase 3.0 + 0.1745 = 3.1745 is past pi, so a full turn is taken off and -3.1087 remains.
    w.slot(0).state = 3;
    w.slot(0).phase_a = 3.0f;
    w.manager();
    EXPECT_EQ(w.slot(0).phase_a, (3.0f + 0.17453292f) - 6.2831855f);
}

TEST(VuduzaBeams, ABeamWithoutLengthCollapsesOnItsStart) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // Start and end coincide, so the direction has no length. It must stay the zero vector instead
    // of being divided by zero: a NaN would spread into the tip and fail these comparisons.
    rig.refresh(kBeamerA, {5, 6, 7, 1}, 0.0f);
    rig.manager();
    const BeamSlot& s = rig.slot(0);
    for (uint64_t k = 0; k < 20; ++k) EXPECT_EQ(s.wave_a[k][0], 0.0f) << k;
    // u is the zero vector, so is s: the tip is the start.
    EXPECT_EQ(s.tip, (BeamVec{5, 6, 7, 1}));
}

TEST(VuduzaBeams, TwoSparklesPerBeamAreCertainTheStillOnesComeOneInThree) {
    for (bool with_particles : {true, false}) {
        BeamRig rig;
        rig.particles = with_particles;
        rig.manager();
        ASSERT_TRUE(rig.claim(kBeamerA));
        uint64_t before = rig.sparkles();
        uint64_t still = 0;
        const int frames = 600;
        for (int i = 0; i < frames; ++i) {
            rig.refresh(kBeamerA);
            rig.manager();
            // Each pass over a beam makes two flying sparkles for certain and tries two still
            // ones, each with a chance of one in three, so between 2 and 4 are new.
            const uint64_t n = rig.sparkles() - before;
            ASSERT_GE(n, 2u);
            ASSERT_LE(n, 4u);
            still += n - 2;
            before = rig.sparkles();
        }
        // There are 2 * 600 = 1200 tries. The standard deviation of the share is about 0.014, so a
        // tolerance of 0.05 leaves more than three of them.
        EXPECT_NEAR(static_cast<double>(still) / (2.0 * frames), 1.0 / 3.0, 0.05) << with_particles;
        EXPECT_EQ(rig.level.game.particle_types.failed, 0u);
    }
}

TEST(VuduzaBeams, TheStillSparklesCarryTheirLifeSizeAndOwner) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // Set after the claim, because a claim resets style to 0.
    rig.slot(0).style = 1;
    ParticleSystem& ps = *rig.level.particles;
    bool seen_start = false, seen_tip = false;
    // The still sparkles come by chance, so the loop runs until both kinds have been seen. Missing
    // one of them for 60 frames has a chance of (2/3)^60, far below one in a billion.
    for (int i = 0; i < 60 && !(seen_start && seen_tip); ++i) {
        const uint64_t live_before = ps.created_count;
        rig.refresh(kBeamerA);
        rig.manager();
        ASSERT_GE(ps.created_count - live_before, 2u);
        for (const Particle& p : ps.particles) {
            // Skips unused pool entries (first byte 0) and the flying sparkles (mode 0). Of the
            // still ones, mode 1 belongs to the start and any other mode to the tip.
            if (p.u8(0) == 0 || p.u16(spark69::kMode) == 0) continue;
            EXPECT_EQ(p.u32(12), beams_bits(120000.0f));
            EXPECT_EQ(p.frames_u16(), 4u);
            EXPECT_EQ(p.u32(spark69::kInverseLife), beams_bits(0.25f));
            EXPECT_EQ(p.u32(spark69::kRgb), 0x7F7F7Fu);
            // The reference is the owner's row plus one, so beamer row 2 is stored as 3.
            EXPECT_EQ(p.u32(spark69::kReference), kBeamerA + 1);
            (p.u16(spark69::kMode) == 1 ? seen_start : seen_tip) = true;
        }
    }
    EXPECT_TRUE(seen_start);
    EXPECT_TRUE(seen_tip);
}

// The start sparkles follow the emitter's axes: the flying one along the x
// and y axes (its length 0.01 to 0.05, 20 to 40 degrees off x), the still one
// 0.3 along the x axis.
TEST(VuduzaBeams, TheStartSparklesFollowTheEmittersAxes) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    rig.slot(0).style = 1;
    ParticleSystem& ps = *rig.level.particles;
    bool seen_still = false;
    for (int i = 0; i < 40; ++i) {
        ServicesContext ctx = rig.context();
        // x axis along +y, y axis along -x.
        const std::array<BeamVec, 4> pose{BeamVec{0, 1, 0, 0}, BeamVec{-1, 0, 0, 0}, BeamVec{0, 0, 1, 0},
                                          BeamVec{10, 20, 3, 1}};
        beam_slot_refresh(ctx, kBeamerA, pose, {10, 24, 3, 1});
        // Wiped before each pass so that the scan below sees only that pass's sparkles. The
        // assignment goes through the reference, so the level keeps using the same particle system
        // object.
        ps = ParticleSystem{};
        ps.particles.assign(kParticlePoolSize, {});
        rig.manager();
        for (const Particle& p : ps.particles) {
            if (p.u8(0) == 0) continue;
            const Ps2Vec at = p.vec4_at(16);
            // The beam runs along +y here, so the tip shares the start's x and is told apart by
            // its height. Ribbon A's angle at point 18 is -72 degrees plus a multiple of 10 and so
            // does not come to 0: the wave lifts or lowers the tip off z = 3.
            if (at.x != f(10) || at.z != f(3)) continue;  // a tip sparkle
            if (p.u16(spark69::kMode) == 1) {
                EXPECT_EQ(at.y, f(20.0f + 0.3f));
                seen_still = true;
            } else if (at.y == f(20)) {
                const Ps2Vec v = p.vec4_at(spark69::kVelocity);
                // The emitter's y axis points along -x, so this lane is -sin(a) * m. With m at
                // most 0.05 and a at most 40 degrees either way, sin(a) stays below 0.65. The y
                // lane is cos(a) * m, at least 0.01 * 0.766.
                EXPECT_GT(v.x.to_host(), -0.05f * 0.69f) << i;
                EXPECT_LT(v.x.to_host(), 0.05f * 0.69f) << i;
                EXPECT_GT(v.y.to_host(), 0.01f * 0.76f) << "mostly along the x axis, +y";
                EXPECT_EQ(v.w, f(1.0f));
            }
        }
    }
    EXPECT_TRUE(seen_still);
}

// The flying start sparkle's velocity, lane by lane against a plain model:
// x axis · (cos a · m) + y axis · (sin a · m), its m and a the two draws
// after ribbon B's nineteen, for a pose whose lanes all differ.
TEST(VuduzaBeams, TheFlyingStartSparkleMovesAlongBothAxesAsThePlainModelSays) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // The axes are neither exactly perpendicular nor all of length one, so normalising them on the
    // way would be noticed. Their fourth lanes are not zero either, yet the velocity's w must come
    // out as 1.
    const BeamVec x{0.36f, 0.48f, 0.8f, 0.25f}, y{0.8f, -0.6f, 0.125f, 0.5f};
    for (int pass = 0; pass < 4; ++pass) {
        ServicesContext ctx = rig.context();
        beam_slot_refresh(ctx, kBeamerA, {x, y, BeamVec{0, 0, 1, 0}, BeamVec{10, 20, 3, 1}}, {14, 20, 3, 1});
        ParticleSystem& ps = *rig.level.particles;
        ps = ParticleSystem{};
        ps.particles.assign(kParticlePoolSize, {});
        uint32_t seed = rig.level.seed;
        // Passes over ribbon B's nineteen draws. The length m must then be drawn before the angle
        // a, since swapping them would give each the other's random number.
        for (int k = 0; k < 19; ++k) rand_next(seed);
        const float m = rand_float_host(seed, 0.01f, 0.05f);
        const float a = ps2_rand_signed(seed, Ps2Float::from_host(0.34906584f), Ps2Float::from_host(0.69813168f))
                            .to_host();
        const float ca = host::cos_f32(a) * m, sa = host::sin_f32(a) * m;
        rig.manager();
        bool seen = false;
        for (const Particle& p : ps.particles) {
            if (p.u8(0) == 0 || p.vec4_at(16).x != f(10) || p.vec4_at(16).y != f(20)) continue;
            const Ps2Vec v = p.vec4_at(spark69::kVelocity);
            if (v.x.bits == 0 && v.y.bits == 0) continue;  // a still one
            EXPECT_EQ(v.x.bits, f(x[0] * ca + y[0] * sa).bits) << pass;
            EXPECT_EQ(v.y.bits, f(x[1] * ca + y[1] * sa).bits) << pass;
            EXPECT_EQ(v.z.bits, f(x[2] * ca + y[2] * sa).bits) << pass;
            EXPECT_EQ(v.w, f(1.0f)) << pass;
            seen = true;
        }
        EXPECT_TRUE(seen) << pass;
    }
}

TEST(VuduzaBeams, TheManagerQueuesBothHooksOnlyWhenItSteppedABeam) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // A claimed slot that was not yet refreshed is neither stepped nor freed, so a beamer may
    // claim some frames before it fires.
    rig.manager();  // claimed, not yet fired: nothing stepped
    EXPECT_TRUE(rig.calls().empty());
    rig.refresh(kBeamerA);
    rig.manager();
    ASSERT_EQ(rig.calls().size(), 2u);
    // Each word holds the record in its upper half and the kind in its lower half. Kind 12 goes in
    // before kind 9, which decides which of them still fits when the queue is nearly full.
    EXPECT_EQ(rig.calls()[0], deferred_call_of(uint32_t{kBeamsRecord} << 16 | 12, kManager));
    EXPECT_EQ(rig.calls()[1], deferred_call_of(uint32_t{kBeamsRecord} << 16 | 9, kManager));
    rig.calls().clear();
    rig.refresh(kBeamerA);
    ASSERT_TRUE(rig.claim(kBeamerB));
    rig.refresh(kBeamerB);
    rig.manager();
    EXPECT_EQ(rig.calls().size(), 2u) << "one pair however many beams";
    struct Case {
        size_t queued, added;
    };
    // The queue holds 64 calls. With 62 queued both hooks fit, with 63 only kind 12 does, and with
    // 64 neither is added and nothing grows past the limit.
    for (const Case& c : {Case{62, 2}, Case{63, 1}, Case{64, 0}}) {
        rig.calls().assign(c.queued, DeferredCall{});
        rig.refresh(kBeamerA);
        rig.refresh(kBeamerB);
        rig.manager();
        EXPECT_EQ(rig.calls().size(), c.queued + c.added) << c.queued;
        if (c.added >= 1) {
            EXPECT_EQ(rig.calls()[c.queued].kind, 12);
        }
    }
}

TEST(VuduzaBeams, LightsAreTakenKeptAndGivenBack) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // Two flag bits ask for both lights; the second rig below sets bit 0 alone and looks at the
    // start light. They are set after the claim because the claim clears them.
    rig.slot(0).light_flags = 3;
    // With entry 0 occupied, the first free entries are 1 and 2: the start light is taken first,
    // then the tip light.
    rig.level.game.light_slots.slots[0].state = 1;  // taken by someone else
    rig.refresh(kBeamerA, {10, 20, 3, 1}, 4.0f);
    rig.manager();
    const BeamSlot& s = rig.slot(0);
    ASSERT_EQ(s.light_start, 1u);
    ASSERT_EQ(s.light_tip, 2u);
    const LightSlot& a = rig.level.game.light_slots.slots[1];
    EXPECT_EQ(a.state, 1);
    // The start light sits 0.25 below the emitter, and the tip light further down 0.5 above the
    // tip.
    EXPECT_EQ(a.sphere, (std::array{f(10), f(20), f(3.0f - 0.25f), f(5)}));
    EXPECT_EQ(a.colour, (std::array{f(1).bits, f(1).bits, f(2).bits, f(0).bits}));
    const LightSlot& b = rig.level.game.light_slots.slots[2];
    EXPECT_EQ(b.sphere, (std::array{f(s.tip[0]), f(s.tip[1]), f(s.tip[2] + 0.5f), f(5)}));
    // A marker value that the beam code would not write. If it survives the next pass, that pass
    // moved the light but left its colour alone.
    rig.level.game.light_slots.slots[1].colour[0] = 77;
    rig.refresh(kBeamerA, {11, 20, 3, 1}, 4.0f);
    rig.manager();
    EXPECT_EQ(s.light_start, 1u) << "kept";
    EXPECT_EQ(a.sphere[0], f(11));
    EXPECT_EQ(a.colour[0], 77u) << "an entry in use keeps its colour";
    // The beam keeps index 1 although the entry no longer counts as in use. The next pass takes
    // the same entry again, sets its state to 1 and writes the colour afresh.
    rig.level.game.light_slots.slots[1].state = 2;  // its first byte without bit 0
    rig.refresh(kBeamerA, {12, 20, 3, 1}, 4.0f);
    rig.manager();
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.colour, (std::array{f(1).bits, f(1).bits, f(2).bits, f(0).bits})) << "without bit 0 the colour is set anew";
    // Two passes without a refresh between them free the beam. Only its own entries 1 and 2 go
    // back; entry 0, held by someone else, stays taken.
    rig.manager();  // not refreshed: freed, lights given back
    EXPECT_EQ(rig.level.game.light_slots.slots[1].state, 0);
    EXPECT_EQ(rig.level.game.light_slots.slots[2].state, 0);
    EXPECT_EQ(rig.level.game.light_slots.slots[0].state, 1);

    BeamRig loaded;
    loaded.manager();
    ASSERT_TRUE(loaded.claim(kBeamerA));
    loaded.slot(0).light_flags = 1;
    // High load only stops a beam from taking a new light. The beam itself is still stepped, as
    // the next refresh and pass show.
    loaded.level.game.load_factor = f(0.81f);
    loaded.refresh(kBeamerA);
    loaded.manager();
    EXPECT_EQ(loaded.slot(0).light_start, kNoBeamLight) << "too much load";
    // Release ignores an index past the eight entries, but the pass uses a held index directly and
    // aborts on 9, even while the load is high. EXPECT_DEATH runs the pass in a child process, so
    // this process is not ended.
    loaded.slot(0).light_start = 9;
    loaded.refresh(kBeamerA);
    EXPECT_DEATH(loaded.manager(), "index out of bounds");
}

// ---- Frame hook ----

TEST(VuduzaBeams, EachActiveBeamGivesEightGroupsInOrder) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    ASSERT_TRUE(rig.claim(kBeamerB));
    ASSERT_TRUE(rig.claim(kBeamerC));
    rig.refresh(kBeamerA);
    rig.refresh(kBeamerC, {30, 20, 3, 1}, 6.0f);
    rig.manager();  // B only claimed: not drawn
    rig.hook();
    const auto& list = rig.level.game.beam_records.batches;
    ASSERT_EQ(list.size(), 16u);
    // Texture, mode and quad count of one beam's groups: white and coloured glow at the emitter,
    // the same at the tip, then core and glow strip of ribbon A and of ribbon B. The core strips
    // take the second texture word and the glow strips the first, both with 40 added.
    const std::array<std::tuple<uint64_t, uint8_t, size_t>, 8> shape{
        {{11, 0, 1}, {11, 1, 1}, {11, 0, 1}, {11, 1, 1}, {5 + 40, 1, 18}, {3 + 40, 1, 18}, {45, 1, 18}, {43, 1, 18}}};
    for (size_t i = 0; i < 16; ++i) {
        const auto& [texture, mode, quads] = shape[i % 8];
        EXPECT_EQ(list[i].texture, texture) << i;
        EXPECT_EQ(list[i].flag_a, mode) << i;
        EXPECT_EQ(list[i].flag_b, 0) << i;
        EXPECT_EQ(list[i].prims.size(), quads) << i;
    }
    EXPECT_EQ(list[0].prims[0].colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(list[1].prims[0].colours[3], 0x607F4040u);
    // The top byte is the alpha. The segment's two near corners have alpha 0 and its two far ones
    // 0x80, the value the next segment starts with, so the beam fades in over its first segment.
    EXPECT_EQ(list[4].prims[0].colours, (std::array<uint32_t, 4>{0x00FFFFFF, 0x00FFFFFF, 0x807F7F7F, 0x807F7F7F}))
        << "the first segment fades in";
    EXPECT_EQ(list[5].prims[0].colours, (std::array<uint32_t, 4>{0x007F4040, 0x007F4040, 0x407F4040, 0x407F4040}));
    EXPECT_EQ(list[4].prims[1].colours[0], 0x807F7F7Fu);
    EXPECT_EQ(list[6].prims[3].colours[0], 0x307F7F7Fu) << "ribbon B's core alpha";
    EXPECT_EQ(list[7].prims[3].colours[0], 0x107F4040u);
    // The emitter glows sit about the start, the tip glows about the tip.
    const auto centre = [](const FxPrim& q) {
        std::array<float, 3> c{};
        for (const auto& p : q.corners)
            for (size_t k = 0; k < 3; ++k) c[k] += p[k] / 4.0f;
        return c;
    };
    // Groups 1 and 11 are coloured glows, which have no random offset, so the mean of their
    // corners is the exact centre. Group 11 is 8 + 3, the tip glow of the second drawn beam, which
    // lives in slot 2 because B in slot 1 is skipped.
    EXPECT_NEAR(centre(list[1].prims[0])[0], 10.0f, 1e-4f);
    EXPECT_NEAR(centre(list[11].prims[0])[0], rig.slot(2).tip[0], 1e-4f);
}

// The glows face the context's hero point (the view position), not the
// hero record: seen along +y, the coloured emitter glow lies in the plane
// y = 20 and spans 3·o about the start.
TEST(VuduzaBeams, TheGlowsFaceTheContextsHeroPoint) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    rig.refresh(kBeamerA);
    rig.manager();
    // Set straight out along +y from the start at (10, 20, 3), so a quad facing it has y = 20 at
    // all corners. The hero record is put elsewhere; using it by mistake would tilt the quad.
    rig.level.view_position = {f(10), f(30), f(3), f(1)};
    rig.level.hero.position = {f(50), f(-7), f(9), f(1)};
    rig.hook();
    const FxPrim& q = rig.level.game.beam_records.batches.at(1).prims.at(0);
    for (const auto& c : q.corners) {
        EXPECT_EQ(c[1], 20.0f);
        EXPECT_NEAR(std::abs(c[0] - 10.0f), std::abs(c[2] - 3.0f), 1e-5f);
        // The half size is three times a draw between 0.3 and 0.325, hence 0.9 to 0.975.
        EXPECT_GE(std::abs(c[0] - 10.0f), 0.9f);
        EXPECT_LE(std::abs(c[0] - 10.0f), 0.975f);
    }
}

TEST(VuduzaBeams, TheHookLeavesTheListForAShortBlockAndTexturesBelowOneAreZero) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    rig.refresh(kBeamerA);
    rig.manager();
    // A marker list. If it is still there after the hook, the hook returned early instead of
    // writing an empty list.
    const std::vector<FxPrimBatch> kept{FxPrimBatch{.texture = 99}};
    rig.level.game.beam_records.batches = kept;
    rig.level.table.records[kManager].pvars.resize(7);
    rig.hook();
    EXPECT_EQ(rig.level.game.beam_records.batches, kept);
    {
        ServicesContext ctx = rig.context();
        // An index equal to the table's size is one past the last record, so the hook must leave
        // before reading one.
        vuduza_beams_frame_hook(ctx, rig.level.table.size());
    }
    EXPECT_EQ(rig.level.game.beam_records.batches, kept);
    rig.level.table.records[kManager].pvars.assign(8, 0);
    pvar_write_u32(rig.level.table, kManager, 0, static_cast<uint32_t>(-40));
    pvar_write_u32(rig.level.table, kManager, 4, static_cast<uint32_t>(-39));
    rig.hook();
    ASSERT_EQ(rig.level.game.beam_records.batches.size(), 8u);
    EXPECT_EQ(rig.level.game.beam_records.batches[5].texture, 0u) << "-40 + 40 = 0";
    EXPECT_EQ(rig.level.game.beam_records.batches[4].texture, 1u);
    // With a valid block but no active beam the hook does write, and the list becomes empty.
    // Otherwise the last frame's beams would stay on screen after a release.
    rig.release(kBeamerA);
    rig.hook();
    EXPECT_TRUE(rig.level.game.beam_records.batches.empty()) << "replaced whole";
}

TEST(VuduzaBeams, TheScrollStaysAboveMinusEight) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // The scroll moves by 0.2 times the time scale for each hook call, so 1.5 gives 0.3.
    rig.level.particles->time_scale = f(1.5f);
    float before = 0.0f;
    for (int i = 0; i < 100; ++i) {
        rig.refresh(kBeamerA);
        rig.manager();
        rig.hook();
        const float s = rig.slot(0).scroll;
        ASSERT_GT(s, -8.0f) << i;
        ASSERT_LE(s, 0.0f) << i;
        float expected = before - 0.3f;
        // At the 27th call the scroll would reach about -8.1, and 8 is added to give about -0.1.
        // The wrap adds a fixed 8 instead of resetting to 0, so the excess is kept.
        if (expected <= -8.0f) expected += 8.0f;
        ASSERT_EQ(beams_bits(s), beams_bits(expected)) << i;
        before = s;
        // The hook advances the scroll before it builds the strips, so their texture coordinates
        // already use the new value.
        EXPECT_EQ(rig.level.game.beam_records.batches[4].prims[0].uv[2][0], 1.0f + s);
    }
    BeamRig plain;
    plain.particles = false;
    plain.manager();
    ASSERT_TRUE(plain.claim(kBeamerA));
    plain.refresh(kBeamerA);
    plain.manager();
    plain.hook();
    EXPECT_EQ(plain.slot(0).scroll, -0.2f) << "0.2 without a particle system";
}

// ---- Strips and quads against plain models ----

using P3 = std::array<float, 3>;
P3 m_sub(P3 a, P3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 m_cross(P3 a, P3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
P3 m_unit(P3 a) {
    // The sum runs from x to z and each lane is later divided by the length. Another grouping, or
    // a multiplication by the reciprocal, could change the last bits and break the exact
    // comparisons.
    const float sq = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    // A zero vector is returned as it is, so a beam without length gives zero axes and not NaN.
    if (sq == 0.0f) return a;
    const float l = host::sqrt_f32(sq);
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The strip, written out plainly: the world point of ribbon point i,
// the side vector and the half width.
struct StripModel {
    BeamFrame frame;
    BeamPoints points;
    P3 facing;
    P3 world(uint64_t i) const {
        P3 o{};
        for (size_t k = 0; k < 3; ++k)
            o[k] = points[i][0] * frame.rows[0][k] + points[i][1] * frame.rows[1][k] + points[i][2] * frame.rows[2][k] +
                   frame.rows[3][k];
        return o;
    }
    // The side stands at right angles to both the ribbon's direction and the line to the facing
    // point, so the strip turns its flat face to the viewer. It reads point i + 1, so i may be at
    // most 18 of the points 0 to 19.
    P3 side(uint64_t i) const {
        const P3 t = m_unit(m_sub(world(i + 1), world(i)));
        return m_unit(m_cross(t, m_sub(facing, world(i))));
    }
    static float width(uint64_t i, float e) {
        // Points 0 and 1 keep the full half width e. From there it eases towards 0.05 without
        // reaching it: at point 18 t is 0.85, and for e = 0.6 the width is 0.9775 * -0.55 + 0.6 =
        // 0.0624.
        if (i <= 1) return e;
        const float t = static_cast<float>(i - 1) / 20.0f;
        return (2.0f * t - t * t) * (0.05f - e) + e;
    }
    P3 at(uint64_t i, float w) const {
        const P3 p = world(i), b = side(i);
        return {p[0] + w * b[0], p[1] + w * b[1], p[2] + w * b[2]};
    }
};

TEST(VuduzaBeams, StripCornersAndWidthsMatchThePlainModelBitForBit) {
    // A tilted beam with a live wave and a facing point off to one side.
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    // Seven passes give the ribbon random offsets and phases away from their first values, so the
    // corners are not tested on a flat or regular line.
    for (int i = 0; i < 7; ++i) {
        ServicesContext ctx = rig.context();
        const std::array<BeamVec, 4> pose{BeamVec{1, 0, 0, 0}, BeamVec{0, 1, 0, 0}, BeamVec{0, 0, 1, 0},
                                          BeamVec{2, 3, 4, 1}};
        beam_slot_refresh(ctx, kBeamerA, pose, {7.5f, 1.25f, 6.0f, 1});
        rig.manager();
    }
    const BeamSlot& s = rig.slot(0);
    const BeamVec up{0, 0, -1, 0};
    for (bool narrow : {false, true}) {
        const BeamFrame frame = beam_frame(s.pose[3], s.end, up);
        const StripModel model{frame, s.wave_b, {-3.0f, 9.0f, 2.5f}};
        const auto strips = beam_strip(-1.25f, frame, s.wave_b, {-3.0f, 9.0f, 2.5f, 1.0f}, 7, 8, 128, 64, narrow);
        const float e = narrow ? 0.3f : 0.6f;
        ASSERT_EQ(strips[0].prims.size(), 18u);
        ASSERT_EQ(strips[1].prims.size(), 18u);
        EXPECT_EQ(strips[0].texture, 7u);
        EXPECT_EQ(strips[1].texture, 8u);
        // Quad i - 1 joins points i - 1 and i, so 18 quads cover points 0 to 18. Each end has its
        // own width and side, and a quad's far corners are the next one's near corners, which
        // leaves no gap between them.
        for (uint64_t i = 1; i <= 18; ++i) {
            const float wn = StripModel::width(i - 1, e), wf = StripModel::width(i, e);
            const FxPrim& core = strips[0].prims[i - 1];
            const FxPrim& glow = strips[1].prims[i - 1];
            const std::array<P3, 4> want_core{model.at(i - 1, wn), model.at(i - 1, -wn), model.at(i, wf),
                                              model.at(i, -wf)};
            // The glow strip has the same centre line and corner order as the core, at twice the
            // half width.
            const std::array<P3, 4> want_glow{model.at(i - 1, 2 * wn), model.at(i - 1, -2 * wn), model.at(i, 2 * wf),
                                              model.at(i, -2 * wf)};
            for (size_t c = 0; c < 4; ++c)
                for (size_t k = 0; k < 3; ++k) {
                    ASSERT_EQ(beams_bits(core.corners[c][k]), beams_bits(want_core[c][k])) << narrow << " " << i << " " << c;
                    ASSERT_EQ(beams_bits(glow.corners[c][k]), beams_bits(want_glow[c][k])) << narrow << " " << i << " " << c;
                }
            // Only the core's texture scrolls: its coordinates run from the given -1.25 to -0.25
            // in each quad, while the glow's run from 1 to 0 whatever the scroll is.
            EXPECT_EQ(core.uv, (std::array<std::array<float, 2>, 4>{{{-1.25f, 0}, {-1.25f, 1}, {-0.25f, 0}, {-0.25f, 1}}}));
            EXPECT_EQ(glow.uv, (std::array<std::array<float, 2>, 4>{{{1, 0}, {1, 1}, {0, 0}, {0, 1}}}));
        }
    }
    // The widths narrow from e toward 0.05: the table for e = 0.6.
    struct W {
        uint64_t i;
        float w;
    };
    // Written out by hand so that the model's own width function is checked too. For point 2, t is
    // 0.05, so the width is 0.0975 * -0.55 + 0.6, about 0.546.
    for (const W& c : {W{1, 0.6f}, W{2, (2 * 0.05f - 0.05f * 0.05f) * (0.05f - 0.6f) + 0.6f},
                       W{18, (2 * 0.85f - 0.85f * 0.85f) * (0.05f - 0.6f) + 0.6f}}) {
        EXPECT_EQ(beams_bits(StripModel::width(c.i, 0.6f)), beams_bits(c.w)) << c.i;
        // Straight beam along +x seen from above: the side is ±y, the corner offset is the width.
        BeamPoints straight{};
        for (uint64_t k = 0; k < 20; ++k) straight[k] = {static_cast<float>(k), 0, 0, 1};
        const BeamFrame f0 = beam_frame({0, 0, 0, 1}, {20, 0, 0, 1}, up);
        // The facing point is 50 above point i. Lane 1 is the y of the first core corner and lane
        // 7 the y of the first glow corner, hence the factor of two.
        const auto c12 = beam_segment_corners(f0, straight, c.i, c.w, {c.i * 1.0f, 0, 50, 1});
        EXPECT_EQ(std::abs(c12[1]), c.w) << c.i;
        EXPECT_EQ(std::abs(c12[7]), 2 * c.w) << c.i;
    }
}

TEST(VuduzaBeams, TheBeamFrameFollowsThePlainModelForATiltedDown) {
    struct Case {
        BeamVec start, end, up;
    };
    // Two beams with a tilted down vector and one whose start and end coincide. For the last, all
    // three axes must come out as zero, while the origin row still holds the start.
    for (const Case& c : {Case{{1, 2, 3, 1}, {4, 6, 15, 1}, {0.6f, 0, -0.8f, 0}},
                          Case{{0, 0, 0, 1}, {-2, 5, 1, 1}, {0, 0.28f, -0.96f, 0}},
                          Case{{5, 5, 5, 1}, {5, 5, 5, 1}, {0, 0, -1, 0}}}) {
        const BeamFrame fr = beam_frame(c.start, c.end, c.up);
        const P3 u = m_unit(m_sub({c.end[0], c.end[1], c.end[2]}, {c.start[0], c.start[1], c.start[2]}));
        const P3 side = m_unit(m_cross(u, {c.up[0], c.up[1], c.up[2]}));
        // Not normalised: u and side already have length one and stand at right angles, so their
        // cross product has length one up to rounding. An extra normalisation could change the
        // last bits.
        const P3 third = m_cross(u, side);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(beams_bits(fr.rows[0][k]), beams_bits(u[k])) << k;
            EXPECT_EQ(beams_bits(fr.rows[1][k]), beams_bits(side[k])) << k;
            EXPECT_EQ(beams_bits(fr.rows[2][k]), beams_bits(third[k])) << k;
            EXPECT_EQ(fr.rows[3][k], c.start[k]);
        }
        EXPECT_EQ(fr.rows[0][3], 0.0f);
        EXPECT_EQ(fr.rows[3][3], 1.0f);
    }
}

TEST(VuduzaBeams, TheStepIsATwentiethOfTheBeamsLength) {
    // (3, 4, 12) long: 13.
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    ServicesContext ctx = rig.context();
    const std::array<BeamVec, 4> pose{BeamVec{1, 0, 0, 0}, BeamVec{0, 1, 0, 0}, BeamVec{0, 0, 1, 0},
                                      BeamVec{1, 1, 1, 1}};
    // From (1, 1, 1) to (4, 5, 13) the difference is (3, 4, 12), so the step is 13 / 20 = 0.65.
    // This is the slot's first pass, so point 19 also has this length, at 12.35.
    beam_slot_refresh(ctx, kBeamerA, pose, {4, 5, 13, 1});
    rig.manager();
    EXPECT_EQ(beams_bits(rig.slot(0).wave_a[1][0]), beams_bits(13.0f / 20.0f));
    EXPECT_EQ(beams_bits(rig.slot(0).wave_b[19][0]), beams_bits(13.0f / 20.0f * 19.0f));
}

// The emitter and tip glows are the shared facing quads: about the start and
// the tip, facing the hero point with the gravity direction as the up of
// their sides, half sizes o, 3o, e, 3e from the seed (o, three jitters, e),
// the jitter moving only the white ones.
TEST(VuduzaBeams, TheGlowQuadsAreTheSharedFacingQuadsOfTheDrawnSizes) {
    BeamRig rig;
    rig.manager();
    ASSERT_TRUE(rig.claim(kBeamerA));
    rig.refresh(kBeamerA, {10, 20, 3, 1}, 5.0f);
    rig.manager();
    rig.level.view_position = {f(4), f(-30), f(8), f(1)};
    // Changed after the manager's pass, so the tip stays where the old gravity put it while the
    // hook turns the quads by the new one. The tilted direction tells the two apart.
    rig.level.hero.gravity_direction = {f(0.25f), f(-0.125f), f(-0.96f), f(0)};
    // The model draws in the hook's order: the emitter size, three offsets, the tip size. Both
    // white glows share the same offsets, which are not drawn again for the tip.
    uint32_t seed = rig.level.seed;
    const float o = rand_float_host(seed, 0.3f, 0.325f);
    std::array<float, 3> jitter{};
    for (float& j : jitter) j = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.05f)).to_host();
    const float e = rand_float_host(seed, 0.2f, 0.225f);
    rig.hook();
    EXPECT_EQ(rig.level.seed, seed) << "five draws a beam";
    const BeamSlot& b = rig.slot(0);
    const std::array<float, 3> start{b.pose[3][0], b.pose[3][1], b.pose[3][2]}, tip{b.tip[0], b.tip[1], b.tip[2]};
    struct Want {
        std::array<float, 3> centre;
        float size;
        std::array<float, 3> offset;
        uint32_t colour;
    };
    const Want wants[] = {{start, o, jitter, 0xFFFFFFFFu},
                          {start, 3.0f * o, {}, 0x607F4040u},
                          {tip, e, jitter, 0xFFFFFFFFu},
                          {tip, 3.0f * e, {}, 0x607F4040u}};
    const auto& list = rig.level.game.beam_records.batches;
    ASSERT_EQ(list.size(), 8u);
    for (size_t n = 0; n < 4; ++n) {
        FxPrim want;
        billboard_quad(want, wants[n].centre, {4, -30, 8}, {0.25f, -0.125f, -0.96f}, wants[n].size, wants[n].offset,
                       wants[n].colour);
        ASSERT_EQ(list[n].prims.size(), 1u);
        const FxPrim& got = list[n].prims[0];
        for (size_t k = 0; k < 4; ++k)
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(beams_bits(got.corners[k][i]), beams_bits(want.corners[k][i]))
                    << "quad " << n << " corner " << k << " lane " << i;
        EXPECT_EQ(got.uv, want.uv) << n;
        EXPECT_EQ(got.colours, want.colours) << n;
    }
}

TEST(VuduzaBeams, AnOwnerOfClassTwentyEightDrawsNarrowStrips) {
    const auto width_of = [](uint16_t owner_class) {
        BeamRig rig;
        rig.level.table.records[kBeamerA].class_id = owner_class;
        rig.manager();
        EXPECT_TRUE(rig.claim(kBeamerA));
        rig.refresh(kBeamerA);
        rig.manager();
        rig.hook();
        // Group 4 is ribbon A's core strip. Corners 0 and 1 of its first quad lie a half width to
        // either side of the ribbon, so their distance is twice the width: 1.2 for e = 0.6 and 0.6
        // for e = 0.3.
        const FxPrim& q = rig.level.game.beam_records.batches[4].prims[0];
        const float dx = q.corners[0][0] - q.corners[1][0], dy = q.corners[0][1] - q.corners[1][1],
                    dz = q.corners[0][2] - q.corners[1][2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    EXPECT_NEAR(width_of(1440), 1.2f, 1e-5f);
    EXPECT_NEAR(width_of(kNarrowBeamClass), 0.6f, 1e-5f);
}

// ---- Headless ----

// The manager and three beamers through the deferred drain: the drain runs
// the frame hook queued in the last frame; the beamers claim, fire for a
// while, stop and claim again (a fourth waits for a slot), some frames
// before the manager, some after; the hero walks past.
struct BeamRun {
    BeamRig rig;
    void tick(uint64_t t) {
        rig.frame = t + 1;
        rig.level.hero.position = {f(10.0f + 6.0f * host::cos_f32(0.01f * static_cast<float>(t))), f(14), f(2),
                                   f(1)};
        rig.level.view_position = rig.level.hero.position;
        {
            ServicesContext ctx = rig.context();
            // Comes before the beamers and the manager, so it runs the hooks queued in the
            // previous tick and the drawn list lags the slots by one pass.
            deferred_calls_drain(ctx);
        }
        const uint64_t rows[] = {kBeamerA, kBeamerB, kBeamerC, kBeamerD};
        const auto beamer = [&](size_t i) {
            const uint64_t r = rows[i];
            // A cycle of 150 ticks, shifted by 37 per beamer: claim at 0, refresh from 1 to 109,
            // release at 110, then rest. B starts at phase 37 and refreshes without a slot, which
            // writes nothing, until it first claims at t = 113.
            const uint64_t phase = (t + 37 * i) % 150;
            if (phase == 0) rig.claim(r);
            else if (phase < 110) {
                const float a = 0.02f * static_cast<float>(t) + static_cast<float>(i);
                rig.refresh(r, {4.0f * static_cast<float>(i), 20, 3, 1}, 3.0f + host::sin_f32(a));
            } else if (phase == 110) rig.release(r);
        };
        // A runs before the manager on even ticks and after it on odd ones. Its claim at tick 0 is
        // refreshed on ticks 1 and 2 and stepped on tick 2. On tick 3 the pass comes first, finds
        // the slot stepped and frees it, so A holds a slot only briefly.
        if (t % 2 == 0) beamer(0);
        beamer(1);
        rig.manager();
        if (t % 2 == 1) beamer(0);
        beamer(2);
        beamer(3);
    }
};

void beam_digest(Digest& d, const std::unique_ptr<BeamRun>& r) {
    const GameState& g = r->rig.level.game;
    // The seed is part of the digest, so a single draw more or less changes the digests that
    // follow, even where nothing visible differs yet.
    d.add(g.beam_records.slots, g.beam_records.batches, r->rig.level.seed);
    for (const LightSlot& l : g.light_slots.slots) d.add(l.state, l.colour, l.sphere);
    for (const auto& [type, n] : g.particle_types.counts) d.add(type, n);
    d.add(r->rig.level.particles->created_count);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kBeamGoldens[] = {
    {"VuduzaBeams", 900, 0x54ff7425d39e8ffe,
     {0x98da416006b8eb16, 0xcbf0cea75d7fa94f, 0x84323b215e75cd27, 0xbe5bf4ac4ddcfd4c, 0x43b166e43307c4da,
      0x76f3da7c4fad29e8, 0x56c576289c5d8c17, 0x50a5d9f574721559, 0xda9814dda396d413, 0x8de44ae0a2aa0e9f,
      0xb7540e7d4d41fd36, 0xf82e8c9bb79db6c0, 0x376674d03006bea1, 0xcb13978032e9ebc1, 0x4dff26a90ef5fdce,
      0xdb9a18355586ce84}},
};

TEST(VuduzaBeamsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BeamRun>(); };
    const auto tick = [](std::unique_ptr<BeamRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, beam_digest, 900);
    // A second run from a freshly built rig must give the same digests, which would catch state
    // that leaks from one run into the next.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, beam_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kBeamGoldens, "VuduzaBeams", digests));
    // Guards against a run that is repeatable only because little happens in it.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // The drain ran the queued frame hook: up to three beams drawn, never four.
    BeamRun run;
    size_t most = 0, waited = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        run.tick(t);
        most = std::max(most, run.rig.level.game.beam_records.batches.size());
        // Counts ticks on which A, B and C hold all three slots and D has none. This happens at t
        // = 150, for example: A claims the slot D released at 149, while B and C are still
        // refreshing theirs.
        if (beam_slot_owned(run.rig.level.game, kBeamerA) && beam_slot_owned(run.rig.level.game, kBeamerB) &&
            beam_slot_owned(run.rig.level.game, kBeamerC) && !beam_slot_owned(run.rig.level.game, kBeamerD))
            ++waited;
    }
    // Three beams at eight groups each, which also shows that all three slots were drawn at once
    // in some tick.
    EXPECT_EQ(most, 24u);
    EXPECT_GT(waited, 0u);
}

}  // namespace
}  // namespace qz::game
