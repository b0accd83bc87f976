// Ledges and the wall jump in the ledge room: the ledge check's heights and
// angles, the detector, the air probe's wall jump window, the hang, shimmy
// and climb states, and a scripted hang-shimmy-climb run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/jump/ledges.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/ledge_room.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The doubles are narrowed to float before they become PS2 floats, so expected values must go
// through float as well to match bit for bit. The fourth component is value-initialised.
Ps2Vec at(double x, double y, double z) {
    return {f(static_cast<float>(x)), f(static_cast<float>(y)), f(static_cast<float>(z)), {}};
}

// The hero on the floor in front of the ledge, facing it (+x) turned by `yaw`.
struct LedgeRig {
    // The default start is 0.6 short of the wall, on the floor. Tests that need the hero in the
    // air or hanging move him afterwards, and only the x and the yaw are parameters.
    explicit LedgeRig(float yaw = 0.0f, double x = ledge_room::kLedgeX - 0.6)
        : rig(ledge_room_level(), at(x, 106.0, ledge_room::kFloor), 77) {
        rig.hero.position = at(x, 106.0, ledge_room::kFloor);
        rig.hero.rotation.z = f(yaw);
        // The ground height is written by hand because these tests call the ledge functions
        // directly, mostly without running a tick. The ledge top is at 12, so by default it is 2.0
        // above the ground.
        rig.hero.ground_height = f(10.0f);
    }
    HeroRig rig;
};

TEST(LedgeWrap, IntoMinusPiToPi) {
    constexpr float kPi = 3.14159265f;
    struct Case {
        float in, out;
    };
    // The fourth case needs more than one turn taken off: 7 pi + 0.25 less four full turns of 2 pi
    // is -pi + 0.25. A wrap that corrects by a single turn would leave it out of range.
    for (const Case c : {Case{0.0f, 0.0f}, Case{kPi + 0.5f, -kPi + 0.5f}, Case{-kPi - 0.5f, kPi - 0.5f},
                         Case{7.0f * kPi + 0.25f, -kPi + 0.25f}, Case{-0.25f, -0.25f}}) {
        EXPECT_NEAR(ledge_wrap(c.in), c.out, 2e-6f) << c.in;
        EXPECT_GE(ledge_wrap(c.in), -kPi);
        // The upper bound has a slack of 1e-6 for float rounding near pi, while the lower bound is
        // held exactly.
        EXPECT_LT(ledge_wrap(c.in), kPi + 1e-6f);
    }
}

// The side probes stand 0.3 from the hero along his facing turned by the
// side angle (against doubles).
TEST(LedgeSidePoint, ThreeTenthsAlongTheTurnedFacing) {
    HeroRecord h;
    h.position = {f(100.0f), f(50.0f), f(3.0f), f(1.0f)};
    h.rotation.z = f(0.5f);
    // The side angle is added to the yaw of 0.5 in radians, so 3.0 gives a heading of 3.5, past
    // pi. The point must come out right there too.
    for (const float side : {1.0f, -2.0f, 3.0f}) {
        const Ps2Vec p = ledge_side_point(h, side);
        const double d = 0.5 + static_cast<double>(side);
        // A float near 100 has steps of about 7.6e-6, so a tolerance of 1e-5 leaves room for
        // little more than one step of rounding.
        EXPECT_NEAR(p.x.to_host(), 100.0 + 0.3 * std::cos(d), 1e-5) << side;
        EXPECT_NEAR(p.y.to_host(), 50.0 + 0.3 * std::sin(d), 1e-5) << side;
        // Height and w pass through unchanged; the probe is moved in the horizontal plane only.
        EXPECT_EQ(p.z, f(3.0f));
        EXPECT_EQ(p.w, f(1.0f));
    }
}

TEST(LedgeCheck, HeightsAboveTheProbePointAndTheGround) {
    struct Case {
        const char* what;
        double probe_z;
        float ground;
        bool found;
    };
    // Both limits are inclusive and are tried one at a time against the top at 12. A probe at 10.5
    // is exactly 1.5 below and passes, 10.49 is 1.51 below and fails. A ground of 10.2 leaves 1.8
    // and passes, 10.3 leaves 1.7 and fails.
    const Case cases[] = {
        {"the top 1.5 above the probe point", 10.5, 10.0f, true},
        {"1.51 above: too high", 10.49, 10.0f, false},
        {"the top 1.8 above the ground", 10.5, 10.2f, true},
        {"less than 1.8 above the ground", 10.5, 10.3f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LedgeRig r;
        r.rig.hero.ground_height = f(c.ground);
        // The probe point is given directly, 0.45 in front of the wall, so the hero's own height
        // plays no part in choosing it.
        const Ps2Vec p = at(ledge_room::kLedgeX - 0.45, 106.0, c.probe_z);
        EXPECT_EQ(ledge_check(r.rig.hero, r.rig.args(), p, r.rig.hero.rotation.z), c.found);
    }
}

TEST(LedgeCheck, FacingTheWallWithin30Degrees) {
    struct Case {
        float yaw;
        bool found;
    };
    // The limit of 30 degrees is 0.5236 radians: 0.5 is 28.6 degrees and passes on either side,
    // 0.54 is 30.9 degrees and fails. The wall faces -x, so a yaw of 0 looks straight at it.
    for (const Case c : {Case{0.0f, true}, Case{0.5f, true}, Case{-0.5f, true}, Case{0.54f, false},
                         Case{1.2f, false}, Case{3.0f, false}}) {
        LedgeRig r(c.yaw);
        const Ps2Vec p = at(ledge_room::kLedgeX - 0.45, 106.0, 10.5);
        EXPECT_EQ(ledge_check(r.rig.hero, r.rig.args(), p, f(c.yaw)), c.found) << c.yaw;
    }
}

TEST(LedgeCheck, OffWhileTheGravityModeIsRequested) {
    LedgeRig r;
    // The probe point and heading are the ones that find the ledge in the tests above, so the
    // request alone accounts for the refusal.
    r.rig.hero.gravity_mode_request = 2;
    EXPECT_FALSE(ledge_check(r.rig.hero, r.rig.args(), at(ledge_room::kLedgeX - 0.45, 106.0, 10.5), {}));
}

TEST(LedgeDetect, FindsTheHangPointOfAFallingHero) {
    struct Case {
        const char* what;
        uint32_t kind;
        float yaw;
        int16_t block;
        bool found;
    };
    // The detector's limit is wider than the 30 degrees of ledge_check: 1.05 radians is 60.2
    // degrees and is taken, 1.22 is 69.9 degrees and is not. The last two cases face the wall
    // squarely, so only the state kind or the block count can refuse them.
    const Case cases[] = {
        {"falling, facing the wall", 2, 0.0f, 0, true},
        {"falling 60 degrees off: the detector takes up to 65", 2, 1.05f, 0, true},
        {"falling 70 degrees off", 2, 1.22f, 0, false},
        {"walking: not probed", 1, 0.0f, 0, false},
        {"the regrab block", 2, 0.0f, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LedgeRig r(c.yaw);
        HeroRecord& h = r.rig.hero;
        // Close to the wall, so that the probe points reach the top at every heading.
        h.position = at(ledge_room::kLedgeX - 0.2, 106.0, 10.6);
        h.state_kind = c.kind;
        h.state = c.kind == 2 ? 6 : 2;
        h.effective_velocity = {};
        h.fall_gravity = {};
        h.ledge_regrab_block = c.block;
        // The flag starts set, so the cases without a ledge prove that the detector clears an old
        // result, even when it does not probe at all.
        h.ledge_found = 1;
        ledge_detect(h, r.rig.args(), HeroAnimQuery{});
        EXPECT_EQ(h.ledge_found, c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(h.ledge_top_height, f(12.0f));
            // A heading of pi and one of -pi are the same direction, so the sign is dropped before
            // comparing.
            EXPECT_NEAR(std::fabs(h.ledge_heading.to_host()), 3.14159265f, 1e-5f) << "the wall faces -x";
            EXPECT_NEAR(h.ledge_hang_position[2].to_host(), 12.0f - 1.43f, 1e-5f);
            // The edge is the first point past the lip, 0.03 apart; the hero hangs 0.435 out of it.
            EXPECT_LT(h.ledge_hang_position[0].to_host(), ledge_room::kLedgeX - 0.435f + 1e-4f);
            // The walk to the edge can overshoot the lip by up to one step of 0.03, which moves
            // the hang point out by the same amount. The bounds allow that one step plus a little
            // rounding.
            EXPECT_GT(h.ledge_hang_position[0].to_host(), ledge_room::kLedgeX - 0.435f - 0.031f);
        }
    }
}

// The start of the grab window is inclusive: a double jump at animation time 36 finds nothing, and
// at 37 it finds the ledge from the same place.
TEST(LedgeDetect, DoubleJumpGrabsOnlyFromTime37) {
    for (const float time : {36.0f, 37.0f}) {
        LedgeRig r;
        HeroRecord& h = r.rig.hero;
        h.position = at(ledge_room::kLedgeX - 0.45, 106.0, 10.6);
        h.state_kind = 4;
        h.state = 14;
        // The hero is still rising slowly here, so a grab out of a double jump does not have to
        // wait for the fall.
        h.velocity.z = f(0.01f);
        HeroAnimQuery q;
        q.time = f(time);
        ledge_detect(h, r.rig.args(), q);
        EXPECT_EQ(h.ledge_found, time >= 37.0f ? 1u : 0u) << time;
    }
}

TEST(LedgeCheck, TheZinkoBodyNeedsOnly07AboveTheGround) {
    // The Zinko's probe reaches 0.7 to 0.875 above the point and takes tops
    // up to 0.725 above it: the point is 0.71 below the top at 12.
    struct Case {
        const char* what;
        float ground;
        bool found;
    };
    // The ground heights are exact in binary, so the cases sit just either side of 0.7 without
    // rounding: 12 - 11.296875 is 0.703125 and passes, 12 - 11.3125 is 0.6875 and fails. With the
    // default body both would fail, as it needs 1.8.
    const Case cases[] = {
        {"0.703 above the ground", 11.296875f, true},
        {"0.6875 above the ground", 11.3125f, false},
        {"well above the ground", 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LedgeRig r;
        HeroRecord& h = r.rig.hero;
        h.active_body = 1;
        h.ground_height = f(c.ground);
        const Ps2Vec p = at(ledge_room::kLedgeX - 0.3, 106.0, 11.29);
        EXPECT_EQ(ledge_check(h, r.rig.args(), p, h.rotation.z), c.found);
    }
}

TEST(LedgeEdgeWalk, PointsAreWholeStepsOut) {
    // A top at z 1 from x 2 to `edge`; the walk starts at x 4 along +x, 0.03
    // a step. The edge is the first point k * 0.03 out with no top under it.
    struct Case {
        double edge;
        bool found;
    };
    // For an edge at 4.5 the walk passes 4.48 (k = 16) and stops at 4.51 (k = 17). For 6.375 it
    // stops at 6.4, which is k = 80. An edge at 6.5 would need k = 84, and the walk has given up
    // by then.
    for (const Case c : {Case{4.5, true}, Case{5.25, true}, Case{6.375, true}, Case{6.5, false}}) {
        SCOPED_TRACE(c.edge);
        LevelBuilder b;
        room_face(b, {WorldPoint{2, 2, 1}, {2, 6, 1}, {c.edge, 6, 1}, {c.edge, 2, 1}}, 10);
        HeroRig rig(b.build(), at(3.0, 4.0, 1.0), 5);
        const auto [found, point] = ledge_edge_walk(rig.args(), at(4.0, 4.0, 1.0), 0.0f, 0.03f);
        EXPECT_EQ(found, c.found);
        if (!c.found) continue;
        float want = 0.0f;
        for (int k = 0; k < 81; ++k) {
            // Each point is the start plus k times the step, not a running sum. Adding 0.03 again
            // and again would gather rounding errors and miss the exact bits compared below.
            want = 4.0f + static_cast<float>(k) * 0.03f;
            if (want > static_cast<float>(c.edge)) break;
        }
        EXPECT_EQ(point.x.bits, f(want).bits) << "x " << point.x.to_host() << " want " << want;
        EXPECT_EQ(point.y, f(4.0f));
        EXPECT_EQ(point.z, f(1.0f));
    }
}

TEST(LedgeHangPoint, BackFromTheEdgeThenOutByTheBodysDistance) {
    struct Case {
        uint32_t body;
        float ex, ey, heading;
        float out_by, below;
    };
    // The net distance is 0.435 for body 0 and 0.305 for body 1. In the first row x goes from 4.51
    // back to 4.495 and then out to 4.945, and the height is 12 - 1.43 = 10.57.
    const Case cases[] = {
        {0, 4.51f, 4.0f, 0.0f, 0.45f, 1.43f},      {0, 5.26f, 3.0f, 0.0f, 0.45f, 1.43f},
        {0, 105.98f, 106.0f, 3.14159274f, 0.45f, 1.43f}, {0, 4.0f, 7.25f, 0.7f, 0.45f, 1.43f},
        {1, 5.26f, 3.0f, 0.0f, 0.32f, 0.71f},      {1, 6.1f, 2.2f, -2.0f, 0.32f, 0.71f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.body << " " << c.ex << " " << c.heading);
        // The sine and cosine come from the host math helpers, since the results are compared by
        // bits and another implementation could differ in the last one.
        const float cs = host::cos_f32(c.heading), sn = host::sin_f32(c.heading);
        // The two offsets are applied one after the other in this order. Folding them into a
        // single 0.435 would round differently and could fail the bit comparison.
        float x = c.ex + -0.015f * cs;
        x = x + c.out_by * cs;
        float y = c.ey + -0.015f * sn;
        y = y + c.out_by * sn;
        const HeroVec3 hang = ledge_hang_point(c.body, at(c.ex, c.ey, 12.0), c.heading, f(12.0f));
        EXPECT_EQ(hang[0].bits, f(x).bits);
        EXPECT_EQ(hang[1].bits, f(y).bits);
        EXPECT_EQ(hang[2], f(12.0f - c.below));
    }
}

// A room with a block whose wall faces -x along y 100..108 and then bends
// toward +x by `bend` (in 1/16 units of x over the 4 units from y 108 to
// 112); its top is at 12 over a floor at 10.
formats::LevelCollision bent_ledge_level(double bend_x) {
    LevelBuilder b;
    b.floor(24, 28, 24, 28, 10.0, 10);
    // Both wall faces share the vertical edge at (106, 108) and both tops share the line y = 108,
    // so the ledge runs on without a gap and only its direction changes.
    const double x0 = 106.0, xb = 106.0 + bend_x;
    room_face(b, {WorldPoint{x0, 108, 12}, {x0, 100, 12}, {x0, 100, 10}, {x0, 108, 10}}, 10);
    room_face(b, {WorldPoint{xb, 112, 12}, {x0, 108, 12}, {x0, 108, 10}, {xb, 112, 10}}, 10);
    room_face(b, {WorldPoint{x0, 100, 12}, {x0, 108, 12}, {110, 108, 12}, {110, 100, 12}}, 10);
    room_face(b, {WorldPoint{x0, 108, 12}, {xb, 112, 12}, {110, 112, 12}, {110, 108, 12}}, 10);
    return b.build();
}

TEST(LedgeStates, AShimmyStopsAtABendSharperThan30Degrees) {
    // Hanging from the -x wall facing +x, shimmying left (+y) toward the bend.
    struct Case {
        const char* what;
        double bend_x;  // the bend: atan(bend_x / 4)
        double y;
        float ahead_turn;  // how far the wall 0.3 ahead turns from the first
        bool moves;
    };
    // The bend angle is atan(bend_x / 4): 1.4375 / 4 gives 0.345 radians and 3.75 / 4 gives
    // 0.75315. From y 107.8 the point 0.3 ahead is at 108.1, just past the bend, while from 106.0
    // it is still on the straight wall.
    const Case cases[] = {
        {"along the straight wall", 1.4375, 106.0, 0.0f, true},
        {"round a bend of 19.8 degrees", 1.4375, 107.8, 0.34500f, true},
        {"into a bend of 43.2 degrees", 3.75, 107.8, 0.75315f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig(bent_ledge_level(c.bend_x), at(105.0, c.y, 10.0), 9);
        HeroRecord& h = rig.hero;
        // This is the hang point of the default body, 0.435 out from the wall and 1.43 below the
        // top.
        h.position = at(106.0 - 0.435, c.y, 12.0 - 1.43);
        h.rotation.z = {};
        h.ground_height = f(10.0f);
        h.fall_gravity = {};
        h.effective_velocity = {};
        hero_set_state(h, rig.args(), 26, true);
        rig.anim.state.time = f(5.0f);  // a shimmy frame of speed 0.162
        // The velocity starts non-zero on all three axes, so the blocked case shows that the
        // motion clears it and does not merely leave it alone.
        h.velocity = {f(0.01f), f(0.01f), f(0.01f), {}};
        // Both ledges are found; the one 0.3 ahead turns by the bend.
        HeroRecord probe = h;
        ledge_detect(probe, rig.args(), HeroAnimQuery{});
        ASSERT_EQ(probe.ledge_found, 1u);
        const float first = probe.ledge_heading.to_host();
        probe.position.y = f(static_cast<float>(c.y + 0.3));
        ledge_detect(probe, rig.args(), HeroAnimQuery{});
        ASSERT_EQ(probe.ledge_found, 1u);
        // The difference must be wrapped because the first wall's heading lies at the seam. If it
        // reads -3.142 and the bent wall 2.797, the plain difference is 5.938, which wraps to
        // -0.345.
        EXPECT_NEAR(std::fabs(ledge_wrap(probe.ledge_heading.to_host() - first)), c.ahead_turn, 1e-4f);
        EXPECT_TRUE(hero_ledge_motion(h, rig.args()));
        const float vx = h.velocity.x.to_host(), vy = h.velocity.y.to_host();
        if (c.moves) {
            // Only the length is fixed, half of the frame's 0.162, because round the bend the
            // direction need not be exactly +y.
            EXPECT_NEAR(std::sqrt(vx * vx + vy * vy), 0.081f, 1e-6f);
            EXPECT_GT(vy, 0.0f);
        } else {
            EXPECT_EQ(vx, 0.0f);
            EXPECT_EQ(vy, 0.0f);
            EXPECT_EQ(h.velocity.z, Ps2Float{});
        }
        // A blocked shimmy stays in the shimmy state with no velocity; the motion step neither
        // drops the hero nor changes his state.
        EXPECT_EQ(h.state, 26u);
    }
}

// A ledge whose top is the rig's lift plate (moby 1, x 117.5..120.5, top at
// 10.546875), its edge flush over a wall of the level facing -x.
formats::LevelCollision lift_ledge_level() {
    LevelBuilder b;
    b.floor(27, 31, 24, 28, 8.5, 10);
    // The level adds the wall but no top face behind it, so the lift plate is the only thing to
    // grab. The wall ends at 10.5, 0.046875 below the plate's top.
    room_face(b, {WorldPoint{117.5, 112, 10.5}, {117.5, 104, 10.5}, {117.5, 104, 8.5}, {117.5, 112, 8.5}}, 10);
    return b.build();
}

TEST(LedgeDetect, AMobyTopCountsOnlyWhenListedOrAFlaggedMover) {
    struct Case {
        const char* what;
        bool listed;
        bool mover;
        uint32_t mover_word;
        bool found;
    };
    const Case cases[] = {
        {"listed by the tick view", true, false, 0, true},
        {"a mover with flag bit 0", false, true, 1, true},
        {"a mover without it", false, true, 2, false},
        {"neither", false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig(lift_ledge_level(), at(117.0, 107.5, 9.2), 11);
        HeroRecord& h = rig.hero;
        // The height limits are met in every case: the plate's top is about 1.35 above the hero
        // and 2.05 above the ground. What decides the result is whether the moby counts.
        h.position = at(117.3, 107.5, 9.2);
        h.rotation.z = {};
        h.ground_height = f(8.5f);
        h.state = 6;
        h.state_kind = 2;
        h.effective_velocity = {};
        h.fall_gravity = {};
        // The rig's own listing is emptied first, so a case has the row only when it asks for it.
        rig.tick.trigger_rows.clear();
        if (c.listed) rig.tick.trigger_rows.push_back(1);
        if (c.mover) {
            // Bit 0 of the word decides: 1 has it set and the plate counts, 2 has another bit set
            // and it does not.
            rig.tick.triggers[0].trigger.word = c.mover_word;
        } else {
            rig.tick.triggers.clear();
        }
        ledge_detect(h, rig.args(), HeroAnimQuery{});
        EXPECT_EQ(h.ledge_found, c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(h.ledge_hit_kind, 1u);
            EXPECT_EQ(h.ledge_hit_moby, 1u);
            // The height comes from the plate's top, giving 9.116875. The wall's top at 10.5 would
            // give 9.07, so this also tells the two apart.
            EXPECT_NEAR(h.ledge_hang_position[2].to_host(), 10.546875f - 1.43f, 1e-5f);
        }
    }
}

// The hero in the corridor, jumping toward the far wall (facing +x).
struct CorridorRig {
    // The hero starts as a jump that the probe accepts: state kind 4, rising at 0.05, with the
    // ground 1.0 below. Each test then changes the one condition it is about.
    explicit CorridorRig(double x = ledge_room::kCorridorFar - 0.6)
        : rig(ledge_room_level(), at(x, 98.0, 11.0), 3) {
        HeroRecord& h = rig.hero;
        h.position = at(x, 98.0, 11.0);
        h.rotation.z = {};
        h.ground_distance = f(1.0f);
        h.velocity.z = f(0.05f);
        h.state = 7;
        h.state_kind = 4;
    }
    HeroRig rig;
};

TEST(AirWallProbe, OpensTheWallJumpWindowFacingAWall) {
    struct Case {
        const char* what;
        std::array<uint32_t, 3> kinds;  // now, before, two states back
        double x;
        uint8_t jumped;
        float previous_heading;
        int32_t window;
    };
    const double near = ledge_room::kCorridorFar - 0.6;
    // One jump among the three latest state kinds is enough. After a wall jump the new wall must
    // face another way than the last one: this wall's heading is pi, so an old heading of 0 is
    // opposite and allowed, while 3.0 is only 0.14 radians away and refused.
    const Case cases[] = {
        {"a jump near the wall", {4, 4, 4}, near, 0, 0.0f, 6},
        {"the wall beyond 0.72 of the probe start", {4, 4, 4}, ledge_room::kCorridorFar - 0.8, 0, 0.0f, 0},
        {"too far from the wall", {4, 4, 4}, ledge_room::kCorridorFar - 1.5, 0, 0.0f, 0},
        {"not a jump", {2, 2, 2}, near, 0, 0.0f, 0},
        {"a jump now only", {4, 2, 2}, near, 0, 0.0f, 6},
        {"a jump just before", {2, 4, 2}, near, 0, 0.0f, 6},
        {"a jump two states back", {2, 2, 4}, near, 0, 0.0f, 6},
        {"kind 5 is no jump", {5, 5, 5}, near, 0, 0.0f, 0},
        {"after a wall jump from the opposite wall", {4, 4, 4}, near, 1, 0.0f, 6},
        {"after a wall jump from a wall facing the same way", {4, 4, 4}, near, 1, 3.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CorridorRig r(c.x);
        HeroRecord& h = r.rig.hero;
        h.state_kind = c.kinds[0];
        h.prev_state_kind = c.kinds[1];
        h.prev_prev_state_kind = c.kinds[2];
        h.wall_jumped = c.jumped;
        h.wall_jump_heading = f(c.previous_heading);
        // The window starts closed, so a value of 6 can only have been set by this probe.
        h.wall_jump_window = 0;
        air_ledge_and_wall_probe(h, r.rig.args());
        EXPECT_EQ(h.wall_jump_window, c.window);
        if (c.window != 0) {
            EXPECT_NEAR(std::fabs(h.wall_candidate_heading.to_host()), 3.14159265f, 1e-5f);
        }
    }
}

// The first probe starts 0.02 inside the body's radius: a wall only 0.005
// beyond the radius is still met.
TEST(AirWallProbe, AWallJustBeyondTheRadiusIsMet) {
    CorridorRig r;
    HeroRecord& h = r.rig.hero;
    // The radius is read from the record, so the gap stays 0.005 whatever the body's size is.
    h.position.x = f(static_cast<float>(ledge_room::kCorridorFar) - (h.collision_radius.to_host() + 0.005f));
    h.wall_jump_window = 0;
    air_ledge_and_wall_probe(h, r.rig.args());
    EXPECT_EQ(h.wall_jump_window, 6);
}

TEST(AirWallProbe, NothingNearTheGroundOrFallingFast) {
    // Each pass breaks one condition and keeps the other good: first the ground is only 0.3 away
    // while the hero rises, then the ground is far enough but he falls at 0.4.
    for (const float ground : {0.3f, 1.0f}) {
        CorridorRig r;
        HeroRecord& h = r.rig.hero;
        h.ground_distance = f(ground);
        h.velocity.z = ground < 0.4f ? f(0.05f) : f(-0.4f);
        // A window already open at 3 must stay at 3. The probe neither opens it again to 6 nor
        // closes or counts it down when it has nothing to do.
        h.wall_jump_window = 3;
        air_ledge_and_wall_probe(h, r.rig.args());
        EXPECT_EQ(h.wall_jump_window, 3);
    }
}

TEST(WallJumpSteer, TurnsAwayAndPushesOffTheWall) {
    CorridorRig r;
    HeroRecord& h = r.rig.hero;
    h.state = 17;
    h.wall_jump_heading = f(3.0f);
    h.wall_jump_normal = {f(-1.0f), {}, {}};
    h.along_speed_xy = f(0.2f);
    // At frame 9 the target heading and the push are already set, but the body must not turn yet.
    // Frame 10 below is the first that turns it.
    h.state_frames = 9;
    wall_jump_climb_steer(h, r.rig.args(), {});
    EXPECT_EQ(h.target_heading, f(3.0f));
    EXPECT_EQ(h.rotation.z, Ps2Float{}) << "the turn starts at frame 10";
    // The push goes along the jump heading: cos(3.0) is about -0.99, so x becomes about -0.0808,
    // away from the wall in front.
    EXPECT_FLOAT_EQ(h.velocity.x.to_host(), 0.08166667f * std::cos(3.0f));
    EXPECT_EQ(h.ground_speed, f(0.2f));
    h.state_frames = 10;
    wall_jump_climb_steer(h, r.rig.args(), {});
    // From 0 to 3.0 the shorter way is positive, so a negative yaw shows that the turn does not
    // take the shortest path.
    EXPECT_LT(h.rotation.z.to_host(), 0.0f) << "always the negative way";
}

// The climb out of a wall jump (state 28): past frame 40 the turn toward the
// stick's heading (rate 0.04, damping 0.2, step 0.250163853); from animation
// frame 13 to 30 the climb push moves by 1/450 a frame, toward 1/30 up to
// frame 27 and toward 0 after it.
TEST(WallJumpSteer, TheClimbOutTurnsAfterFortyFramesAndPushesFromFrame13) {
    {
        CorridorRig r;
        HeroRecord& h = r.rig.hero;
        h.state = 28;
        // Frame 41 is the first one past the limit of 40.
        h.state_frames = 41;
        h.target_heading = f(1.0f);
        h.rotation.z = f(0.0f);
        h.yaw_speed = f(0.1f);
        // The expected angle and speed are worked out from copies before the steering call,
        // because that call overwrites the record's own values. The turn helper updates both of
        // them in place.
        Ps2Float angle = h.rotation.z, speed = h.yaw_speed;
        formats::ps2_turn_toward(f(1.0f), f(0.04f), f(0.2f), f(0.250163853f), angle, speed, 0);
        // Animation frame 5 lies before the push range, which keeps this part to the turn alone.
        wall_jump_climb_steer(h, r.rig.args(), f(5.0f));
        EXPECT_EQ(h.rotation.z, angle);
        EXPECT_EQ(h.yaw_speed, speed);
    }
    // The push grows from frame 13 up to frame 27 and dies away after it.
    const auto above = [](float v) { return Ps2Float::from_bits(f(v).bits + 1); };
    const auto below = [](float v) { return Ps2Float::from_bits(f(v).bits - 1); };
    struct Row {
        Ps2Float frame, from, push;
    };
    // Both ends of the range are inclusive. Frames 13 and 27 add 1/450 to a push of 0, the next
    // float after 27 already takes it away, so 0.01 falls to about 0.00778, and just outside 13 to
    // 30 the push stays as it was.
    const Row rows[] = {
        {below(13.0f), f(0.0f), f(0.0f)},
        {f(13.0f), f(0.0f), f(0.0022222223f)},
        {f(27.0f), f(0.0f), f(0.0022222223f)},
        {above(27.0f), f(0.01f), f(0.01f) - f(0.0022222223f)},
        {f(30.0f), f(0.01f), f(0.01f) - f(0.0022222223f)},
        {above(30.0f), f(0.01f), f(0.01f)},
    };
    for (const Row& w : rows) {
        CorridorRig r;
        HeroRecord& h = r.rig.hero;
        h.state = 28;
        // Frame 5 of the state is well before the turn starts, so these rows see only the push.
        h.state_frames = 5;
        h.climb_push_speed = w.from;
        wall_jump_climb_steer(h, r.rig.args(), w.frame);
        EXPECT_EQ(h.climb_push_speed, w.push) << w.frame.to_host();
    }
}

TEST(LedgeStates, HangDropsWhenNoLongerFacingTheLedge) {
    struct Case {
        const char* what;
        float yaw;
        uint32_t state_after;
    };
    // The hang keeps the same 30 degree limit as ledge_check: 0.541 radians is 31 degrees, and one
    // logic step sends the hero to the falling state 6.
    for (const Case c : {Case{"facing the wall", 0.0f, 25}, Case{"31 degrees off", 0.541f, 6}}) {
        SCOPED_TRACE(c.what);
        LedgeRig r(c.yaw, ledge_room::kLedgeX - 0.45);
        HeroRecord& h = r.rig.hero;
        h.position.z = f(12.0f - 1.43f);
        h.ground_height = f(10.0f);
        hero_set_state(h, r.rig.args(), 25, true);
        hero_ledge_logic(h, r.rig.args());
        EXPECT_EQ(h.state, c.state_after);
        // The drop sets the regrab block to 10. The detector refuses a ledge while the block is
        // counting, so the hero does not catch the same edge again at once; a hang that goes on
        // leaves it at 0.
        EXPECT_EQ(h.ledge_regrab_block, c.state_after == 6 ? 10 : 0);
    }
}

TEST(LedgeStates, GrabEnterAndHangMotion) {
    LedgeRig r;
    HeroRecord& h = r.rig.hero;
    h.prev_state_kind = 2;
    h.along_speed_xy = f(0.01f);
    h.ledge_heading = f(3.14159265f);
    // The hang point is filled in by hand because the detector is not run here, and the grab
    // motion aims at it.
    h.ledge_hang_position = {f(105.565f), f(106.0f), f(10.57f)};
    h.item_stowed = 0;
    hero_set_state(h, r.rig.args(), 24, true);
    EXPECT_EQ(h.state_kind, 3u);
    EXPECT_EQ(h.activity_code, 13u);
    EXPECT_EQ(h.item_stowed, 1) << "the hands are free for the ledge";
    EXPECT_EQ(h.ledge_grab_gravity, f(0.0066666668f));
    EXPECT_EQ(r.rig.anim.state.target_seq, 32);
    EXPECT_TRUE(hero_ledge_motion(h, r.rig.args()));
    // The hero and the hang point share y = 106, so the whole step lies in x and z and its length
    // needs just these two.
    const float dx = h.velocity.x.to_host(), dz = h.velocity.z.to_host();
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 0.06666667f, 1e-6f) << "shortened toward the hang point";
    EXPECT_GT(dz, 0.0f);
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kLedgeRunGoldens[] = {
    {"LedgeStates.HangShimmyClimb", 90, 0x2a074e99e119d9d4,
     {0x71818d2eb0a65059, 0x777fc21c7e91f712, 0x3c6a37e70729e700}},
};

TEST(LedgeStates, HangShimmyClimbRunsTheSameTwice) {
    auto run = [] {
        LedgeRig r(0.0f, ledge_room::kLedgeX - 0.435);
        HeroRecord& h = r.rig.hero;
        h.position.z = f(12.0f - 1.43f);
        h.ledge_heading = f(3.14159265f);
        // The hang point is the hero's own position, so he starts the run already in place with no
        // distance left to close.
        h.ledge_hang_position = {h.position.x, h.position.y, h.position.z};
        hero_set_state(h, r.rig.args(), 25, true);
        std::vector<uint64_t> digests;
        std::vector<uint32_t> states;
        for (int tick = 0; tick < 90; ++tick) {
            // The stick is held one way for ticks 0 to 29, the other way for 30 to 59 and is then
            // released. Cross is down for the single tick 75, after 15 ticks with the stick at
            // rest.
            PadFrame pad = tick < 60 ? pad_stick(tick < 30 ? 1.0f : -1.0f, 0.0f) : pad_stick(0.0f, 0.0f);
            if (tick == 75) pad = pad_stick(0.0f, 0.0f, pad::kCross);
            r.rig.step(pad);
            // The digest is taken after the step and from a fresh Digest each time, so the first
            // differing entry names the tick where two runs part.
            Digest d;
            digest_fields(d, r.rig);
            digests.push_back(d.finish());
            states.push_back(h.state);
        }
        return std::pair{digests, states};
    };
    // Each run builds its own rig, so a difference between them would point to state that outlives
    // a rig or was never initialised. Once the two agree, comparing one of them with the pinned
    // rows is enough.
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.first, second.first);
    EXPECT_TRUE(test::matches_golden(kLedgeRunGoldens, "LedgeStates.HangShimmyClimb", first.first));
    // The digests alone would not show that the script reached the ledge states, so the recorded
    // states must include the hang and at least one of 26 and 27.
    EXPECT_THAT(first.second, ::testing::Contains(25u));
    EXPECT_THAT(first.second, ::testing::Contains(::testing::AnyOf(26u, 27u)));
}

}  // namespace
}  // namespace qz::game::test
