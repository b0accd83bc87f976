// The captured creature's tick over the arena: the pulled creature's turn
// window, the lift, the draw-in without the vortex, the drop and landing,
// the homing flight toward a target as fast as the creature, the trail's
// draws without particles, the end of a flight by its countdown, the move
// toward the mouth and storing, the roll's turn and the impacts.
#include "qz-game/src/moby_update/classes/capture_tick.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::vec;
namespace cf = capture_field;
using test::kMe;
constexpr uint64_t kCaptureTickTarget = 2, kTurn = 300;

// One free dynamic slot after the three statics, for the burst's effect moby.
struct Captive : test::ArenaRig {
    uint64_t R = 0;
    Captive() : ArenaRig(3, test::SyntheticLevelBuilder().dynamic_slots(1)) {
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
    void set_f(uint64_t at, float v) { set_pvar_f32(ctx.table, kMe, R + at, v); }
    float get_f(uint64_t at) { return pvar_f32(ctx.table, kMe, R + at); }
    void set_state(uint16_t s) { pvar_write_u16(ctx.table, kMe, R + cf::kState, s); }
    uint16_t state() { return pvar_read_u16(ctx.table, kMe, R + cf::kState); }
    uint32_t tick() { return capture_tick(ctx, kMe, kTurn); }
    float heading() { return moby(kMe).rotation.z.to_host(); }
};

// A drawn-in creature dropped gives its slot back (any of the ten, the last
// included; a slot word beyond them or 0xFFFF names none) and one incoming
// count.
TEST(CaptureDrop, ADrawnInCreatureFreesItsSlot) {
    for (const uint16_t slot : {uint16_t{0}, uint16_t{9}, uint16_t{10}, uint16_t{0xFFFF}}) {
        Captive cap;
        HeldEnemyState& held = cap.ctx.game.held_enemies;
        held.slots.fill(5);
        held.incoming_count = 2;
        cap.set_state(capture_state_value::kDrawnIn);
        pvar_write_u16(cap.ctx.table, kMe, cap.R + cf::kSlot, slot);
        EXPECT_FALSE(capture_drop(cap.ctx, kMe)) << slot;
        for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(held.slots[i], i == slot ? 0 : 5) << slot << " " << i;
        EXPECT_EQ(held.incoming_count, slot == 0xFFFF ? 2u : 1u) << slot;
        EXPECT_EQ(cap.state(), capture_state_value::kDropped) << slot;
    }
}

// The release when the keep-alive runs out: back to the held state, nothing,
// or the kind-6 reset (state 3 when the block is long enough); the second
// variant keeps states 9 and 11, every other kind leaves them too.
TEST(CaptureRelease, EachReleaseModeAndTheVariantsKeptStates) {
    struct Case {
        uint8_t kind;
        uint8_t state;
        size_t pvars;
        uint8_t after;
    };
    const Case cases[] = {
        {10, 9, 400, 9},  {10, 11, 400, 11}, {10, 4, 400, 8},  // variant 2, held state 8
        {0, 9, 400, 7},   {0, 11, 400, 7},   {8, 11, 400, 9},  // kind 8 (variant 1): held state 9
        {4, 2, 400, 2},                                         // mode 1: nothing
        {6, 2, 600, 3},   {6, 2, 400, 2},                       // mode 2: the kind-6 reset
    };
    for (const Case& c : cases) {
        Captive cap;
        cap.ctx.game.capture_kinds[577] = c.kind;
        cap.moby(kMe).pvars.assign(c.pvars, 0);
        cap.moby(kMe).state = c.state;
        capture_release(cap.ctx, kMe);
        EXPECT_EQ(cap.moby(kMe).state, c.after) << int(c.kind) << " from " << int(c.state);
    }
}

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
        cap.set_f(cf::kKeepAlive, 1000.0f);
        int ticks = 0;
        while (ticks < 300 && cap.state() == capture_state_value::kPulled) {
            cap.tick();
            ++ticks;
        }
        EXPECT_EQ(cap.state() == capture_state_value::kLifted, c.lifts) << c.mouth_dx << "," << c.mouth_dy;
        if (c.lifts) {
            const float g = std::atan2(-c.mouth_dy, -c.mouth_dx);  // facing away from the mouth
            EXPECT_NEAR(cap.heading(), g, 0.01f);
        } else {
            EXPECT_NEAR(std::abs(cap.heading()), 3.1415927f, 0.02f) << "it turned to the seam and stays";
        }
    }
}

TEST(CaptureTick, TheLiftRaisesTheCreatureAndCapsTheProgress) {
    Captive cap;
    cap.set_state(capture_state_value::kLifted);
    cap.set_f(cf::kProgress, 0.5f);
    cap.tick();
    EXPECT_EQ(cap.get_f(cf::kProgress), 1.0f) << "one scaled frame a tick";
    EXPECT_FLOAT_EQ(cap.moby(kMe).position.z.to_host(), 9.01f);
    EXPECT_FLOAT_EQ(cap.moby(kMe).anim.speed.to_host(), 1.5f);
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
    for (; ticks < 200 && landed == 0; ++ticks) landed = cap.tick();
    EXPECT_EQ(landed, 1u);
    EXPECT_NEAR(cap.moby(kMe).position.z.to_host(), 8.0f, 0.6f);
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(cap.moby(kMe).anim.speed, formats::ps2::kOne);
    EXPECT_EQ(cap.state(), capture_state_value::kDropped) << "the class update takes over";
}

TEST(CaptureTick, ADropBelowHeightTwoEndsWithABurst) {
    Captive cap;
    cap.set_state(capture_state_value::kDropped);
    cap.place(kMe, 120, 120, 1.5f);
    EXPECT_EQ(cap.tick(), 0u);
    EXPECT_EQ(cap.state(), capture_state_value::kFree);
    EXPECT_EQ(cap.ctx.game.held_enemies.burst_count, 1u);
    ASSERT_FALSE(cap.ctx.game.shake_requests.empty());
    EXPECT_EQ(cap.ctx.game.shake_requests.back().duration, 25u);
    // The burst's effect moby, at the creature's position.
    const MobyRecord& fx = cap.moby(cap.ctx.table.first_dynamic);
    EXPECT_EQ(fx.class_id, 639);
    EXPECT_EQ(fx.position, cap.moby(kMe).position);
    EXPECT_EQ(cap.ctx.game.fx_moby_count, 1u);
}

TEST(CaptureTick, HomingOnATargetAsFastAsTheCreatureStaysFinite) {
    Captive cap;
    cap.set_state(capture_state_value::kFired);
    cap.place(kMe, 120, 120, 12);
    cap.place(kCaptureTickTarget, 130, 120, 12);
    cap.moby(kCaptureTickTarget).state = 1;
    cap.set_f(cf::kRadius, 0.4f);
    pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kTarget, kCaptureTickTarget + 1);
    pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, 100);
    // The target moved 0.3 along +y last tick; the creature flies at 0.3.
    set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kLastTarget, {130, 119.7f, 12, 0});
    set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {0.3f, 0, 0, 0});
    cap.ctx.hero.position = point(125, 120, 12, 1);
    cap.tick();
    const Vec4 v = pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity);
    const Vec4 p = vec(cap.moby(kMe).position);
    for (float c : {v[0], v[1], v[2], p[0], p[1], p[2]}) EXPECT_TRUE(std::isfinite(c));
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
        const uint32_t before = cap.ctx.seed;
        const uint64_t bursts = cap.ctx.game.held_enemies.burst_count;
        EXPECT_EQ(cap.tick(), 0u);
        EXPECT_EQ(cap.ctx.game.held_enemies.burst_count - bursts, c.ends ? 1u : 0u) << c.countdown;
        if (!c.ends) {
            EXPECT_EQ(test::lcg_steps(before, cap.ctx.seed), 5u) << "the trail's draws in place";
            EXPECT_EQ(cap.ctx.game.particle_types.counts[18], 1u);
            EXPECT_FLOAT_EQ(pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity)[2], -0.00925f);
        }
    }
}

TEST(CaptureTick, WithoutARecordOnlyTheGridIsRefreshed) {
    Captive cap;
    cap.moby(kMe).hero_candidate = 0;
    cap.moby(kMe).flags |= 0x4;
    const uint16_t flags = cap.moby(kMe).flags;
    EXPECT_EQ(cap.tick(), 0u);
    EXPECT_EQ(cap.moby(kMe).flags, flags) << "flag 0x100 held only for the refresh";
}


// ---- Drawn in: the move to the mouth and storing ---------------------------------

struct DrawnIn : Captive {
    explicit DrawnIn(float mx, float my, float mz) {
        ctx.game.held_enemies.active = 1;
        ctx.game.held_enemies.mouth = {w(mx), w(my), w(mz)};
        held_set_vortex_axes(ctx.game.held_enemies, {{{w(1), w(0), w(0)}, {w(0), w(1), w(0)}, {w(0), w(0), w(1)}}});
        ctx.hero.equipment_rows[0] = point(1, 0, 0);
        ctx.hero.equipment_rows[1] = point(0, 1, 0);
        set_state(capture_state_value::kDrawnIn);
        set_f(cf::kProgress, 1.0f);  // the turn done: only the move
        set_f(cf::kStartDistance, 10.0f);
        set_f(cf::kKeepAlive, 1000.0f);  // held all along
        MobySpawnTemplate t;
        t.scale = w(2.0f);
        t.kept_in_grid = 1;
        level.level.classes->templates[577] = t;
        moby(kMe).kept_in_grid = 1;
    }
};

TEST(CaptureDrawIn, TheCreatureHeadsForAPointBesideTheMouth) {
    // The creature at (120, 120, 9); the item frame's rows are x and y, so
    // a and b are the mouth's offsets along x and y.
    struct Case {
        const char* name;
        float mx, my;
        float aim_x, aim_y;  // the mouth offset by c0 along x and c1 along y
    };
    const Case cases[] = {
        {"behind and left: c0 = -a/2, c1 = min(-a, 2)", 110, 125, 115, 127},
        {"behind and right: c0 = -a/2, c1 = max(a, -2)", 110, 115, 115, 113},
        {"ahead and left: c0 = min(|b|, 2), c1 = b/2", 130, 125, 132, 127.5f},
        {"ahead and right", 130, 119, 131, 118.5f},
        {"straight ahead, b = 0", 130, 120, 130, 120},
    };
    for (const Case& c : cases) {
        DrawnIn cap(c.mx, c.my, 9.0f);
        cap.tick();
        const float ax = c.aim_x - 120.0f, ay = c.aim_y - 120.0f;
        const float l = std::sqrt(ax * ax + ay * ay);
        const Vec4 p = vec(cap.moby(kMe).position);
        EXPECT_NEAR(p[0], 120.0f + ax * 0.11f / l, 1e-4f) << c.name;
        EXPECT_NEAR(p[1], 120.0f + ay * 0.11f / l, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(p[2], 9.0f) << c.name;
        EXPECT_EQ(cap.state(), capture_state_value::kDrawnIn) << c.name;
    }
}

TEST(CaptureDrawIn, TheStepGrowsToItsLimitAndTheCreatureShrinks) {
    DrawnIn cap(150, 120, 9);  // 30 ahead: the aim is the mouth itself
    std::vector<float> steps;
    for (int i = 0; i < 8; ++i) {
        const float before = cap.moby(kMe).position.x.to_host();
        const float dist = 150.0f - before;
        cap.tick();
        steps.push_back(cap.get_f(cf::kDrawStep));
        EXPECT_NEAR(cap.moby(kMe).position.x.to_host() - before, steps.back(), 1e-4f) << "tick " << i;
        // base scale 2 x (dist / (2 x 10) + 0.5), from the distance before the move
        EXPECT_NEAR(cap.moby(kMe).scale.to_host(), 2.0f * (dist / 20.0f + 0.5f), 1e-4f) << "tick " << i;
    }
    const std::vector<float> expected{0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.75f, 0.75f};
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], expected[i], 1e-5f) << "tick " << i;
}

TEST(CaptureDrawIn, NearTheMouthTheVortexIsToldAndTheGridByteCleared) {
    struct Case {
        float dist;
        uint8_t near, feedback_a, feedback_b, in_grid;
    };
    // The first step is 0.11: near when 70 x 0.11 = 7.7 exceeds the distance.
    for (const Case& c : {Case{10.0f, 0, 0, 0, 1}, Case{7.0f, 1, 0, 0, 1}, Case{2.5f, 1, 1, 2, 0}}) {
        DrawnIn cap(120.0f + c.dist, 120, 9);
        cap.tick();
        const HeldEnemyState& held = cap.ctx.game.held_enemies;
        EXPECT_EQ(held.status_c, c.near) << c.dist;
        EXPECT_EQ(held.status_a, c.feedback_a) << c.dist;
        EXPECT_EQ(held.status_b, c.feedback_b) << c.dist;
        EXPECT_EQ(cap.moby(kMe).kept_in_grid, c.in_grid) << c.dist;
    }
}

TEST(CaptureDrawIn, ArrivingStoresTheCreatureAndFreesItsSlotsCandidate) {
    struct Case {
        const char* name;
        uint16_t slot;          // the record's slot word
        int32_t slot0, slot1;   // the cannon's slots 0 and 1
        bool cleared;           // moby 2's flag 0x1000 cleared
    };
    const Case cases[] = {
        {"slot -1 reads slot 0", 0xFFFF, int32_t(kCaptureTickTarget + 1), 0, true},
        {"slot 1", 1, 0, int32_t(kCaptureTickTarget + 1), true},
        {"an empty slot", 1, int32_t(kCaptureTickTarget + 1), 0, false},
        {"slot 10 and above: none", 10, int32_t(kCaptureTickTarget + 1), int32_t(kCaptureTickTarget + 1), false},
    };
    for (const Case& c : cases) {
        DrawnIn cap(120.5f, 120, 9);
        cap.set_f(cf::kDrawStep, 0.7f);  // this tick's step 0.75 passes the mouth at 0.5
        pvar_write_u16(cap.ctx.table, kMe, cap.R + cf::kSlot, c.slot);
        HeldEnemyState& held = cap.ctx.game.held_enemies;
        held.slots[0] = c.slot0;
        held.slots[1] = c.slot1;
        held.held_count = 2;
        held.incoming_count = 0;
        cap.moby(kCaptureTickTarget).flags = 0x1000 | 0x1;
        cap.tick();
        EXPECT_EQ(cap.state(), capture_state_value::kStored) << c.name;
        EXPECT_EQ(held.held_count, 3u) << c.name;
        EXPECT_EQ(held.incoming_count, 0xFFFFFFFFu) << c.name << ": wraps";
        EXPECT_EQ(held.status_word, 1u) << c.name << ": stored while the vortex is out";
        EXPECT_EQ(vec(cap.moby(kMe).position), (Vec4{120.5f, 120, 9, 1})) << c.name;
        EXPECT_EQ(cap.moby(kMe).scale, w(0.0f)) << c.name;
        EXPECT_EQ((cap.moby(kCaptureTickTarget).flags & 0x1000) == 0, c.cleared) << c.name;
        EXPECT_EQ(cap.moby(kCaptureTickTarget).flags & 0x1, 0x1) << c.name << ": only 0x1000";
    }
}

// ---- Rolling: the quaternion turned by the roll -----------------------------------

TEST(CaptureRolling, TheRollTurnsTheCreatureAboutTheAxisAcrossItsPath) {
    struct Case {
        float vx, vy;
        float radius;
        int axis;      // 1: about +y, 0: about -x
        float angle;   // |v| / r
    };
    for (const Case& c : {Case{0.1f, 0.0f, 0.3f, 1, 0.1f / 0.3f}, Case{0.0f, 0.2f, 0.4f, 0, 0.5f},
                          Case{-0.15f, 0.0f, 0.5f, 1, -0.3f}}) {
        Captive cap;
        cap.set_state(capture_state_value::kRolling);
        cap.place(kMe, 120, 120, 14);  // far above the floor: nothing met
        cap.set_f(cf::kRadius, c.radius);
        pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, 100);
        set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {c.vx, c.vy, 0, 0});
        MobyRecord& m = cap.moby(kMe);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        m.flags = 0x8000;
        cap.tick();
        const float co = std::cos(c.angle), si = std::sin(c.angle);
        // The rotation about +y by the angle, or about -x.
        const std::array<float, 9> expected =
            c.axis == 1 ? std::array<float, 9>{co, 0, si, 0, 1, 0, -si, 0, co}
                        : std::array<float, 9>{1, 0, 0, 0, co, si, 0, -si, co};
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(m.matrix[4 * i + k].to_host(), expected[3 * i + k], 1e-5f)
                    << c.vx << "," << c.vy << " row " << i << " column " << k;
        EXPECT_EQ(m.flags & 0x8004, 0x4);
        EXPECT_EQ(pvar_vec(cap.ctx.table, kMe, cap.R + cf::kContact), (Vec4{0, 0, 1, 0.01f}));
        EXPECT_EQ(cap.state(), capture_state_value::kRolling);
    }
}

// ---- Impacts: bounces, steep surfaces and strong creatures -------------------------

TEST(CaptureImpact, ShallowSurfacesBounceSteepOnesBurst) {
    struct Case {
        const char* name;
        float x, y, z;
        float vx, vy, vz;
        bool ends;
        uint16_t event;  // the impact event word
        size_t events;   // moby events pushed
    };
    const Case cases[] = {
        {"the floor", 120, 120, 8.35f, 0.1f, 0, -0.1f, false, 7, 0},
        {"the ramp (14 degrees)", 168, 120, 10.4f, 0.1f, 0, -0.1f, false, 7, 0},
        {"the wall", 120, 159.75f, 12, 0, 0.1f, 0, true, 7, 1},
        {"the wall, no event", 120, 159.75f, 12, 0, 0.1f, 0, true, 0x8000, 0},
    };
    for (const Case& c : cases) {
        Captive cap;
        cap.set_state(capture_state_value::kFired);
        cap.place(kMe, c.x, c.y, c.z);
        cap.ctx.hero.position = point(c.x, c.y - 5, c.z, 1);
        cap.set_f(cf::kRadius, 0.4f);
        pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, 100);
        pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kMaskAfterImpact, 0xABCD);
        pvar_write_u16(cap.ctx.table, kMe, cap.R + cf::kImpactEvent, c.event);
        set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {c.vx, c.vy, c.vz, 0});
        const uint64_t bursts = cap.ctx.game.held_enemies.burst_count;
        const size_t events = cap.ctx.game.moby_events.size();
        cap.tick();
        EXPECT_EQ(cap.ctx.game.held_enemies.burst_count - bursts, c.ends ? 1u : 0u) << c.name;
        EXPECT_EQ(cap.ctx.game.moby_events.size() - events, c.events) << c.name;
        if (c.ends) {
            EXPECT_EQ(cap.state(), capture_state_value::kFree) << c.name;
            continue;
        }
        EXPECT_EQ(cap.state(), capture_state_value::kRolling) << c.name;
        EXPECT_EQ(cap.moby(kMe).rig_word, 0xABCDu) << c.name;
        const Vec4 v = pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity);
        EXPECT_GT(v[2], 0.0f) << c.name << ": bounced off";
    }
}

TEST(CaptureImpact, AStrongCreatureBurstsTheShotOnlyFromTheUpgradedCannon) {
    struct Case {
        uint32_t kind_word;
        uint8_t upgraded;
        bool ends;
    };
    for (const Case& c : {Case{5, 1, true}, Case{0x105, 1, true}, Case{5, 0, false}, Case{4, 1, false}}) {
        Captive cap;
        cap.set_state(capture_state_value::kFired);
        cap.place(kMe, 120, 120, 12);
        cap.ctx.hero.position = point(120, 110, 12, 1);
        MobyRecord& other = cap.moby(kCaptureTickTarget);
        other.class_id = 91;
        MobySpawnTemplate t;
        t.kind_word = c.kind_word;
        cap.level.level.classes->templates[91] = t;
        cap.place(kCaptureTickTarget, 120.1f, 120, 11.2f);  // below: a shallow hit
        cap.solid(kCaptureTickTarget, 0.6f);
        cap.ctx.game.held_enemies.extra_slots = c.upgraded;
        cap.set_f(cf::kRadius, 0.4f);
        pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, 100);
        set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {0.1f, 0, 0, 0});
        const uint64_t bursts = cap.ctx.game.held_enemies.burst_count;
        cap.tick();
        EXPECT_EQ(cap.ctx.game.held_enemies.burst_count - bursts, c.ends ? 1u : 0u)
            << c.kind_word << " upgraded " << int(c.upgraded);
        EXPECT_EQ(cap.state(), c.ends ? capture_state_value::kFree : capture_state_value::kRolling)
            << c.kind_word << " upgraded " << int(c.upgraded);
    }
}


// Meeting another moby: from below the surface faces straight down (atan2
// gives pi), which is steep, so the shot bursts; from above it bounces
// straight back up. With both centres on one point the hit has no normal and
// the bounce takes the upward default. A bounce keeps rolling and falls by
// one tick of gravity.
TEST(CaptureImpact, AHitFromBelowIsSteepAndOneWithoutNormalBouncesUp) {
    struct Case {
        const char* name;
        float other_z, vz;
        bool ends;
    };
    const Case cases[] = {{"from below", 12.9f, 0.1f, true},
                          {"from above", 11.1f, -0.1f, false},
                          {"centres on one point", 11.9f, -0.1f, false}};
    for (const Case& c : cases) {
        Captive cap;
        cap.set_state(capture_state_value::kFired);
        cap.place(kMe, 120, 120, 12);
        cap.ctx.hero.position = point(120, 110, 12, 1);
        cap.moby(kCaptureTickTarget).class_id = 91;
        cap.place(kCaptureTickTarget, 120, 120, c.other_z);
        cap.solid(kCaptureTickTarget, 0.6f);
        cap.set_f(cf::kRadius, 0.4f);
        pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, 100);
        set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {0, 0, c.vz, 0});
        const uint64_t bursts = cap.ctx.game.held_enemies.burst_count;
        cap.tick();
        EXPECT_EQ(cap.ctx.game.held_enemies.burst_count - bursts, c.ends ? 1u : 0u) << c.name;
        EXPECT_EQ(cap.state(), c.ends ? capture_state_value::kFree : capture_state_value::kRolling) << c.name;
        if (c.ends) continue;
        EXPECT_EQ(pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity), (Vec4{0, 0, 0.1f + -0.00925f, 0})) << c.name;
    }
}

// A moby's sphere met from the side: the surface's slope against the
// vertical decides, steeper than 50 degrees bursts the shot.
TEST(CaptureImpact, AMobySurfaceSteeperThanFiftyDegreesBursts) {
    struct Case {
        const char* what;
        float dx, dz;  // the sphere's centre from the creature after its step
        bool steep;
    };
    const float sin40 = 0.64278761f, cos40 = 0.76604444f, sin60 = 0.86602540f;
    const Case cases[] = {
        {"40 degrees", 0.9f * sin40, -0.9f * cos40, false},
        {"60 degrees", 0.9f * sin60, -0.45f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Captive cap;
        cap.set_state(capture_state_value::kFired);
        cap.place(kMe, 120, 120, 12);
        cap.ctx.hero.position = point(120, 110, 12, 1);
        MobyRecord& other = cap.moby(kCaptureTickTarget);
        other.class_id = 91;
        cap.level.level.classes->templates[91] = MobySpawnTemplate{};
        // The step of 0.1 along x comes first.
        const float x = 120.0f + 0.1f;
        cap.place(kCaptureTickTarget, x + c.dx, 120, 12 + c.dz);
        cap.solid(kCaptureTickTarget, 0.6f);
        cap.set_f(cf::kRadius, 0.4f);
        pvar_write_u32(cap.ctx.table, kMe, cap.R + cf::kCountdown, 100);
        set_pvar_vec(cap.ctx.table, kMe, cap.R + cf::kVelocity, {0.1f, 0, 0, 0});
        const uint64_t bursts = cap.ctx.game.held_enemies.burst_count;
        cap.tick();
        EXPECT_EQ(cap.ctx.game.held_enemies.burst_count - bursts, c.steep ? 1u : 0u);
        EXPECT_EQ(cap.state(), c.steep ? capture_state_value::kFree : capture_state_value::kRolling);
    }
}

}  // namespace
}  // namespace qz::game
