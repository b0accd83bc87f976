// The hoverboard's crash and landing checks: the wall ahead (its slope and
// approach limits, on the ground and in the air), the stop against a
// collision, the water and hazardous ground of levels 5 and 16, leaving the
// level-5 track (also with a race record without points), and the landing
// from a jump.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The least positive b for which the console angle of (a, b), less
// `offset`, is above `target` (the angle grows with b); with `as_length`
// b goes in as the length of (b, 0), as a normal's horizontal part does.
Ps2Float crash_first_b_above(Ps2Float a, Ps2Float offset, Ps2Float target, bool as_length = false) {
    // Positive floats sort in the same order as their bit patterns, so the search halves an
    // integer range and ends on two neighbouring floats. The crossing has to lie between 0.0001
    // and 1000; if no b in that range were above the target, the result would be 1000 itself.
    uint32_t lo = f(0.0001f).bits, hi = f(1000.0f).bits;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const Ps2Float b = Ps2Float::from_bits(mid);
        // The angle goes through the console's arc tangent and subtraction, so their rounding is
        // part of the boundary found. An angle equal to the target moves `lo` on, which makes the
        // result strictly above it. The float one bit lower is then the last at or below the
        // limit, and callers take it with `bits - 1`.
        if ((ps2_atan2(a, as_length ? formats::vec2_length(b, f(0.0f)) : b) - offset) <= target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return Ps2Float::from_bits(lo);
}

// Both limits are tried on neighbouring floats, one exactly on the limit and one a single bit past
// it, so swapping an inclusive comparison for a strict one in the verdict makes the test fail.
TEST(BoardWallVerdict, SlopeAndApproachLimits) {
    const Ps2Vec along_x{f(0.5f), f(0.0f), f(0.0f), f(0.0f)};
    // A normal facing back along -x, tilted from the vertical by its slope.
    const auto normal_at = [](Ps2Float z, Ps2Float horizontal) {
        // The horizontal part is negated so that a positive amount faces a rider coming along +x.
        // With z 1 and a horizontal part of about 2.747, the tangent of 70 degrees, the surface
        // leans 70 degrees; with z 0 it is upright.
        return Ps2Vec{formats::ps2_neg(horizontal), f(0.0f), z, f(0.0f)};
    };
    // Up to 70 degrees from the vertical (as the console's arc tangent finds
    // it, the limit itself included) the surface is not a wall.
    const Ps2Float slope70 = f(1.2217305f);
    const Ps2Float steep = crash_first_b_above(f(1.0f), f(0.0f), slope70, true);
    const Ps2Float at70 = Ps2Float::from_bits(steep.bits - 1);
    // The inclusive limit can be tested only if some float gives exactly 70 degrees. Without this
    // stop, the next check could pass on a slope slightly below the limit and say nothing about
    // the limit itself.
    ASSERT_EQ(ps2_atan2(f(1.0f), formats::vec2_length(at70, f(0.0f))), slope70) << "no normal gives the limit";
    EXPECT_FALSE(board_wall_verdict(normal_at(f(1.0f), at70), along_x).wall);
    const BoardWallVerdict steeper = board_wall_verdict(normal_at(f(1.0f), steep), along_x);
    EXPECT_TRUE(steeper.wall);
    EXPECT_TRUE(steeper.hit);
    // An upright wall: the heading into it is 0 (to the console's last bits),
    // and it ends the ride when met within 45 degrees of it.
    const BoardWallVerdict upright = board_wall_verdict(normal_at(f(0.0f), f(1.0f)), along_x);
    // The heading of this verdict is the offset for the 45-degree search and the reference for the
    // cases below, so the test stops if no wall was found.
    ASSERT_TRUE(upright.wall);
    EXPECT_NEAR(upright.heading.to_host(), 0.0f, 1e-6f);
    const Ps2Float limit = f(0.7853981f);
    // What is limited is the velocity's direction less the wall's heading. The heading may differ
    // from 0 in its last bits, so the search subtracts it too; searching for a bare 45 degrees
    // could land one float off.
    const Ps2Float past = crash_first_b_above(f(1.0f), upright.heading, limit);
    const Ps2Float at45 = Ps2Float::from_bits(past.bits - 1);
    ASSERT_EQ(ps2_atan2(f(1.0f), at45) - upright.heading, limit);
    struct Case {
        const char* what;
        Ps2Vec velocity;
        bool hit;
    };
    // The velocity (1, b) points atan(b) off the x axis, so b near 1 is the 45-degree boundary and
    // -1.1 is about 47.7 degrees to the other side. The last case moves along -x, a half turn away
    // from the heading.
    const Case cases[] = {
        {"head on", along_x, true},
        {"exactly 45 degrees", {f(1.0f), at45, f(0.0f), f(0.0f)}, true},
        {"just past 45 degrees", {f(1.0f), past, f(0.0f), f(0.0f)}, false},
        {"well past 45 degrees the other way", {f(1.0f), f(-1.1f), f(0.0f), f(0.0f)}, false},
        {"riding away", {f(-0.5f), f(0.0f), f(0.0f), f(0.0f)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BoardWallVerdict v = board_wall_verdict(normal_at(f(0.0f), f(1.0f)), c.velocity);
        EXPECT_TRUE(v.wall);
        EXPECT_EQ(v.hit, c.hit);
        // The heading comes from the normal alone, so it has to be bit for bit the same whichever
        // way the board moves.
        EXPECT_EQ(v.heading, upright.heading);
    }
    // The heading into a wall facing +y is -pi/2 (the way the board goes to
    // meet it), wrapped into [-pi, pi].
    const BoardWallVerdict across = board_wall_verdict({f(0.0f), f(2.0f), f(0.0f), f(0.0f)}, {f(0.0f), f(-1.0f), {}, {}});
    // The normal has length 2, so the verdict may not assume a unit vector. Its reverse is (0,
    // -2), whose angle is -pi/2, and the velocity (0, -1) points the same way, which makes it a
    // hit.
    EXPECT_NEAR(across.heading.to_host(), -1.5707964f, 1e-6f);
    EXPECT_TRUE(across.hit);
}

// The hero riding toward the room's wall across lane 1 (x 120, facing -x).
struct CrashRider {
    // The wall is 0.8 ahead of x 119.2. The probe of 0.5 + 0.55 = 1.05 ends at 120.25, so an
    // unchanged rider standing on the ground meets the wall.
    HeroRig rig{Ps2Vec{f(119.2f), f(102.0f), f(10.546875f), f(1.0f)}};
    // This reference is bound to the rig in the same object, so `rig` has to be declared first. A
    // copied CrashRider would still refer to the hero of the original, which is why the tests
    // build a new one for each case.
    HeroRecord& hero = rig.hero;
    CrashRider() {
        hero.level = 3;
        hero.state = 107;
        hero.prev_state = 107;
        hero.state_kind = 22;
        hero.prev_state_kind = 22;
        hero.velocity = {f(0.5f), f(0.0f), f(0.0f), f(0.0f)};
        hero.frame_displacement = hero.velocity;
        // The speed is a field of its own and does not follow the velocity. Tests lower it to keep
        // the look-ahead for walls quiet while the velocity stays as it is.
        hero.along_speed_xy = f(0.5f);
        hero.ground_height = f(10.546875f);
        hero.ground_distance = f(0.0f);
        // This is a copy of the position at construction. Moving the hero later leaves the row
        // behind, so a test that needs both in step has to assign it again.
        hero.rotation_matrix[3] = hero.position;  // the world transform's translation row
    }
};

// Three things are varied separately: the distance to the wall, the speed that switches the
// look-ahead on, and the height that chooses between state 111 below 1.0 and the crash state 109
// from 1.0 on.
TEST(BoardCrashChecks, TheWallAhead) {
    struct Case {
        const char* what;
        float x;
        float speed;
        float height;
        uint32_t state;
    };
    // The probe reaches the velocity (0.5) and 0.55 beyond it.
    const Case cases[] = {
        {"on the ground: into the wall", 119.2f, 0.5f, 0.0f, 111},
        {"just above the ground", 119.2f, 0.5f, 0.99f, 111},
        {"in the air: a crash", 119.2f, 0.5f, 1.0f, 109},
        {"at 0.2 the board does not look ahead", 119.2f, 0.2f, 0.0f, 107},
        {"just above 0.2 it does", 119.2f, 0.20000002f, 0.0f, 111},
        {"the wall just beyond the probe", 118.945f, 0.5f, 0.0f, 107},
        {"the wall just within it", 118.955f, 0.5f, 0.0f, 111},
    };
    // The velocity stays 0.5 in all cases, so the probe is 1.05 long even at speed 0.2. From
    // 118.945 it ends at 119.995, short of the wall at 120; from 118.955 it ends at 120.005 and
    // meets it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRider r;
        r.hero.position.x = f(c.x);
        r.hero.along_speed_xy = f(c.speed);
        r.hero.ground_distance = f(c.height);
        // The step returns true when it has moved the hero out of riding, so in this table the
        // result and a state other than 107 go together.
        EXPECT_EQ(board_step(r.hero, r.rig.args()), c.state != 107);
        EXPECT_EQ(r.hero.state, c.state);
        if (c.state != 107) {
            EXPECT_NEAR(r.hero.board_ride.wall_heading.to_host(), 0.0f, 1e-6f);
        }
    }
    // The probe leaves from 0.75 along his up axis: leaning 0.6 forward it
    // starts 0.45 ahead and reaches a wall 1.5 away; leaning back it does not.
    for (const float lean : {0.6f, -0.6f}) {
        SCOPED_TRACE(lean);
        CrashRider r;
        r.hero.position.x = f(118.6f);
        // Row 2 is the up axis, and (0.6, 0, 0.8) has length 1. From 118.6 the forward lean gives
        // 118.6 + 0.45 + 1.05 = 120.1, past the wall at 120. The backward lean gives 119.2.
        r.hero.rotation_matrix[2] = {f(lean), f(0.0f), f(0.8f), f(0.0f)};
        EXPECT_EQ(board_step(r.hero, r.rig.args()), lean > 0.0f);
        EXPECT_EQ(r.hero.state, lean > 0.0f ? 111u : 107u);
    }
    // High in the air, 0.75 up is above the wall's top (z 17) from 16.5 and
    // just below it from 16.2.
    for (const float z : {16.5f, 16.2f}) {
        SCOPED_TRACE(z);
        CrashRider r;
        r.hero.position.z = f(z);
        r.hero.rotation_matrix[3] = r.hero.position;
        // The distance to the ground has to follow the new height. It is 5.95 or 5.65, both above
        // 1.0, so meeting the wall is a crash and not state 111.
        r.hero.ground_distance = f(z - 10.546875f);
        // The dividing height is 17 - 0.75 = 16.25. From 16.5 the probe leaves at 17.25 and passes
        // over the wall; from 16.2 it leaves at 16.95 and hits it.
        EXPECT_EQ(board_step(r.hero, r.rig.args()), z < 16.25f);
        EXPECT_EQ(r.hero.state, z < 16.25f ? 109u : 107u);
    }
}

TEST(BoardCrashChecks, StoppedWaterAndHazardousGround) {
    struct Case {
        const char* what;
        uint32_t level;
        float z;
        uint8_t collided;
        float moved;  // this tick's displacement along x (the velocity is 0.5)
        uint16_t hazard;
        float height;
        uint32_t state;
        float water;
    };
    // The push limit is a quarter of the velocity, 0.5 / 4 = 0.125, and moving exactly that far
    // still rides on. The water test has no lower bound, as the row at -3 shows. Hazardous ground
    // counts on level 16 below a height of 0.1 and does nothing on level 5.
    const Case cases[] = {
        {"pushed and held back below a quarter", 3, 20.0f, 1, 0.1249f, 0, 0.0f, 109, 0.0f},
        {"pushed but moving on at a quarter", 3, 20.0f, 1, 0.125f, 0, 0.0f, 107, 0.0f},
        {"held back without a push", 3, 20.0f, 0, 0.0f, 0, 0.0f, 107, 0.0f},
        {"level 5 at 61.4 rides on", 5, 61.4f, 0, 0.5f, 0, 0.0f, 107, 0.0f},
        {"level 5 at 61.399998 falls in", 5, 61.399998f, 0, 0.5f, 0, 0.0f, 110, 61.4f},
        {"level 5 below the ground plane", 5, -3.0f, 0, 0.5f, 0, 0.0f, 110, 61.4f},
        {"level 16 at 76 rides on", 16, 76.0f, 0, 0.5f, 0, 0.0f, 107, 0.0f},
        {"level 16 just below 76 falls in", 16, 75.99999f, 0, 0.5f, 0, 0.0f, 110, 76.0f},
        {"level 16 on hazardous ground", 16, 80.0f, 0, 0.5f, 1, 0.09f, 109, 0.0f},
        {"level 16 above hazardous ground", 16, 80.0f, 0, 0.5f, 1, 0.1f, 107, 0.0f},
        {"hazardous ground elsewhere", 5, 80.0f, 0, 0.5f, 1, 0.0f, 107, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRider r;
        // The rider still stands 0.8 from the wall. A speed of 0.1 is below the 0.2 needed to look
        // ahead, so state 111 cannot hide the check under test.
        r.hero.along_speed_xy = f(0.1f);
        r.hero.level = c.level;
        r.hero.position.z = f(c.z);
        r.hero.collided = c.collided;
        r.hero.frame_displacement = {f(c.moved), f(0.0f), f(0.0f), f(0.0f)};
        r.hero.special_ground = c.hazard;
        r.hero.ground_distance = f(c.height);
        EXPECT_EQ(board_step(r.hero, r.rig.args()), c.state != 107);
        EXPECT_EQ(r.hero.state, c.state);
        // The surface height is recorded on falling in, 61.4 or 76. In the other rows the field
        // has to stay 0, also when the ride ends in a crash.
        EXPECT_EQ(r.hero.board_water_level, f(c.water));
    }
}

// An owner that is not negative makes the record usable, and scoring is on because the trick test
// expects the jump score to be cleared. An empty list gives a race record without points.
RaceInfo crash_track(std::vector<Ps2Vec> points) {
    RaceInfo race;
    race.track_points = std::move(points);
    race.race_owner = 1;
    race.scoring = 1;
    return race;
}

TEST(BoardCrashChecks, LeavingTheLevelFiveTrack) {
    // The hero at (100, 100, 70); the nearest point is the second.
    const std::vector<Ps2Vec> points = {{f(90.0f), f(100.0f), f(70.6f), {}},
                                        {f(104.01f), f(100.0f), f(70.51f), {}},
                                        {f(120.0f), f(100.0f), f(70.3f), {}}};  // not the point before
    struct Case {
        const char* what;
        uint32_t level;
        float hero_z;
        int16_t contact;
        uint8_t on_course;
        bool with_points;
        uint32_t state;
        int16_t nearest;
    };
    // The second point is 4.01 away along x and the first 10. At z 70 the hero is 0.51 and 0.6
    // below them, so he has left the track; at 70.01 the lower one is just 0.5 above him.
    // Comparing with the third point, 0.3 above, would wrongly let the first row ride on. Level 16
    // uses z 80 to stay above its water at 76.
    const Case cases[] = {
        {"far and more than 0.5 below both points", 5, 70.0f, 0, 1, true, 109, 1},
        {"only 0.5 below the lower point", 5, 70.01f, 0, 1, true, 107, 1},
        {"on level 16 the race step decides", 16, 80.0f, 0, 1, true, 107, 1},
        {"in the air", 5, 70.0f, 3, 1, true, 107, -1},
        {"not following the track", 5, 70.0f, 0, 0, true, 107, -1},
        {"a race record without points", 5, 70.0f, 0, 1, false, 107, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRider r;
        r.hero.along_speed_xy = f(0.0f);
        r.hero.level = c.level;
        r.hero.position = {f(100.0f), f(100.0f), f(c.hero_z), f(1.0f)};
        r.hero.contact_frames = c.contact;
        r.hero.board_on_course = c.on_course;
        // The value -1 tells a lookup that was skipped from one that ran: without points the
        // lookup leaves 0, while in the air or off the course the -1 stays.
        r.hero.board_nearest_index = -1;
        r.rig.tick.race = crash_track(c.with_points ? points : std::vector<Ps2Vec>{});
        EXPECT_EQ(board_step(r.hero, r.rig.args()), c.state != 107);
        EXPECT_EQ(r.hero.state, c.state);
        EXPECT_EQ(r.hero.board_nearest_index, c.nearest);
    }
    // Without a race record nothing is looked up.
    CrashRider r;
    r.hero.along_speed_xy = f(0.0f);
    r.hero.level = 5;
    r.hero.position = {f(100.0f), f(100.0f), f(70.0f), f(1.0f)};
    r.hero.board_on_course = 1;
    r.hero.board_nearest_index = -1;
    // The hero stands exactly where the first case crashed, so the missing race record alone keeps
    // him riding.
    EXPECT_FALSE(board_step(r.hero, r.rig.args()));
    EXPECT_EQ(r.hero.board_nearest_index, -1);
}

TEST(BoardCrashChecks, LandingFromAJump) {
    struct Case {
        const char* what;
        uint32_t state;
        float roll;
        float yaw;
        uint8_t sequence;
        float frame;
        bool returned;
        uint32_t after;
        uint8_t sequence_after;
    };
    // The roll and yaw rows are pairs of floats around pi/3 and 80 degrees, with the limit itself
    // still a clean landing. A crash switches to sequence 97. A clean landing goes to 85, except
    // that sequence 127 is left running.
    const Case cases[] = {
        {"clean from the ramp jump, the riding animation kept", 108, 0.0f, 0.0f, 127, 20.0f, true, 107, 127},
        {"clean after a small jump", 107, 0.0f, 0.0f, 82, 20.0f, false, 107, 85},
        {"the riding animation already runs", 107, 0.0f, 0.0f, 85, 20.0f, false, 107, 85},
        {"60 degrees of roll exactly", 108, 1.0471976f, 0.0f, 85, 20.0f, true, 107, 85},
        {"past 60 degrees of roll", 108, 1.0471977f, 0.0f, 85, 20.0f, true, 109, 97},
        {"80 degrees off the heading", 108, 0.0f, 1.3962634f, 85, 20.0f, true, 107, 85},
        {"past 80 degrees off the heading", 108, 0.0f, 1.3962635f, 85, 20.0f, true, 109, 97},
        {"a grab before its end frame", 108, 0.0f, 0.0f, 107, 27.9f, true, 109, 97},
        {"a grab at its end frame", 108, 0.0f, 0.0f, 107, 28.0f, true, 107, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRider r;
        HeroRecord& h = r.hero;
        h.along_speed_xy = f(0.0f);
        h.state = c.state;
        h.board_jump_frames = 30;
        // Trick 2 is the grab whose animation is sequence 107 and whose end frame is 28, which the
        // last two rows rely on.
        h.board_trick = 2;
        h.velocity.z = f(-0.1f);
        // The board heading is set to 0 below, so the yaw is itself the angle between the hero and
        // his heading.
        h.rotation = {f(c.roll), f(0.0f), f(c.yaw), f(0.0f)};
        h.board_heading = f(0.0f);
        r.rig.anim.state.target_seq = c.sequence;
        // Frame 20 is a marker. A restart would move it to 14, so finding 20 afterwards shows that
        // the animation was left alone.
        r.rig.anim.state.to_frame = 20;
        r.rig.anim.state.time = f(c.frame);
        // A landing from state 108 returns true because the state changes to 107 or 109. A clean
        // landing that was already in 107 changes no state and returns false, even when it
        // restarts the animation.
        EXPECT_EQ(board_step(h, r.rig.args()), c.returned);
        EXPECT_EQ(h.state, c.after);
        EXPECT_EQ(r.rig.anim.state.target_seq, c.sequence_after);
        // The riding animation restarts over 7 frames.
        if (c.after == 107 && c.sequence != c.sequence_after) {
            EXPECT_EQ(r.rig.anim.state.rate, ps2::kOne / f(7.0f));
        }
        if (c.after == 107 && c.sequence == c.sequence_after) {
            EXPECT_EQ(r.rig.anim.state.to_frame, 20);  // not restarted
        }
    }
}

TEST(BoardCrashChecks, EachGrabsEndFrame) {
    const float ends[] = {25.0f, 25.0f, 28.0f, 28.0f};
    for (uint8_t grab = 0; grab < 4; ++grab) {
        for (const bool finished : {false, true}) {
            SCOPED_TRACE(testing::Message() << int{grab} << (finished ? " finished" : " unfinished"));
            CrashRider r;
            HeroRecord& h = r.hero;
            h.along_speed_xy = f(0.0f);
            h.state = 108;
            h.board_jump_frames = 30;
            // The values 4 to 7 give 0 to 3 once the higher bits are dropped. A lookup with the
            // whole number would run past the four end frames.
            h.board_trick = static_cast<uint8_t>(grab + 4);  // only the low two bits choose
            h.velocity.z = f(-0.1f);
            r.rig.anim.state.target_seq = static_cast<uint8_t>(105 + grab);
            // The unfinished run stops 0.01 before the end frame, for example at 27.99 of 28, and
            // the finished one is exactly on it, so the end frame itself has to count as finished.
            r.rig.anim.state.time = f(finished ? ends[grab] : ends[grab] - 0.01f);
            EXPECT_TRUE(board_step(h, r.rig.args()));
            EXPECT_EQ(h.state, finished ? 107u : 109u);
        }
    }
}

TEST(BoardCrashChecks, ALandingIsJudgedOnlyOnTheWayDownAndOnTheGround) {
    struct Case {
        const char* what;
        uint16_t jump;
        int16_t contact;
        uint8_t collided;
        float contact_z;
        float vz;
        bool judged;
    };
    // The ground is at 10.546875. A contact point at 10.59 is about 0.043 above it and counts as
    // ground, while 10.6 is about 0.053 above and does not. A vertical speed of 0 is not falling.
    const Case cases[] = {
        {"on the ground, falling", 30, 0, 0, 0.0f, -0.1f, true},
        {"not jumping", 0, 0, 0, 0.0f, -0.1f, false},
        {"still in the air", 30, 2, 0, 0.0f, -0.1f, false},
        {"in the air, pushed onto the ground", 30, 2, 1, 10.59f, -0.1f, true},
        {"in the air, pushed above the ground", 30, 2, 1, 10.6f, -0.1f, false},
        {"rising", 30, 0, 0, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRider r;
        HeroRecord& h = r.hero;
        h.along_speed_xy = f(0.0f);
        h.state = 108;
        h.board_jump_frames = c.jump;
        h.contact_frames = c.contact;
        h.collided = c.collided;
        // The pushed row that must stay in 108 has no displacement. The horizontal velocity is 0
        // as well, so a quarter of it is 0 and the stop against a collision does not end the ride
        // first.
        h.frame_displacement = {};
        h.collision_point.z = f(c.contact_z);
        h.velocity = {f(0.0f), f(0.0f), f(c.vz), f(0.0f)};
        // A roll of 2.0 is beyond the limit of pi/3, so state 109 shows that the landing was
        // judged, and an unchanged 108 that it was not.
        h.rotation = {f(2.0f), f(0.0f), f(0.0f), f(0.0f)};  // rolled over: a judged landing crashes
        EXPECT_EQ(board_step(h, r.rig.args()), c.judged);
        EXPECT_EQ(h.state, c.judged ? 109u : 108u);
    }
}

TEST(BoardCrashChecks, TheFullTrickAwardOnLevelFive) {
    struct Case {
        const char* what;
        uint32_t level;
        int32_t grabs;
        int32_t spins;
        uint8_t scoring;
        uint8_t block;
        bool award;
        int32_t score_after;
    };
    const Case cases[] = {
        {"four grabs and four spins", 5, 4, 4, 1, 0, true, 0},
        {"three spins", 5, 4, 3, 1, 0, false, 0},
        {"three grabs", 5, 3, 4, 1, 0, false, 0},
        {"the award blocked", 5, 4, 4, 1, 1, false, 0},
        {"on level 16", 16, 4, 4, 1, 0, false, 0},
        {"scoring off: the points stay", 5, 4, 4, 0, 0, false, 700},
    };
    // With scoring on, the landing clears the 700 points whether or not the award is given. With
    // scoring off, the points stay and there is no award either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRider r;
        HeroRecord& h = r.hero;
        h.along_speed_xy = f(0.0f);
        h.level = c.level;
        // Height 90 is above the water of both levels, 61.4 and 76, so the level can change
        // without the hero falling in.
        h.position.z = f(90.0f);
        h.board_jump_frames = 30;
        h.velocity.z = f(-0.1f);
        h.board_tricks_count = c.grabs;
        h.board_max_spins = c.spins;
        h.board_jump_score = 700;
        RaceInfo race = crash_track({});
        race.scoring = c.scoring;
        race.award_block = c.block;
        r.rig.tick.race = race;
        board_step(h, r.rig.args());
        EXPECT_EQ(h.state, 107u);
        EXPECT_EQ(h.board_jump_score, c.score_after);
        // The award is looked for as the last command, with kind 5 and value 7. The emptiness test
        // has to come first, because `back()` on an empty vector is undefined.
        const bool awarded = !h.board_commands.empty() && h.board_commands.back().kind == 5 &&
                             h.board_commands.back().value == 7;
        EXPECT_EQ(awarded, c.award);
    }
}

TEST(BoardCrashChecks, AFallOntoTheGroundRestartsTheRidingAnimation) {
    struct Case {
        const char* what;
        int16_t contact;
        uint16_t in_air;
        uint8_t sequence;
        uint8_t frame;
        uint8_t charges;
        uint8_t want;
    };
    // The value 255 in `want` means that no restart is expected. Frame 12 still restarts and 13
    // does not, and weapon charges choose sequence 127 in place of 85.
    const Case cases[] = {
        {"the jump's early frames", 0, 1, 85, 12, 0, 85},
        {"armed", 0, 1, 85, 5, 2, 127},
        {"past frame 12", 0, 1, 85, 13, 0, 255},
        {"still in the air", 1, 1, 85, 5, 0, 255},
        {"the board was never up", 0, 0, 85, 5, 0, 255},
        {"another sequence", 0, 1, 82, 5, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRider r;
        HeroRecord& h = r.hero;
        h.along_speed_xy = f(0.0f);
        h.contact_frames = c.contact;
        h.board_in_air = c.in_air;
        h.board_weapon_charges = c.charges;
        r.rig.anim.state.target_seq = c.sequence;
        r.rig.anim.state.to_frame = c.frame;
        // Restarting the animation is not a change of state, so the step returns false in all rows
        // and the restart shows only in the animation fields.
        EXPECT_FALSE(board_step(h, r.rig.args()));
        // A restart starts at frame 14.
        EXPECT_EQ(r.rig.anim.state.target_seq, c.want == 255 ? c.sequence : c.want);
        // The first row keeps sequence 85, so the frame moving from 12 to 14 is what tells a
        // restart from no change.
        EXPECT_EQ(r.rig.anim.state.to_frame, c.want == 255 ? c.frame : 14);
        if (c.want != 255) {
            EXPECT_EQ(r.rig.anim.state.rate, ps2::kOne / f(7.0f));
        }
    }
}

}  // namespace
}  // namespace qz::game::test
