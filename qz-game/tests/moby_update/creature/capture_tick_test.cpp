// The captured creature's tick over the arena: the pulled creature's turn
// window, the lift, the draw-in without the vortex, the drop and landing,
// the homing flight toward a target as fast as the creature, the trail's
// draws without particles and the end of a flight by its countdown.
#include "qz-game/src/moby_update/creature/capture/capture_tick.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
namespace cf = capture_field;
// Steps a captured creature one tick at a time and checks its state, movement and side effects.
// Each test builds a Captive, writes a capture state and the fields that state uses straight into
// the creature's pvars, calls tick and reads the same fields back. States are thus entered
// directly, without playing the capture from its start. The record offset found during setup
// underlies all these reads and writes, while bursts, shakes and random draws are read from the
// shared game state and seed.
constexpr uint64_t kMe = 1, kTarget = 2, kTurn = 300;

struct Captive : test::ArenaRig {
    uint64_t R = 0;
    // Order matters here: the class, hero_candidate and the pvars are in place before the record
    // offset is looked up, and the result is used without a check. The keep-alive of 5 keeps a
    // creature from being released in tests that run a tick or two.
    Captive() : ArenaRig(3) {
        animated(577);
        MobyRecord& m = moby(kMe);
        m.class_id = 577;
        m.hero_candidate = 1;
        m.state = 0;
        m.pvars.assign(400, 0);
        place(kMe, 120, 120, 9);
        R = *capture_record_offset(ctx, kMe);
        set_f(cf::kKeepAlive, 5.0f);
        ctx.hero.position = point(120, 110, 8, 1);
    }
    // Field offsets are relative to the capture record, so each helper adds R. Writing at the bare
    // offset would hit other pvars of the creature.
    void set_f(uint64_t at, float v) { set_pvar_f32(ctx.table, kMe, R + at, v); }
    float get_f(uint64_t at) { return pvar_f32(ctx.table, kMe, R + at); }
    void set_state(uint16_t s) { pvar_write_u16(ctx.table, kMe, R + cf::kState, s); }
    uint16_t state() { return pvar_read_u16(ctx.table, kMe, R + cf::kState); }
    uint32_t tick() { return capture_tick(ctx, kMe, kTurn); }
    float heading() { return moby(kMe).rotation.z.to_host(); }
};

TEST(CaptureTick, APulledCreatureTurnsAndLiftsOnlyOutsideTheSeam) {
    struct Case {
        float mouth_dx, mouth_dy;
        bool lifts;
    };
    // The mouth straight above (same x and y) or along +x gives the target
    // heading -pi: the window's two wrapped bounds never hold a heading.
    for (const Case& c : {Case{0, 0, false}, Case{5, 0, false}, Case{0, 5, true}, Case{-3, -3, true}}) {
        Captive cap;
        cap.set_state(capture_state_value::kPulled);
        set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kMouth, {120 + c.mouth_dx, 120 + c.mouth_dy, 12, 0});
        // The keep-alive must outlast the 300 ticks allowed below, or the creature could be
        // released before the turn is judged.
        cap.set_f(cf::kKeepAlive, 1000.0f);
        int ticks = 0;
        // The tick limit is what ends the seam cases, since they never leave the pulled state.
        while (ticks < 300 && cap.state() == capture_state_value::kPulled) {
            cap.tick();
            ++ticks;
        }
        EXPECT_EQ(cap.state() == capture_state_value::kLifted, c.lifts) << c.mouth_dx << "," << c.mouth_dy;
        if (c.lifts) {
            // The creature turns its back to the mouth, hence both signs are flipped. A mouth at
            // (0, 5) gives -pi / 2 and one at (-3, -3) gives pi / 4.
            const float g = std::atan2(-c.mouth_dy, -c.mouth_dx);  // facing away from the mouth
            EXPECT_NEAR(cap.heading(), g, 0.01f);
        } else {
            // The sign is dropped because +pi and -pi are the same heading and it may rest on
            // either side.
            EXPECT_NEAR(std::abs(cap.heading()), 3.1415927f, 0.02f) << "it turned to the seam and stays";
        }
    }
}

TEST(CaptureTick, TheLiftRaisesTheCreatureAndCapsTheProgress) {
    Captive cap;
    cap.set_state(capture_state_value::kLifted);
    // Starting at 0.5, a full frame would reach 1.5, so the 1.0 below shows the cap at work.
    cap.set_f(cf::kProgress, 0.5f);
    cap.tick();
    EXPECT_EQ(cap.get_f(cf::kProgress), 1.0f) << "one scaled frame a tick";
    EXPECT_FLOAT_EQ(cap.moby(kMe).position.z.to_host(), 9.01f);
    EXPECT_FLOAT_EQ(cap.moby(kMe).anim.speed.to_host(), 1.5f);
    // The pvars started as zeros, so a length of 1 proves that the lift stored a real orientation
    // here.
    const Vec4 q = pvar_vec(cap.ctx.table, kMe, cap.R + cf::kStartOrientation);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
}

TEST(CaptureTick, WithoutTheVortexADrawnInCreatureStaysUntilItsKeepAliveRunsOut) {
    Captive cap;
    cap.ctx.game.held_enemies.active = 0;
    cap.set_state(capture_state_value::kDrawnIn);
    cap.set_f(cf::kKeepAlive, 2.0f);
    const Vec4 start = vec(cap.moby(kMe).position);
    std::vector<float> keep;
    std::vector<uint16_t> states;
    for (int i = 0; i < 4; ++i) {
        // The state is read before the tick so that the releasing tick is still checked for no
        // movement. The tick after it is not, because by then the creature is falling.
        const bool drawn_in = cap.state() == capture_state_value::kDrawnIn;
        cap.tick();
        keep.push_back(cap.get_f(cf::kKeepAlive));
        states.push_back(cap.state());
        if (drawn_in) {
            EXPECT_EQ(vec(cap.moby(kMe).position), start) << "it does not move";
        }
    }
    // Released on the third tick (keep-alive 0): dropped, and a dropped
    // creature's keep-alive no longer counts.
    EXPECT_EQ(keep, (std::vector<float>{1, 0, -1, -1}));
    EXPECT_EQ(states, (std::vector<uint16_t>{3, 3, 7, 7}));
}

TEST(CaptureTick, ADroppedCreatureFallsUntilItLands) {
    Captive cap;
    cap.set_state(capture_state_value::kDropped);
    cap.set_f(cf::kStepLimit, 0.5f);
    cap.place(kMe, 120, 120, 10);
    uint32_t landed = 0;
    int ticks = 0;
    // The tick returns 1 when the creature lands and 0 otherwise, and the limit of 200 keeps a
    // creature that never lands from hanging the test.
    for (; ticks < 200 && landed == 0; ++ticks) landed = cap.tick();
    EXPECT_EQ(landed, 1u);
    // The arena floor is at 8 and the creature moves in steps, so it can stop a little off the
    // floor. The margin is slightly more than the step limit of 0.5.
    EXPECT_NEAR(cap.moby(kMe).position.z.to_host(), 8.0f, 0.6f);
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(cap.moby(kMe).anim.speed, formats::ps2::kOne);
    EXPECT_EQ(cap.state(), capture_state_value::kDropped) << "the class update takes over";
}

TEST(CaptureTick, ADropBelowHeightTwoEndsWithABurst) {
    Captive cap;
    cap.set_state(capture_state_value::kDropped);
    cap.place(kMe, 120, 120, 1.5f);
    // Falling this low is not a landing, so the tick returns 0 and the record is set free, unlike
    // the landing above, where the state stays dropped.
    EXPECT_EQ(cap.tick(), 0u);
    EXPECT_EQ(cap.state(), capture_state_value::kFree);
    EXPECT_EQ(cap.ctx.game.held_enemies.burst_count, 1u);
    ASSERT_FALSE(cap.ctx.game.shake_requests.empty());
    EXPECT_EQ(cap.ctx.game.shake_requests.back().duration, 25u);
}

TEST(CaptureTick, HomingOnATargetAsFastAsTheCreatureStaysFinite) {
    Captive cap;
    cap.set_state(capture_state_value::kFired);
    cap.place(kMe, 120, 120, 12);
    cap.place(kTarget, 130, 120, 12);
    cap.moby(kTarget).state = 1;
    cap.set_f(cf::kRadius, 0.4f);
    // The word holds the target's index plus one, 3 here. The trail test below leaves it at zero
    // and flies on its velocity alone.
    pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kTarget, kTarget + 1);
    pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, 100);
    // The target moved 0.3 along +y last tick; the creature flies at 0.3.
    set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kLastTarget, {130, 119.7f, 12, 0});
    set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {0.3f, 0, 0, 0});
    cap.ctx.hero.position = point(125, 120, 12, 1);
    cap.tick();
    const Vec4 v = pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity);
    const Vec4 p = vec(cap.moby(kMe).position);
    for (float c : {v[0], v[1], v[2], p[0], p[1], p[2]}) EXPECT_TRUE(std::isfinite(c));
    // Of a speed of 0.3, more than 0.25 must remain along +x, where the target lies, so there is
    // hardly any lead.
    EXPECT_GT(v[0], 0.25f) << "aimed straight at the target";
}

TEST(CaptureTick, TheTrailDrawsFiveWithoutParticlesAndACountdownOfOneEnds) {
    struct Case {
        int32_t countdown;
        bool ends;
    };
    for (const Case& c : {Case{50, false}, Case{1, true}, Case{0, true}}) {
        Captive cap;
        cap.ctx.particles = nullptr;
        cap.set_state(capture_state_value::kFired);
        cap.place(kMe, 120, 120, 14);
        cap.set_f(cf::kRadius, 0.3f);
        pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, static_cast<uint32_t>(c.countdown));
        set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {0.1f, 0, 0, 0});
        // The seed is noted just before the tick. Five draws must happen even with no particle
        // system, so that the random sequence does not depend on whether particles exist.
        const uint32_t before = cap.ctx.seed;
        const uint64_t bursts = cap.ctx.game.held_enemies.burst_count;
        EXPECT_EQ(cap.tick(), 0u);
        EXPECT_EQ(cap.ctx.game.held_enemies.burst_count - bursts, c.ends ? 1u : 0u) << c.countdown;
        if (!c.ends) {
            EXPECT_EQ(test::lcg_steps(before, cap.ctx.seed), 5u) << "the trail's draws in place";
            EXPECT_EQ(cap.ctx.game.particle_types.counts[18], 1u);
            // The flight started level, so this z speed is what a single tick adds downwards.
            EXPECT_FLOAT_EQ(pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity)[2], -0.00925f);
        }
    }
}

TEST(CaptureTick, WithoutARecordOnlyTheGridIsRefreshed) {
    Captive cap;
    // Clearing hero_candidate after setup takes the record away, though R still holds the old
    // offset, so the record helpers must not be used from here on.
    cap.moby(kMe).hero_candidate = 0;
    cap.moby(kMe).flags |= 0x4;
    // The whole word is compared, so the test fails if the tick leaves flag 0x100 set and also if
    // it loses the 0x4 set above.
    const uint16_t flags = cap.moby(kMe).flags;
    EXPECT_EQ(cap.tick(), 0u);
    EXPECT_EQ(cap.moby(kMe).flags, flags) << "flag 0x100 held only for the refresh";
}

}  // namespace
}  // namespace qz::game
