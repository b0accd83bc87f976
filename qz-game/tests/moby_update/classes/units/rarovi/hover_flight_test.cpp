// The hover gunship's flight routines: the height limit and the bob of the
// frame step, the rider carried, the turret following a live shot or the
// target, the speed rule, floors against walls in the push-out, and the
// formation ring (lone, crowded, the tie, the dead zone of 1).
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace rhft_p = rarovi_hover_pvar;
namespace rhft_h = creature_host;

// Drives the hover gunship's routines one at a time on a five-row arena and checks the fields they
// leave in the table. Each case builds its own rig, so no speed, bob phase or link carries over
// from one to the next. A test places its hovers, seeds the fields the routine reads, calls it
// once or for many ticks, then reads back position, rotation or speed. Two plain functions, one
// for the bob and one for the formation point, work out the expected values separately. Links to a
// rider or shot are stored as row + 1, so 0 means none.
constexpr uint64_t kRhftHover = 1, kRhftOther = 2, kRhftThird = 3, kRhftShot = 4;

// Five rows cover row numbers 0 to 4, and 4 is the highest the tests use. A further row constant
// needs a larger count here. The accessors convert between the table's stored values and floats,
// so the tests can compare plain numbers.
struct RaroviHoverFlightRig : test::RaroviArena {
    RaroviHoverFlightRig() : RaroviArena(5) {}
    float f32(uint64_t row, uint64_t at) { return rhft_h::pvar_f32(ctx.table, row, at); }
    void setf(uint64_t row, uint64_t at, float v) { rhft_h::set_pvar_f32(ctx.table, row, at, v); }
    float z(uint64_t row) { return rhft_h::f(moby(row).position.z); }
    float x(uint64_t row) { return rhft_h::f(moby(row).position.x); }
    float y(uint64_t row) { return rhft_h::f(moby(row).position.y); }
};

// The bob's phase after one step at the frame-time factor 1.
float rhft_bob_phase(float b) {
    // A 120th of a full turn per step, about 0.0524 radians, so 120 steps make one period.
    b = b + 6.2831855f / 120.0f;
    // Keeps the phase in [-pi, pi). Taking pi off twice equals taking off one turn, so a phase
    // that reaches pi continues from -pi.
    if (b >= 3.1415927f) b = (b - 3.1415927f) - 3.1415927f;
    return b;
}

TEST(RaroviHoverFrameStep, TheHeightIsHeldWithinASixthOfTheStartSaveWhileHidden) {
    struct Case {
        const char* name;
        uint8_t state;
        float z, z0, limited;
    };
    // The limit works both ways at 1/6 per tick: 14 from a start of 12 is cut to 12.1667, and 10
    // is raised to 11.8333. A change of 0.1 passes untouched. State 1 shows that hiding switches
    // the limit off, since the full jump of 2 survives.
    const Case cases[] = {
        {"climbing too fast", 3, 14.0f, 12.0f, 12.0f + 0.16666667f},
        {"sinking too fast", 5, 10.0f, 12.0f, 12.0f - 0.16666667f},
        {"within the limit", 4, 12.1f, 12.0f, 12.1f},
        {"hidden: not limited", 1, 14.0f, 12.0f, 14.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 120, 120, c.z, c.state);
        // The hover already stands at the height its tick produced. The third argument is the
        // height at the start of that tick, which the limit is measured from.
        rarovi_hover_frame_step(r.ctx, kRhftHover, c.z0, {120, 140, 8, 0});
        const float bob = rhft_bob_phase(0.0f);
        // The bob adds only the change in 0.17 * cos(phase) since the last step. The phase starts
        // at 0, where the cosine is 1, hence the -0.17. It comes after the limit, so it is not
        // clipped by it.
        EXPECT_FLOAT_EQ(r.z(kRhftHover), c.limited - 0.17f + 0.17f * std::cos(bob));
        EXPECT_FLOAT_EQ(r.f32(kRhftHover, rhft_p::kBob), bob);
    }
}

TEST(RaroviHoverFrameStep, TheBobSwingsByPointSeventeenOverAHundredAndTwentyTicks) {
    RaroviHoverFlightRig r;
    // State 1 leaves the height limit out, so only the bob moves the hover here.
    r.hover(kRhftHover, 120, 120, 12, 1);
    float low = 12.0f, high = 12.0f;
    for (int k = 0; k < 120; ++k) {
        rarovi_hover_frame_step(r.ctx, kRhftHover, r.z(kRhftHover), {120, 140, 8, 0});
        low = std::fmin(low, r.z(kRhftHover));
        high = std::fmax(high, r.z(kRhftHover));
    }
    // Each step adds a difference of cosines, so over a whole turn they cancel and the hover is
    // back at 12. The tolerance leaves room for the rounding of 120 float additions.
    EXPECT_NEAR(r.z(kRhftHover), 12.0f, 1e-4f) << "one whole period";
    EXPECT_NEAR(high - low, 0.34f, 1e-3f) << "cos from 1 to -1 at amplitude 0.17";
}

TEST(RaroviHoverFrameStep, TheRiderRidesAlongOutOfTheUpdateOrder) {
    RaroviHoverFlightRig r;
    r.hover(kRhftHover, 120, 120, 12, 3);
    r.moby(kRhftHover).rotation.z = rhft_h::w(1.25f);
    r.place(kRhftOther, 100, 100, 8);
    r.moby(kRhftOther).state = 1;
    pvar_write_u32(r.ctx.table, kRhftHover, rhft_p::kRider, kRhftOther + 1);
    rarovi_hover_frame_step(r.ctx, kRhftHover, 12, {120, 140, 8, 0});
    EXPECT_EQ(r.moby(kRhftOther).position, r.moby(kRhftHover).position);
    EXPECT_EQ(r.moby(kRhftOther).rotation, r.moby(kRhftHover).rotation);
    // Both bits of 0x6 must be set on the rider, not just one of them.
    EXPECT_EQ(r.moby(kRhftOther).flags & 0x6, 0x6);

    // A link past the table is no rider: nothing else is touched.
    pvar_write_u32(r.ctx.table, kRhftHover, rhft_p::kRider, 9999);
    // Puts the former rider back at 100, away from the hover at 120, so that being carried along
    // would show in its x.
    r.place(kRhftOther, 100, 100, 8);
    rarovi_hover_frame_step(r.ctx, kRhftHover, 12, {120, 140, 8, 0});
    EXPECT_FLOAT_EQ(r.x(kRhftOther), 100.0f);
}

TEST(RaroviHoverFrameStep, TheTurretFollowsALiveShotElseTheTarget) {
    struct Case {
        const char* name;
        uint16_t shot_class;
        uint8_t shot_state;
        bool kept;
        float yaw_sign;  // the shot lies to the left (+y), the target to the right (-y)
    };
    const Case cases[] = {
        {"a live class-848 shot", kRaroviHoverShotClass, 1, true, 1.0f},
        {"the shot at state 252 still counts", kRaroviHoverShotClass, 252, true, 1.0f},
        {"a removed shot", kRaroviHoverShotClass, 253, false, -1.0f},
        {"a moby of another class", 44, 1, false, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 120, 120, 12, 5);
        // Seen from the hover at (120, 120), the shot lies at +45 degrees and the target at -45.
        // The sign of the turret yaw therefore tells which of the two it followed.
        r.place(kRhftShot, 130, 130, 12);
        r.moby(kRhftShot).class_id = c.shot_class;
        r.moby(kRhftShot).state = c.shot_state;
        pvar_write_u32(r.ctx.table, kRhftHover, rhft_p::kShot, kRhftShot + 1);
        // The turret turns gradually, so it gets 20 ticks to move clearly past 0.1 to one side.
        for (int k = 0; k < 20; ++k) rarovi_hover_frame_step(r.ctx, kRhftHover, 12, {130, 110, 12, 0});
        // A link to a removed shot or to another class is cleared to 0, not merely ignored. A live
        // one stays as it was.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRhftHover, rhft_p::kShot), c.kept ? kRhftShot + 1 : 0u);
        const float yaw = r.f32(kRhftHover, rhft_p::kTurretYaw);
        EXPECT_GT(yaw * c.yaw_sign, 0.1f);
        EXPECT_LE(std::fabs(yaw), 0.7853982f + 1e-5f) << "never past the aim";
    }
}

TEST(RaroviHoverSpeed, SpeedsUpByAThreeHundredSixtiethAndBrakesToStopOnTheGoal) {
    struct Case {
        const char* name;
        float speed, remaining, expected;
    };
    // Speed changes by 1/360 per tick, so the distance needed to stop is speed squared over 2/360.
    // At speed 0.1 that is 0.01 / 0.005556 = 1.8: with exactly 1.8 left it brakes, with 1.81 it
    // still speeds up. The last case would fall to -0.0018 without the floor at 0.
    const Case cases[] = {
        {"from rest", 0.0f, 10.0f, 0.002777778f},
        {"held at the top speed", 0.16666667f, 100.0f, 0.16666667f},
        {"the braking distance reached exactly", 0.1f, 0.1f * 0.1f / 0.005555556f, 0.1f - 0.002777778f},
        {"just beyond the braking distance", 0.1f, 1.81f, 0.1f + 0.002777778f},
        {"braking never goes below 0", 0.001f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 120, 120, 12, 2);
        r.setf(kRhftHover, rhft_p::kSpeed, c.speed);
        rarovi_hover_speed_control(r.ctx, kRhftHover, c.remaining);
        EXPECT_FLOAT_EQ(r.f32(kRhftHover, rhft_p::kSpeed), c.expected);
    }
}

TEST(RaroviHoverFly, ItReachesItsGoalAtTheCruiseHeightAndStopsThere) {
    RaroviHoverFlightRig r;
    r.hover(kRhftHover, 110, 120, 14, 3);
    r.setf(kRhftHover, rhft_p::kCruise, 13.0f);
    const RaroviHoverVec goal{130, 120, 13, 0};
    float top = 0.0f;
    // Far more ticks than the trip needs: 60 to reach 1/6 over about 5 units, 60 at top speed over
    // 10, and 60 to brake over the last 5. The rest show that it stays at the goal.
    for (int k = 0; k < 600; ++k) {
        rarovi_hover_fly_toward(r.ctx, kRhftHover, goal, 140, 120);
        top = std::fmax(top, r.f32(kRhftHover, rhft_p::kSpeed));
        // Checked from the first tick on, so the hover must go from 14 to its cruise height of 13
        // in a single call.
        ASSERT_FLOAT_EQ(r.z(kRhftHover), 13.0f);
    }
    EXPECT_FLOAT_EQ(top, 0.16666667f);
    EXPECT_NEAR(r.x(kRhftHover), 130.0f, 0.5f);
    EXPECT_NEAR(r.y(kRhftHover), 120.0f, 0.1f);
    EXPECT_NEAR(rhft_h::f(r.moby(kRhftHover).rotation.z), 0.0f, 1e-3f) << "it faced (140, 120)";
    // The last displacement is the real motion of the tick.
    const float before = r.x(kRhftHover);
    rarovi_hover_fly_toward(r.ctx, kRhftHover, goal, 140, 120);
    EXPECT_FLOAT_EQ(r.f32(kRhftHover, rhft_p::kLastMove), r.x(kRhftHover) - before);
}

TEST(RaroviHoverBank, ItLeansIntoItsMotionTwentyDegreesAtFullSpeed) {
    struct Case {
        const char* name;
        float dx, dy;
        float pitch_sign, roll_sign;
    };
    const Case cases[] = {
        {"forward: nose pitches", 1, 0, 1, 0},
        {"to the left: rolls negative", 0, 1, 0, -1},
        {"backward", -1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 120, 120, 12, 3);
        // The lean is tested at top speed, 1/6, where it should reach its full 20 degrees, 0.349
        // radians.
        r.setf(kRhftHover, rhft_p::kSpeed, 0.16666667f);
        // The lean builds up over time, so 600 ticks let it settle before it is compared.
        for (int k = 0; k < 600; ++k) rarovi_hover_bank(r.ctx, kRhftHover, c.dx, c.dy);
        EXPECT_NEAR(rhft_h::f(r.moby(kRhftHover).rotation.y), 0.34906584f * c.pitch_sign, 1e-3f);
        EXPECT_NEAR(rhft_h::f(r.moby(kRhftHover).rotation.x), 0.34906584f * c.roll_sign, 1e-3f);
    }
}

TEST(RaroviHoverPushOut, OnlyWallsPushTheHull) {
    struct Case {
        const char* name;
        float x, y, z;
        RaroviHoverVec move;
        bool pushed;
    };
    // Each case isolates one contact. On the floor the sphere's centre is at 8.5 and its bottom at
    // 6.5, below z 8. At the wall its bottom is at 8.5, clear of the floor, while the move would
    // bring its centre to y 159, only 1 from the wall.
    const Case cases[] = {
        // The sphere (radius 2, centre 1 above) dips into the floor at z 8.
        {"floor", 120, 120, 7.5f, {0.5f, 0, 0, 0}, false},
        {"open air", 120, 120, 12, {0.5f, 0.25f, 0, 0}, false},
        // The wall along y = 160 from z 8 to 16.
        {"wall", 120, 158.5f, 9.5f, {0, 0.5f, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, c.x, c.y, c.z, 3);
        const RaroviHoverVec made = rarovi_hover_move_pushout(r.ctx, kRhftHover, 1.0f, 2.0f, c.move, 0);
        if (c.pushed) {
            EXPECT_LT(made[1], c.move[1]);
            EXPECT_LE(r.y(kRhftHover), 158.0f + 1e-3f) << "out of the wall by the radius";
        } else {
            for (size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(made[k], c.move[k]);
        }
    }
}

// The formation point written out for a hover at h with others at the
// positions o (each within 10 of h) and the given closeness.
RaroviHoverVec rhft_formation_model(const RaroviHoverVec& h, const RaroviHoverVec& t, std::initializer_list<RaroviHoverVec> o,
                                    bool closest) {
    // A weighted mean of wishes: each neighbour asks for its own offset again, away from it, at
    // weight 6, and the ring asks for m at weight 10. It leaves out the rule that drops
    // corrections under 1, so compare it only with cases that move farther than that.
    float sx = 0, sy = 0, sz = 0, weight = 0;
    for (const RaroviHoverVec& p : o) {
        sx += 6 * (h[0] - p[0]);
        sy += 6 * (h[1] - p[1]);
        sz += 6 * (h[2] - p[2]);
        weight += 6;
    }
    const float g = std::hypot(h[0] - t[0], h[1] - t[1]);
    const float ring = closest ? 10.0f : 15.0f;
    // The ring is judged by the horizontal distance g, with 0.5 of slack on either side. The step
    // has the ring's full length, not the distance still missing: positive is outward, negative
    // inward.
    const float m = g < ring - 0.5f ? ring : (g > ring + 0.5f ? -ring : 0.0f);
    const float dist = std::sqrt(g * g + (h[2] - t[2]) * (h[2] - t[2]));
    // Scales the 3D offset from the target to length 10 * m, so a height difference shrinks too.
    // For a lone hover 20 out and 4 up, k is -100 / 20.4 = -4.9, which gives x 130.2 and z 10.04.
    // The hover must not be exactly on the target, as dist divides.
    const float k = m * 10 / dist;
    const float total = weight + 10;
    return {h[0] + (sx + (h[0] - t[0]) * k) / total, h[1] + (sy + (h[1] - t[1]) * k) / total,
            h[2] + (sz + (h[2] - t[2]) * k) / total, 0};
}

TEST(RaroviHoverFormation, TheRingOfTenOrFifteenAndTheSpacing) {
    const RaroviHoverVec target{120, 120, 8, 0};
    {
        SCOPED_TRACE("a lone hover 20 out closes in toward the ring of 10");
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 140, 120, 12, 5);
        const RaroviHoverVec d = rarovi_hover_formation_point(r.ctx, kRhftHover, target);
        const RaroviHoverVec want = rhft_formation_model({140, 120, 12, 0}, target, {}, true);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(d[k], want[k], 1e-4f);
        EXPECT_LT(d[0], 140.0f);
    }
    {
        SCOPED_TRACE("a lone hover within 0.5 of its ring stays");
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 130.3f, 120, 8, 5);
        const RaroviHoverVec d = rarovi_hover_formation_point(r.ctx, kRhftHover, target);
        EXPECT_FLOAT_EQ(d[0], 130.3f);
        EXPECT_FLOAT_EQ(d[1], 120.0f);
    }
    {
        SCOPED_TRACE("a correction under 1 unit leaves the hover where it is");
        RaroviHoverFlightRig r;
        // 20 out, the ring of 15 (the others are nearer the target) pulls
        // it in by 150 / 28; three hovers 8.5 behind push it back by 153 / 28.
        r.hover(kRhftHover, 140, 120, 8, 5);
        for (uint64_t o : {kRhftOther, kRhftThird, kRhftShot}) r.hover(o, 131.5f, 120, 8, 5);
        const RaroviHoverVec d = rarovi_hover_formation_point(r.ctx, kRhftHover, target);
        // The net push is 3 / 28, about 0.11, so the position must come back exactly unchanged,
        // not as 140.11.
        EXPECT_EQ(d, rhft_h::vec(r.moby(kRhftHover).position));
    }
    {
        SCOPED_TRACE("the farther of two hovers keeps to 15 and is pushed off the nearer");
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 140, 120, 12, 5);
        // About 14.1 from the target against 20, and 6.3 from the tested hover, so it both takes
        // the closest place and pushes. The expected point is about (133.1, 119.3, 10.2).
        r.hover(kRhftOther, 134, 122, 12, 5);
        const RaroviHoverVec d = rarovi_hover_formation_point(r.ctx, kRhftHover, target);
        const RaroviHoverVec want = rhft_formation_model({140, 120, 12, 0}, target, {{134, 122, 12, 0}}, false);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(d[k], want[k], 1e-4f);
    }
    {
        SCOPED_TRACE("a tie in distance to the target: both stay closest");
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 140, 120, 12, 5);
        // Also 20 from the target, so another hover must be strictly nearer to send this one to
        // the ring of 15.
        r.hover(kRhftOther, 120, 140, 12, 5);  // 28 apart: no push
        const RaroviHoverVec d = rarovi_hover_formation_point(r.ctx, kRhftHover, target);
        const RaroviHoverVec want = rhft_formation_model({140, 120, 12, 0}, target, {}, true);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(d[k], want[k], 1e-4f);
    }
    {
        SCOPED_TRACE("hidden, gone and removed hovers do not count");
        RaroviHoverFlightRig r;
        r.hover(kRhftHover, 140, 120, 12, 5);
        // Both rows are nearer the target and within 10 of the tested hover, so counting either
        // one would change the ring and add a push. The expected point is that of a lone hover.
        r.hover(kRhftOther, 134, 122, 12, 1);
        r.hover(kRhftThird, 135, 119, 12, 64);
        const RaroviHoverVec d = rarovi_hover_formation_point(r.ctx, kRhftHover, target);
        const RaroviHoverVec want = rhft_formation_model({140, 120, 12, 0}, target, {}, true);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(d[k], want[k], 1e-4f);
    }
}

}  // namespace
}  // namespace qz::game
