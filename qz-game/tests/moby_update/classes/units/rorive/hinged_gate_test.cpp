// The level-5 hinged gates and risers: the gate's set-up in both variants,
// flipped or not; the listened-to row and signal values; the closed gate's
// swing shut, single bounce and slide out; the open gate's slide home and
// swing up; the riser's rise, levelling, delays, sounds and jump to its
// final pose; gates and risers chained on one signal; the registry rows; and
// a headless run of a chain, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/hinged_gate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/risers.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace hgp = hinged_gate_pvar;
namespace hgs = hinged_gate_state;
namespace rsp = riser_pvar;
namespace rss = riser_state;

// The gates and risers take rows 1 to 4 without a gap because the headless run loops from the
// first to the last. Row 0 is the hero's.
constexpr uint64_t kGateA = 1, kGateB = 2, kRiserA = 3, kRiserB = 4, kGateSwitch = 5;
// 34 degrees in radians, the hinge angle of a raised gate.
constexpr float kGateAngle = 0.5934119f;
// The gates' second matrix row: a unit axis in the ground plane.
constexpr float kGateAxisX = 0.6f, kGateAxisY = 0.8f;

struct HingedGateRig : test::UnitArena {
    HingedGateRig() : UnitArena(8) {
        // The 3 is the joint number that the set-up test later finds on the gate's manipulator.
        game().class_map_c[kHingedGateClass] = {3};
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        // Values unlike a new row's own, so that a gate which took over the hero's light can be
        // told from one that did not.
        moby(0).render_word = 0x1234;
        moby(0).colour = {9, 8, 7, 6};
        gate(kGateA, false, false);
        gate(kGateB, true, false);
        riser(kRiserA, kRiserLevellingClass, 0, 0, 0.3f);
        riser(kRiserB, kRiserRushingClass, 0, 0, 0.0f);
        moby(kGateSwitch).class_id = 77;
        moby(kGateSwitch).state = 1;
    }
    // Puts a row back to the state before set-up, so a test can call it again on a row the
    // constructor has filled. The next step then runs the set-up.
    void gate(uint64_t row, bool open, bool flipped, int32_t watched = int32_t(kGateSwitch)) {
        MobyRecord& m = moby(row);
        m.class_id = kHingedGateClass;
        m.state = hgs::kSetup;
        m.scene_state = 0;
        // Exactly the size the unit asks for; with one byte less the gate does not even set up.
        m.pvars.assign(hgp::kBlock, 0);
        m.manipulators.clear();
        m.manipulator_keys.clear();
        m.position = {test::f32(100), test::f32(110), test::f32(10), test::f32(1)};
        m.rotation = {};
        m.matrix = {};
        // Elements 4 and 5 are x and y of the second matrix row, the direction the gate slides
        // along.
        m.matrix[4] = test::f32(kGateAxisX);
        m.matrix[5] = test::f32(kGateAxisY);
        i(row, hgp::kFlipped, flipped ? 1 : 0);
        i(row, hgp::kStartsOpen, open ? 1 : 0);
        i(row, hgp::kWatched, watched);
    }
    // Like gate(), this resets the row. The tilt goes into the y rotation, the angle that
    // levelling brings back to 0.
    void riser(uint64_t row, uint16_t cls, uint32_t rise_delay, uint32_t level_delay, float tilt,
               int32_t watched = int32_t(kGateSwitch)) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = rss::kSetup;
        m.scene_state = 0;
        m.pvars.assign(rsp::kBlock, 0);
        // From a height of 20 the set-up derives both ends of the rise: 8 below gives the start at
        // 12, and 1 above gives the target at 21.
        m.position = {test::f32(120), test::f32(100), test::f32(20), test::f32(1)};
        m.rotation = {test::f32(0), test::f32(tilt), test::f32(0), test::f32(0)};
        i(row, rsp::kWatched, watched);
        i(row, rsp::kRiseDelay, int32_t(rise_delay));
        i(row, rsp::kLevelDelay, int32_t(level_delay));
    }
    void i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    float f32(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    float x(uint64_t row) { return moby(row).position.x.to_host(); }
    float y(uint64_t row) { return moby(row).position.y.to_host(); }
    float z(uint64_t row) { return moby(row).position.z.to_host(); }
    // Picks the routine by class, so chained tests can step gates and risers in one loop. A class
    // other than the gate's is taken for a riser.
    void step(uint64_t row) {
        if (moby(row).class_id == kHingedGateClass)
            rorive_hinged_gate_update(ctx, row);
        else
            rorive_riser_update(ctx, row);
    }
    // Counts the matching sounds since the rig was built, as nothing in the rig empties the event
    // list. Tests that want one tick's sounds compare the count before and after.
    size_t events(uint64_t row, int32_t sound) {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == row && e.sound == sound;
        return n;
    }
};

// ---- Hinged gate ---------------------------------------------------------------------

TEST(RoriveHingedGate, SetsUpEachVariantFlippedOrNot) {
    struct Case {
        const char* what;
        bool open, flipped;
        uint8_t state;
        float home_z, shift, angle, turn;
    };
    // A flip raises home by 4 and turns the gate half a circle about x. An open gate also starts 2
    // units off home, backwards or, when flipped, forwards: unflipped it stands at x 98.8, y
    // 108.4.
    const Case cases[] = {
        {"closed", false, false, hgs::kClosedWaiting, 10, 0, kGateAngle, 0},
        {"closed, flipped", false, true, hgs::kClosedWaiting, 14, 0, kGateAngle, 3.1415927f},
        {"open: 2 back along the axis", true, false, hgs::kOpenWaiting, 10, -2, 0, 0},
        {"open, flipped: 2 forward", true, true, hgs::kOpenWaiting, 14, 2, 0, 3.1415927f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HingedGateRig r;
        r.gate(kGateA, c.open, c.flipped);
        r.step(kGateA);
        const MobyRecord& m = r.moby(kGateA);
        EXPECT_EQ(m.state, c.state);
        EXPECT_EQ(r.f32(kGateA, hgp::kHome + 8), c.home_z) << "home after the flip";
        // The 2 unit shift of an open gate goes into its position and not into home, because home
        // is where it will slide to.
        EXPECT_EQ(r.f32(kGateA, hgp::kHome), 100.0f);
        EXPECT_FLOAT_EQ(r.x(kGateA), 100.0f + c.shift * kGateAxisX);
        EXPECT_FLOAT_EQ(r.y(kGateA), 110.0f + c.shift * kGateAxisY);
        EXPECT_EQ(r.z(kGateA), c.home_z);
        EXPECT_EQ(m.rotation.x.to_host(), c.turn);
        EXPECT_EQ(r.f32(kGateA, hgp::kAngle), c.angle);
        ASSERT_EQ(m.manipulators.size(), 1u) << "the hinge on joint 0";
        EXPECT_EQ(m.manipulators[0].joint, 3);
        // A rotation is stored by its half angle: for 34 degrees the component is -sin(17
        // degrees), about -0.292, and 0 for a gate that starts at angle 0.
        EXPECT_NEAR(m.manipulators[0].rotation[0].to_host(), -std::sin(c.angle / 2), 1e-6f);
        EXPECT_EQ(m.render_word, 0x1234u) << "the hero's light";
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    }
}

TEST(RoriveHingedGate, WithoutItsBlockOrHeroTheGateKeepsWhatItHas) {
    HingedGateRig r;
    // One byte short of the block: the routine leaves the row alone, so state and manipulators
    // stay as they were.
    r.moby(kGateA).pvars.assign(hgp::kBlock - 1, 0);
    r.step(kGateA);
    EXPECT_EQ(r.moby(kGateA).state, hgs::kSetup);
    EXPECT_TRUE(r.moby(kGateA).manipulators.empty());
    r.ctx.hero_found = false;
    // A value of the gate's own, to show that set-up goes ahead without a hero but leaves the
    // light as it is.
    r.moby(kGateB).render_word = 5;
    r.step(kGateB);
    EXPECT_EQ(r.moby(kGateB).state, hgs::kOpenWaiting);
    EXPECT_EQ(r.moby(kGateB).render_word, 5u) << "no hero: its own light";
}

TEST(RoriveHingedGate, WaitsForItsListenedToMobysSignal) {
    struct Case {
        const char* what;
        bool open;
        int32_t watched;
        uint8_t signal, state;
        size_t sounds;
    };
    // The two variants read the signal differently: a closed gate starts on 1, 2 and 200, an open
    // one on 1 and 3 but not on 2.
    const Case cases[] = {
        {"closed, no signal", false, int32_t(kGateSwitch), 0, hgs::kClosedWaiting, 0},
        {"closed, signal 1", false, int32_t(kGateSwitch), 1, hgs::kSwingingShut, 1},
        {"closed, signal 2", false, int32_t(kGateSwitch), 2, hgs::kSwingingShut, 1},
        {"closed, signal 200", false, int32_t(kGateSwitch), 200, hgs::kSwingingShut, 1},
        {"closed, row -1", false, -1, 1, hgs::kClosedWaiting, 0},
        {"open, signal 1", true, int32_t(kGateSwitch), 1, hgs::kSlidingHome, 0},
        {"open ignores signal 2", true, int32_t(kGateSwitch), 2, hgs::kOpenWaiting, 0},
        {"open, signal 3", true, int32_t(kGateSwitch), 3, hgs::kSlidingHome, 0},
        {"open, row past the table", true, 1 << 20, 1, hgs::kOpenWaiting, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HingedGateRig r;
        // The mark 1 << 20 is replaced by the table's size, the first row that does not exist, so
        // the bounds check is tried right at its edge.
        r.gate(kGateA, c.open, false, c.watched == (1 << 20) ? int32_t(r.ctx.table.size()) : c.watched);
        r.step(kGateA);
        // Raised after the set-up step, so the gate is already waiting when the signal arrives.
        r.moby(kGateSwitch).scene_state = c.signal;
        // Three steps rather than one, so a gate that should ignore its signal has time to react
        // wrongly.
        for (int k = 0; k < 3; ++k) r.step(kGateA);
        if (c.state == hgs::kSwingingShut || c.state == hgs::kSlidingHome) {
            // a single step after the signal shows the move; the rest moved on
            HingedGateRig s;
            s.gate(kGateA, c.open, false, c.watched);
            s.step(kGateA);
            s.moby(kGateSwitch).scene_state = c.signal;
            s.step(kGateA);
            EXPECT_EQ(s.moby(kGateA).state, c.state);
            // Sound 0 goes with the start of a closed gate's swing; an open gate starts to slide
            // without it.
            EXPECT_EQ(s.events(kGateA, 0), c.sounds);
        } else {
            EXPECT_EQ(r.moby(kGateA).state, c.state);
            EXPECT_EQ(r.events(kGateA, 0), c.sounds);
        }
    }
}

// Runs the gate until it rests (state 7) or 2000 ticks; counts the
// changes of its own signal byte and the ticks its hinge speed turned sign.
struct GateLife {
    int ticks = 0, signal_changes = 0, reversals = 0;
    bool angle_in_range = true;
    float max_step = 0;
};
// Takes its first signal, speed and angle before stepping, so a change on the very first tick is
// counted. The limit of 2000 keeps a gate that does not come to rest from hanging the test.
GateLife run_gate(HingedGateRig& r, uint64_t row) {
    GateLife l;
    uint8_t signal = r.moby(row).scene_state;
    float last_speed = r.f32(row, hgp::kAngleSpeed);
    float last_angle = r.f32(row, hgp::kAngle);
    while (r.moby(row).state != hgs::kDone && l.ticks < 2000) {
        r.step(row);
        ++l.ticks;
        l.signal_changes += r.moby(row).scene_state != signal;
        signal = r.moby(row).scene_state;
        const float s = r.f32(row, hgp::kAngleSpeed), a = r.f32(row, hgp::kAngle);
        // Both speeds must differ from zero, so starting from rest or coming to a stop is not
        // taken for a reversal.
        l.reversals += (s < 0) != (last_speed < 0) && s != 0 && last_speed != 0;
        l.angle_in_range = l.angle_in_range && a >= 0 && a <= kGateAngle;
        l.max_step = std::fmax(l.max_step, std::fabs(a - last_angle));
        last_speed = s;
        last_angle = a;
    }
    return l;
}

TEST(RoriveHingedGate, AClosedGateSwingsShutBouncesOnceAndSlidesOut) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        HingedGateRig r;
        r.gate(kGateA, false, flipped);
        r.step(kGateA);
        r.moby(kGateSwitch).scene_state = 1;
        r.step(kGateA);
        ASSERT_EQ(r.moby(kGateA).state, hgs::kSwingingShut);
        int to_slide = 0;
        // Leaves the loop on the tick the state changes, so the checks below see the gate as the
        // slide begins. The limit stops a stuck gate, which then fails the next assertion.
        while (r.moby(kGateA).state == hgs::kSwingingShut && to_slide < 1000) {
            r.step(kGateA);
            ++to_slide;
        }
        ASSERT_EQ(r.moby(kGateA).state, hgs::kSlidingOut);
        EXPECT_EQ(r.moby(kGateA).scene_state, 1) << "its own signal raised at the stop";
        // An exact comparison: the swing has to end on 0 itself, not merely close to it.
        EXPECT_EQ(r.f32(kGateA, hgp::kAngle), 0.0f) << "shut";
        EXPECT_EQ(r.moby(kGateA).manipulators[0].rotation[0].to_host(), 0.0f);
        EXPECT_EQ(r.events(kGateA, 1), 0u);
        const GateLife l = run_gate(r, kGateA);
        ASSERT_EQ(r.moby(kGateA).state, hgs::kDone);
        // The signal was raised during the swing and must stay as it is through the slide, since
        // chained units read it.
        EXPECT_EQ(l.signal_changes, 0) << "the bounce happens once";
        EXPECT_EQ(r.events(kGateA, 1), 1u) << "the slide's end sound";
        const float hz = flipped ? 14.0f : 10.0f;
        // 1.9 units back along the axis: x 100 - 1.14 = 98.86 and y 110 - 1.52 = 108.48, the same
        // whether flipped or not.
        EXPECT_NEAR(r.x(kGateA), 100.0f - 1.9f * kGateAxisX, 1e-4f);
        EXPECT_NEAR(r.y(kGateA), 110.0f - 1.9f * kGateAxisY, 1e-4f);
        EXPECT_EQ(r.z(kGateA), hz);
        // At full speed 1.9 units would take about 12 ticks, so more than 20 shows that the
        // movement is eased.
        EXPECT_GT(l.ticks, 20) << "1.9 units at most 1/6 a tick, eased";
        // The switch still holds its signal, so these steps would start a second move if the
        // resting state listened to it.
        for (int k = 0; k < 20; ++k) r.step(kGateA);
        EXPECT_NEAR(r.x(kGateA), 100.0f - 1.9f * kGateAxisX, 1e-4f) << "it moves once";
    }
}

TEST(RoriveHingedGate, TheShutSwingBouncesBackOffTheStopOnce) {
    HingedGateRig r;
    r.step(kGateA);
    r.moby(kGateSwitch).scene_state = 1;
    r.step(kGateA);
    float angle = kGateAngle;
    int bounces = 0, ticks = 0;
    float bounce_speed = 0;
    while (r.moby(kGateA).state == hgs::kSwingingShut && ticks < 1000) {
        // The speed before the step is needed to see the bounce, which shows as a change from
        // negative to positive within one tick.
        const float before = r.f32(kGateA, hgp::kAngleSpeed);
        r.step(kGateA);
        ++ticks;
        const float a = r.f32(kGateA, hgp::kAngle), s = r.f32(kGateA, hgp::kAngleSpeed);
        EXPECT_GE(a, 0.0f);
        EXPECT_LE(a, kGateAngle);
        // The angle may change by at most 12 degrees a tick, which is 0.2094 radians.
        EXPECT_LE(std::fabs(a - angle), 0.20943953f + 1e-6f);
        if (before < 0 && s > 0) {
            ++bounces;
            bounce_speed = s;
            EXPECT_EQ(a, 0.0f) << "clamped at the stop";
        }
        angle = a;
    }
    EXPECT_EQ(bounces, 1);
    EXPECT_GT(bounce_speed, 0.0f);
    // 0.33 * 0.2094 is about 0.069 radians a tick, the fastest the gate can come back off the
    // stop.
    EXPECT_LT(bounce_speed, 0.33f * 0.20943953f + 1e-6f) << "a third of at most the top speed";
}

TEST(RoriveHingedGate, AnOpenGateSlidesHomeThenSwingsUpTo34Degrees) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        HingedGateRig r;
        r.gate(kGateA, true, flipped);
        r.step(kGateA);
        r.moby(kGateSwitch).scene_state = 1;
        r.step(kGateA);
        int ticks = 0;
        while (r.moby(kGateA).state == hgs::kSlidingHome && ticks < 1000) {
            r.step(kGateA);
            // Counts the slide's ticks, so the loop ends even if the gate does not reach home.
            ++ticks;
        }
        ASSERT_EQ(r.moby(kGateA).state, hgs::kSwingingUp);
        EXPECT_NEAR(r.x(kGateA), 100.0f, 1e-4f);
        EXPECT_NEAR(r.y(kGateA), 110.0f, 1e-4f);
        // Reaching home does not raise the signal; that waits for the stop at the end of the swing
        // up.
        EXPECT_EQ(r.moby(kGateA).scene_state, 0);
        const GateLife l = run_gate(r, kGateA);
        ASSERT_EQ(r.moby(kGateA).state, hgs::kDone);
        EXPECT_EQ(l.signal_changes, 1) << "raised at the first stop";
        EXPECT_EQ(r.moby(kGateA).scene_state, 1);
        // The swing has to settle on exactly the constant, after the run has also checked that no
        // tick left the range from 0 to 34 degrees.
        EXPECT_EQ(r.f32(kGateA, hgp::kAngle), kGateAngle);
        EXPECT_TRUE(l.angle_in_range);
        EXPECT_EQ(r.events(kGateA, 0) + r.events(kGateA, 1), 0u) << "the open gate is silent";
    }
}

// ---- Risers --------------------------------------------------------------------------

TEST(RoriveRiser, StartsEightBelowAndJumpsToItsFinalPoseOnSignal2) {
    HingedGateRig r;
    r.step(kRiserA);
    EXPECT_EQ(r.moby(kRiserA).state, rss::kWaiting);
    EXPECT_EQ(r.z(kRiserA), 12.0f);
    EXPECT_EQ(r.f32(kRiserA, rsp::kTarget), 21.0f);
    for (int k = 0; k < 5; ++k) r.step(kRiserA);
    EXPECT_EQ(r.moby(kRiserA).state, rss::kWaiting) << "no signal";
    // Signal 2 takes the riser from waiting to done in one step: full height, level and without a
    // sound, as if the rise were already over.
    r.moby(kGateSwitch).scene_state = 2;
    r.step(kRiserA);
    EXPECT_EQ(r.moby(kRiserA).state, rss::kDone);
    EXPECT_EQ(r.z(kRiserA), 21.0f);
    EXPECT_EQ(r.moby(kRiserA).rotation.y.to_host(), 0.0f);
    EXPECT_EQ(r.game().moby_events.size(), 0u) << "no sounds";
    // Moved by hand to a height the riser would not choose, so any further work on it in its final
    // state would show.
    r.moby(kRiserA).position.z = test::f32(3);
    r.step(kRiserA);
    EXPECT_EQ(r.z(kRiserA), 3.0f) << "state 3 does nothing";
}

TEST(RoriveRiser, IgnoresOtherSignalsRowsAndShortBlocks) {
    struct Case {
        const char* what;
        int32_t watched;
        uint8_t signal;
        uint64_t block;
        uint8_t state;
    };
    const Case cases[] = {
        {"signal 3", int32_t(kGateSwitch), 3, rsp::kBlock, rss::kWaiting},
        {"row -1", -1, 1, rsp::kBlock, rss::kWaiting},
        {"row past the table", 100000, 1, rsp::kBlock, rss::kWaiting},
        {"a 23-byte block", int32_t(kGateSwitch), 1, rsp::kBlock - 1, rss::kSetup},
        {"signal 1", int32_t(kGateSwitch), 1, rsp::kBlock, rss::kRising},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HingedGateRig r;
        // Delays of 10 keep a riser that did start in its rising state, so the case can tell it
        // from one that has finished.
        r.riser(kRiserA, kRiserLevellingClass, 10, 10, 0.3f, c.watched);
        // Cut after the words were written, so the watched row is still in place and the length
        // alone decides the case.
        r.moby(kRiserA).pvars.resize(c.block);
        r.step(kRiserA);
        r.moby(kGateSwitch).scene_state = c.signal;
        r.step(kRiserA);
        EXPECT_EQ(r.moby(kRiserA).state, c.state);
    }
}

// Model of the rise: the height after each tick while the rise delay runs
// out, then eased toward the target with the rates of the unit.
TEST(RoriveRiser, RisesAfterItsDelayToOneAboveItsPlaceAndLevels) {
    HingedGateRig r;
    r.riser(kRiserA, kRiserLevellingClass, 5, 30, 0.3f);
    r.step(kRiserA);
    r.moby(kGateSwitch).scene_state = 1;
    // The tick that sees the signal changes the state but does not run the delay down, so the
    // delay is counted from the next step.
    r.step(kRiserA);
    ASSERT_EQ(r.moby(kRiserA).state, rss::kRising);
    // A delay of 5 gives four ticks at rest, and the fifth one moves.
    for (int k = 0; k < 4; ++k) {
        r.step(kRiserA);
        EXPECT_EQ(r.z(kRiserA), 12.0f) << "waits out its rise delay, tick " << k;
    }
    r.step(kRiserA);
    EXPECT_GT(r.z(kRiserA), 12.0f) << "a delay of 1 moves";
    EXPECT_EQ(r.moby(kRiserA).rotation.y.to_host(), 0.3f) << "still before its levelling";
    int ticks = 0;
    float last = r.z(kRiserA);
    float top = 0;
    while (r.moby(kRiserA).state == rss::kRising && ticks < 2000) {
        r.step(kRiserA);
        ++ticks;
        // The largest climb in one tick, checked against the 0.3 limit after the loop.
        top = std::fmax(top, r.z(kRiserA) - last);
        EXPECT_GE(r.z(kRiserA), last);
        last = r.z(kRiserA);
    }
    EXPECT_LE(top, 0.3f + 1e-6f);
    EXPECT_EQ(r.moby(kRiserA).rotation.y.to_host(), 0.0f);
    // The rising state ends when levelling ends, so the loop above waits for the tilt as much as
    // for the height.
    EXPECT_EQ(r.moby(kRiserA).state, rss::kDone);
    EXPECT_EQ(r.events(kRiserA, 0), 1u) << "class 852 sounds once as the levelling delay ends";
}

TEST(RoriveRiser, LevellingCanEndBeforeTheRiseAndStopsIt) {
    struct Case {
        const char* what;
        uint32_t rise_delay, level_delay;
        float tilt;
        bool risen;
    };
    // A riser is done as soon as it is level, however high it has come. The two delays therefore
    // decide whether it gets to 21 at all.
    const Case cases[] = {
        {"level, no delay: done in its first rising tick, one step risen", 0, 0, 0.0f, false},
        {"level, no delay, but its rise delayed: done without a step", 50, 0, 0.0f, false},
        {"tilted, levelled long before the rise ends", 0, 0, 0.2f, false},
        {"a long levelling delay lets it finish the rise", 0, 400, 0.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HingedGateRig r;
        r.riser(kRiserB, kRiserRushingClass, c.rise_delay, c.level_delay, c.tilt);
        r.step(kRiserB);
        r.moby(kGateSwitch).scene_state = 1;
        r.step(kRiserB);
        int ticks = 0;
        while (r.moby(kRiserB).state == rss::kRising && ticks < 2000) {
            r.step(kRiserB);
            ++ticks;
        }
        EXPECT_EQ(r.moby(kRiserB).state, rss::kDone);
        if (c.tilt == 0.0f) {
            // With no tilt and no levelling delay there is nothing to wait for, so one rising tick
            // completes it.
            EXPECT_EQ(ticks, 1);
        }
        if (c.risen)
            EXPECT_EQ(r.z(kRiserB), 21.0f);
        else
            EXPECT_LT(r.z(kRiserB), 20.0f);
        if (c.rise_delay > 0) {
            // A rise delay of 50 had no chance to run out, so the riser is done while still at its
            // starting height of 12.
            EXPECT_EQ(r.z(kRiserB), 12.0f);
        }
    }
}

TEST(RoriveRiser, Class853SoundsOnceAsItPassesThreeBelowItsTarget) {
    for (uint16_t cls : {kRiserRushingClass, kRiserLevellingClass}) {
        SCOPED_TRACE(cls);
        HingedGateRig r;
        // A levelling delay of 1000 outlasts the 300 ticks below, so the riser reaches its full
        // height and is still in its rising state at the end.
        r.riser(kRiserB, cls, 0, 1000, 0.1f);
        r.step(kRiserB);
        r.moby(kGateSwitch).scene_state = 1;
        r.step(kRiserB);
        float sounded_at = -1;
        for (int k = 0; k < 300; ++k) {
            // Read before the step, so the height can be taken on the very tick the sound is
            // added.
            const size_t before = r.events(kRiserB, 0);
            r.step(kRiserB);
            if (r.events(kRiserB, 0) != before) sounded_at = r.z(kRiserB);
        }
        if (cls == kRiserRushingClass) {
            EXPECT_EQ(r.events(kRiserB, 0), 1u);
            // The target is 21, so the sound is due at 18. A tick climbs at most 0.3, so the first
            // height at or above 18 lies below 18.3.
            EXPECT_GE(sounded_at, 18.0f);
            EXPECT_LT(sounded_at, 18.3f) << "the tick it crossed 3 below";
        } else {
            EXPECT_EQ(r.events(kRiserB, 0), 0u) << "852 is silent while rising";
        }
        EXPECT_EQ(r.z(kRiserB), 21.0f);
        EXPECT_EQ(r.moby(kRiserB).state, rss::kRising) << "its tilt waits out the delay";
    }
}

// ---- Chained -------------------------------------------------------------------------

TEST(RoriveHingedGate, AGateBounceSignalsTheGatesAndRisersChainedToIt) {
    HingedGateRig r;
    // The second gate and the riser now listen to the first gate instead of the switch, so its
    // raised signal is what starts them.
    r.gate(kGateB, true, true, int32_t(kGateA));
    r.riser(kRiserA, kRiserLevellingClass, 0, 0, 0.3f, int32_t(kGateA));
    // The first gate is stepped before the two that listen to it, so they see its signal in the
    // tick it is raised.
    for (uint64_t s : {kGateA, kGateB, kRiserA}) r.step(s);
    for (int k = 0; k < 10; ++k)
        for (uint64_t s : {kGateA, kGateB, kRiserA}) r.step(s);
    EXPECT_EQ(r.moby(kGateB).state, hgs::kOpenWaiting);
    EXPECT_EQ(r.moby(kRiserA).state, rss::kWaiting);
    r.moby(kGateSwitch).scene_state = 1;
    int ticks = 0;
    while (r.moby(kGateA).scene_state == 0 && ticks < 1000) {
        for (uint64_t s : {kGateA, kGateB, kRiserA}) r.step(s);
        ++ticks;
    }
    ASSERT_EQ(r.moby(kGateA).scene_state, 1);
    // One more round, so that both listeners have acted on the signal whatever the order of the
    // rows.
    for (uint64_t s : {kGateA, kGateB, kRiserA}) r.step(s);
    EXPECT_NE(r.moby(kGateB).state, hgs::kOpenWaiting);
    EXPECT_EQ(r.moby(kRiserA).state, rss::kRising);
    for (int k = 0; k < 1000; ++k)
        for (uint64_t s : {kGateA, kGateB, kRiserA}) r.step(s);
    EXPECT_EQ(r.moby(kGateA).state, hgs::kDone);
    EXPECT_EQ(r.moby(kGateB).state, hgs::kDone);
    EXPECT_EQ(r.moby(kRiserA).state, rss::kDone);
    // The signal must stay up after the gate has come to rest, because a unit that starts to
    // listen later reads the same byte.
    EXPECT_EQ(r.moby(kGateA).scene_state, 1) << "stays raised";
}

// Looks the rows up by name and compares function addresses, so a routine placed at the wrong
// index is caught.
TEST(RoriveGatesAndRisers, TheRegistryRowsRunTheUnits) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U194 893") {
            EXPECT_EQ(unit_routines()[k], &rorive_hinged_gate_update);
            ++found;
        }
        if (kUnitRows[k].name == "U185") {
            EXPECT_EQ(unit_routines()[k], &rorive_riser_update);
            ++found;
        }
    }
    // A name that is not in the table would skip its check without a word; the count turns that
    // into a failure.
    EXPECT_EQ(found, 2);
}

// ---- Headless ------------------------------------------------------------------------

// A closed gate on the switch (signalled at tick 40), a flipped open gate
// and both risers chained to the first gate, 600 ticks.
struct HingedGateRun {
    HingedGateRig rig;
    HingedGateRun() {
        rig.gate(kGateB, true, true, int32_t(kGateA));
        rig.riser(kRiserA, kRiserLevellingClass, 20, 60, 0.3f, int32_t(kGateA));
        rig.riser(kRiserB, kRiserRushingClass, 0, 10, -0.2f, int32_t(kGateB));
    }
    void tick(uint64_t t) {
        // Set once and left on, as the switch itself is not stepped.
        if (t == 40) rig.moby(kGateSwitch).scene_state = 1;
        // Rows run in rising order and each one listens to a lower row or to the switch, so a
        // raised signal is seen by its listeners within the same tick.
        for (uint64_t s = kGateA; s <= kRiserB; ++s) rig.step(s);
    }
};

void hinged_gate_digest(Digest& d, const std::unique_ptr<HingedGateRun>& r) {
    for (uint64_t s = kGateA; s <= kRiserB; ++s) {
        const MobyRecord& m = r->rig.moby(s);
        d.add(m.state, m.scene_state, m.position, m.rotation, m.pvars);
        for (const JointManipulator& j : m.manipulators) d.add(j.rotation);
    }
    // The event list is not emptied between ticks, so each digest covers every sound so far, with
    // its row and order.
    for (const MobyEvent& e : r->rig.game().moby_events) d.add(e.slot, e.sound, e.kind);
}

// From the fifth value on the digests are equal: once the chain is at rest, nothing that goes into
// them changes any more.
const test::GoldenDigests kHingedGateGoldens[] = {
    {"RoriveGatesAndRisers", 600, 0x0394f51f720a6eab,
     {0x24bf4686e73e7962, 0x914e6af256da92cc, 0xdf8059c87e7d83ac, 0x3b34a82fa34e8803, 0x68edb6b497b52cd2,
      0x68edb6b497b52cd2, 0x68edb6b497b52cd2, 0x68edb6b497b52cd2, 0x68edb6b497b52cd2, 0x68edb6b497b52cd2,
      0x68edb6b497b52cd2}},
};

TEST(RoriveGatesAndRisersHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HingedGateRun>(); };
    const auto tick = [](std::unique_ptr<HingedGateRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, hinged_gate_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hinged_gate_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kHingedGateGoldens, "RoriveGatesAndRisers", digests));
    // Guards against a run in which nothing happens, which would also repeat itself faithfully.
    EXPECT_GT(test::distinct_digests(digests), 50u);
    HingedGateRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    // Checks the end states directly in a separate run, so that a unit stuck halfway is reported
    // by its row.
    for (uint64_t s = kGateA; s <= kRiserB; ++s)
        EXPECT_EQ(run.rig.moby(s).state, s <= kGateB ? hgs::kDone : rss::kDone) << s;
}

}  // namespace
}  // namespace qz::game
