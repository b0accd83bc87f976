/*
 * Drives the hero's movement routines over a small test world with a floor, a wall, a step and a
 * pit, first one at a time and then together. Each rig builds its own world and hero, so no state
 * passes between cases. The table tests set hero fields by hand, call one routine and compare what
 * it left behind; the ground spring is followed by a double-precision model. The closing walk runs
 * the look-aheads, then gravity, then the move, and digests the hero after every tick.
 */
#include "qz-game2/src/hero/physics/movement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game2/tests/support/kep2_hero_world.hpp"

namespace qz::game2 {
namespace {

using test::kHeroFloorZ;

// A hero over the test world with a pad at rest and the camera looking
// along +x.
struct Kep2MoveRig {
    // Members are initialised in the order they are declared, so world and pad have to stand
    // before in, which is built from them.
    game::CollisionWorld world = test::kep2_hero_world();
    game::PadState pad{};
    Kep2StepInput in{world, pad, 0.0f, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1};
    Kep2Hero hero;
    explicit Kep2MoveRig(const Kep2Vec3& at, float yaw = 0.0f) : hero(kep2_hero_new(at, yaw)) {}
};

TEST(Kep2HeroMovement, GroundProbeTable) {
    struct Case {
        const char* what;
        Kep2Vec3 at;
        int32_t group;
        int16_t airborne_before;
        bool grounded;
        float height_above;
        int32_t material;
        float ground_height;
    };
    // A probe that finds no floor leaves height 32, material -1 and ground height 0, with the
    // normal still straight up. Over the pit a floor is found, 8 below, so its material and height
    // are reported although the hero counts as airborne.
    const Case cases[] = {
        {"standing on the floor", {60, 50, kHeroFloorZ}, 0, 0, true, 0.0f, 1, kHeroFloorZ},
        {"just under the floor", {60, 50, kHeroFloorZ - 0.01f}, 0, 0, true, -0.01f, 1, kHeroFloorZ},
        {"within 0.02 above", {60, 50, kHeroFloorZ + 0.015f}, 0, 3, true, 0.015f, 1, kHeroFloorZ},
        {"a little higher", {60, 50, kHeroFloorZ + 0.03f}, 0, 0, false, 0.03f, 1, kHeroFloorZ},
        {"over the pit", {130, 50, kHeroFloorZ}, 0, 0, false, 8.0f, 3, test::kHeroPitZ},
        {"on the step", {42, 42, test::kHeroStepZ}, 0, 0, true, 0.0f, 1, test::kHeroStepZ},
        // 2.2 above does not reach a floor 2.5 below the hero; falling, 2.9 does.
        {"sunk 2.5, standing", {60, 50, kHeroFloorZ - 2.5f}, 0, 0, false, 32.0f, -1, 0.0f},
        {"sunk 2.5, falling", {60, 50, kHeroFloorZ - 2.5f}, 2, 1, true, -2.5f, 1, kHeroFloorZ},
        {"beyond the level", {300, 50, kHeroFloorZ}, 0, 0, false, 32.0f, -1, 0.0f},
    };
    for (const Case& c : cases) {
        Kep2MoveRig rig(c.at);
        Kep2Hero& h = rig.hero;
        h.group = c.group;
        h.airborne_ticks = c.airborne_before;
        // Starting from 5 tells counting on, which gives 6, apart from starting again at 0.
        h.ground_ticks = 5;
        kep2_hero_ground_probe(h, rig.in);
        EXPECT_EQ(h.airborne_ticks == 0, c.grounded) << c.what;
        EXPECT_EQ(h.airborne_probe_ticks == 0, c.grounded) << c.what;
        EXPECT_NEAR(h.height_above_ground, c.height_above, 1e-4) << c.what;
        EXPECT_EQ(h.ground_material, c.material) << c.what;
        EXPECT_NEAR(h.ground_height, c.ground_height, 1e-4) << c.what;
        EXPECT_EQ(h.ground_normal, (Kep2Vec3{0, 0, 1})) << c.what;
        EXPECT_EQ(h.slope_angle, 0.0f) << c.what;
        // On the ground, or leaving it, the ground ticks count on; after an
        // airborne tick they start again.
        const uint32_t ticks = c.grounded || c.airborne_before == 0 ? 6u : 0u;
        EXPECT_EQ(h.ground_ticks, ticks) << c.what;
        if (c.grounded) {
            EXPECT_EQ(h.last_ground_point, h.ground_point) << c.what;
        }
        if (!c.grounded) {
            EXPECT_EQ(h.airborne_ticks, c.airborne_before + 1) << c.what;
        }
    }
    // The airborne counters stop at 32767.
    Kep2MoveRig high({300, 50, kHeroFloorZ});
    // 32767 is the largest int16_t. One counter starts there and must stay, the other starts one
    // below and must still arrive.
    high.hero.airborne_ticks = 32767;
    high.hero.airborne_probe_ticks = 32766;
    kep2_hero_ground_probe(high.hero, high.in);
    EXPECT_EQ(high.hero.airborne_ticks, 32767);
    EXPECT_EQ(high.hero.airborne_probe_ticks, 32767);
}

TEST(Kep2HeroMovement, GroundSnapCases) {
    struct Case {
        const char* what;
        float depth, vz;
        bool contact_near;
        int16_t airborne;
        float z_after;  // relative to the floor
    };
    // In the second case undoing the 0.1 fall leaves him 0.4 below the floor, and the spring's
    // first step then adds 0.05 * 0.4 = 0.02, so he ends 0.38 below. The rising case has no fall
    // to undo: only the spring acts, with 0.05 * 0.3 = 0.015. With the contact beside him, undoing
    // 0.015 from a depth of 0.01 would put him 0.005 too high, so he stops at the floor.
    const Case cases[] = {
        {"a fall's last step lands", 0.015f, -0.015f, false, 0, 0.0f},
        {"deeper than the step: the step is undone", 0.5f, -0.1f, false, 0, -0.4f + 0.02f},
        // A contact beside him: the step undone instead, never above the floor.
        {"contact beside", 0.01f, -0.015f, true, 0, 0.0f},
        {"contact beside, rising", 0.3f, 0.02f, true, 0, -0.3f + 0.015f},
        {"airborne: nothing", 0.2f, -0.1f, false, 1, -0.2f},
        {"above the floor: nothing", -0.2f, -0.1f, false, 0, 0.2f},
    };
    for (const Case& c : cases) {
        Kep2MoveRig rig({60, 50, kHeroFloorZ - c.depth});
        Kep2Hero& h = rig.hero;
        h.ground_height = kHeroFloorZ;
        h.velocity = {0, 0, c.vz};
        h.airborne_ticks = c.airborne;
        // A rate left over where the snap does not run.
        h.ground_snap_rate = c.airborne != 0 || c.depth < 0 ? 0.5f : 0.0f;
        if (c.contact_near) {
            h.contact = 1;
            h.contact_point = {60.1f, 50, 0};
        }
        kep2_hero_ground_snap(h);
        EXPECT_NEAR(h.position[2] - kHeroFloorZ, c.z_after, 1e-5) << c.what;
        // The snap may lift him to the floor but not beyond it; the max allows for the case that
        // starts 0.2 above and stays there.
        EXPECT_LE(h.position[2], std::max(kHeroFloorZ, kHeroFloorZ - c.depth)) << c.what;
        if (c.airborne != 0 || c.depth < 0) {
            EXPECT_EQ(h.ground_snap_rate, 0.0f) << c.what;
        }
    }
}

TEST(Kep2HeroMovement, GroundSnapSpringFollowsTheDampedModel) {
    Kep2MoveRig rig({60, 50, kHeroFloorZ - 3.0f});
    Kep2Hero& h = rig.hero;
    h.ground_height = kHeroFloorZ;
    h.contact = 1;
    h.contact_point = h.position;
    double z = kHeroFloorZ - 3.0, rate = 0.0;
    for (int tick = 0; tick < 200; ++tick) {
        kep2_hero_ground_snap(h);
        const double diff = kHeroFloorZ - z;
        // From 3 below, the first pull of 0.05 * 3 = 0.15 is cut to the top rate 0.083333336, so
        // the climb starts at constant speed. Near the floor the second clamp takes over, and once
        // the difference is 0 it also brings the rate to 0, as the last check expects.
        rate = std::clamp(rate - 0.17 * rate + 0.05 * diff, -0.083333336, 0.083333336);
        rate = std::clamp(rate, -std::fabs(diff), std::fabs(diff));
        z += rate;
        if (std::fabs(kHeroFloorZ - z) < 0.00083333335) z = kHeroFloorZ;
        ASSERT_NEAR(h.position[2], z, 5e-4) << tick;
        ASSERT_NEAR(h.ground_snap_rate, rate, 1e-4) << tick;
        h.contact_point = h.position;
    }
    EXPECT_EQ(h.position[2], kHeroFloorZ);
    EXPECT_EQ(h.ground_snap_rate, 0.0f);
}

TEST(Kep2HeroMovement, LedgeStopTable) {
    struct Case {
        const char* what;
        float x;
        float stick;
        int32_t group;
        uint32_t state;
        int16_t airborne;
        bool stops;
    };
    // The reach multiplies the velocity: 3.7 * 0.1 looks 0.37 ahead, to 123.87 from 123.5 and to
    // 124.17 from 123.8, and the edge lies between these. State 31 uses 2 instead, so from 123.7
    // it looks only to 123.9. A stick of 0.5 still stops him and 0.6 lets him go, except in group
    // 6.
    const Case cases[] = {
        {"floor ahead", 123.5f, 0.0f, 0, 0, 0, false},
        {"the edge ahead", 123.8f, 0.0f, 0, 0, 0, true},
        {"half stick", 123.8f, 0.5f, 0, 0, 0, true},
        {"stick pushed: walks off", 123.8f, 0.6f, 0, 0, 0, false},
        {"group 6 whatever the stick", 123.8f, 1.0f, 6, 0, 0, true},
        {"airborne", 123.8f, 0.0f, 0, 0, 1, false},
        // Reach 2 in state 31: 0.2 ahead is still floor.
        {"state 31 looks nearer", 123.7f, 0.0f, 0, 31, 0, false},
        {"the wall's foot is too steep", 60.0f, 0.0f, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Kep2MoveRig rig({c.x, 50, kHeroFloorZ});
        Kep2Hero& h = rig.hero;
        h.velocity = {0.1f, 0.0f, -0.015f};
        h.stick_magnitude = c.stick;
        h.group = c.group;
        h.state = c.state;
        h.airborne_ticks = c.airborne;
        kep2_hero_ledge_stop(h, rig.in, 3.7f);
        EXPECT_EQ(h.velocity[0] == 0.0f, c.stops) << c.what;
        EXPECT_EQ(h.velocity[2], -0.015f) << c.what << ": only the horizontal velocity";
    }
    // Along y toward the floor's far edge.
    for (const float y : {83.5f, 83.8f}) {
        Kep2MoveRig side({60, y, kHeroFloorZ});
        side.hero.velocity = {0.0f, 0.1f, 0.0f};
        kep2_hero_ledge_stop(side.hero, side.in, 3.7f);
        EXPECT_EQ(side.hero.velocity[1] == 0.0f, y > 83.6f) << y;
    }
    // Standing still: nothing is probed.
    Kep2MoveRig still({123.8f, 50, kHeroFloorZ});
    // With only a downward velocity there is no horizontal direction to look along, so even this
    // close to the edge nothing may change.
    still.hero.velocity = {0, 0, -0.015f};
    kep2_hero_ledge_stop(still.hero, still.in, 3.7f);
    EXPECT_EQ(still.hero.velocity, (Kep2Vec3{0, 0, -0.015f}));
}

TEST(Kep2HeroMovement, WallSlideTable) {
    struct Case {
        const char* what;
        float y;
        Kep2Vec3 v;
        float horizontal_speed;
        bool use_facing;
        float yaw;
        Kep2Vec3 after;
    };
    constexpr float kHalfPi = 1.5707964f;
    // Only the part of the velocity that points into the wall is taken away: (0.05, 0.05) becomes
    // (0.05, 0), while motion along the wall or away from it is kept. The wall stands at y = 60,
    // so the cases at 59.45 and 59.55 put the reach between 0.45 and 0.55. At a speed of 0.005 the
    // probe follows the facing, here +x along the wall, even with use_facing false.
    const Case cases[] = {
        {"clear of the wall", 59.0f, {0.05f, 0.05f, 0}, 0.07f, false, 0, {0.05f, 0.05f, 0}},
        {"into the wall: slides along", 59.7f, {0.05f, 0.05f, 0}, 0.07f, false, 0, {0.05f, 0, 0}},
        {"away from the wall", 59.7f, {0.05f, -0.05f, 0}, 0.07f, false, 0, {0.05f, -0.05f, 0}},
        {"too slow", 59.7f, {0.001f, 0.001f, 0}, 0.0015f, false, 0, {0.001f, 0.001f, 0}},
        // Facing the wall, the probe goes along the facing.
        {"facing the wall", 59.7f, {0.05f, 0.0f, 0}, 0.05f, true, kHalfPi, {0.05f, 0.0f, 0}},
        {"facing the wall, drifting in", 59.7f, {0.05f, 0.002f, 0}, 0.05f, true, kHalfPi, {0.05f, 0.0f, 0}},
        {"the wall just past the reach", 59.45f, {0.0f, 0.05f, 0}, 0.05f, false, 0, {0.0f, 0.05f, 0}},
        {"the wall just within the reach", 59.55f, {0.0f, 0.05f, 0}, 0.05f, false, 0, {0.0f, 0.0f, 0}},
        {"slow: the facing", 59.7f, {-0.002f, 0.005f, 0}, 0.005f, false, 0, {-0.002f, 0.005f, 0}},
    };
    // Facing 45 degrees past the wall's end, the look-ahead misses it.
    Kep2MoveRig end({123.8f, 59.7f, kHeroFloorZ}, 0.78539819f);
    // The velocity points straight at the wall and would be stopped if it led the probe. It
    // survives because use_facing sends the probe along the yaw instead.
    end.hero.velocity = {0.0f, 0.05f, 0};
    end.hero.horizontal_speed = 0.05f;
    kep2_hero_wall_slide(end.hero, end.in, true);
    EXPECT_EQ(end.hero.velocity[1], 0.05f);
    // Groups 17 and 18 look 0.7 ahead from the hero's own height.
    for (const int32_t group : {0, 17}) {
        // The wall is 0.6 away from y = 59.4: beyond the ordinary reach, but within the 0.7 of
        // group 17.
        Kep2MoveRig rig({61, 59.4f, kHeroFloorZ + 0.2f});
        rig.hero.group = group;
        rig.hero.velocity = {0, 0.05f, 0};
        rig.hero.horizontal_speed = 0.05f;
        kep2_hero_wall_slide(rig.hero, rig.in, false);
        EXPECT_EQ(rig.hero.velocity[1], group == 17 ? 0.0f : 0.05f) << group;
    }
    for (const Case& c : cases) {
        Kep2MoveRig rig({60, c.y, kHeroFloorZ}, c.yaw);
        Kep2Hero& h = rig.hero;
        h.velocity = c.v;
        // kep2_hero_move normally writes this field. It is not derived from the velocity here, so
        // a case has to supply both.
        h.horizontal_speed = c.horizontal_speed;
        kep2_hero_wall_slide(h, rig.in, c.use_facing);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(h.velocity[k], c.after[k], 1e-6) << c.what << " " << k;
    }
}

TEST(Kep2HeroMovement, AirSteerTable) {
    struct Case {
        const char* what;
        Kep2Vec3 v;
        float wanted_speed;
        int32_t group;
        uint8_t air_control;
        Kep2Vec3 after;
    };
    // The velocity steps straight toward the wanted one, which points along +x because target_yaw
    // is 0. For "across" the difference is (0.09, -0.05), 0.10296 long, and the step is
    // 0.005555556 * 1.5 = 0.0083333. Shared out along that direction it adds 0.0072846 to x and
    // takes 0.0040470 from y, leaving 0.0459530. A difference smaller than the step is closed
    // exactly, and the vertical velocity is left alone.
    const Case cases[] = {
        {"slow fall: the air drag", {0.01f, 0, -0.2f}, 0.01f, 2, 0, {0.01f - 0.0019444445f, 0, -0.2f}},
        {"slow fall: never past zero", {0.001f, 0, 0}, 0.0f, 2, 0, {0, 0, 0}},
        {"from rest: factor 1.5", {0, 0, 0.1f}, 0.09f, 4, 0, {0.005555556f * 1.5f, 0, 0.1f}},
        {"reversing: factor 3", {-0.05f, 0, 0}, 0.09f, 4, 0, {-0.05f + 0.005555556f * 3.0f, 0, 0}},
        {"across: factor 1.5", {0, 0.05f, 0}, 0.09f, 4, 0, {0.0072846f, 0.0459530f, 0}},
        {"reached", {0.09f, 0, 0}, 0.09f, 4, 0, {0.09f, 0, 0}},
        {"small wanted speed in a jump", {0, 0, 0}, 0.01f, 4, 0, {0.0022222223f * 1.5f, 0, 0}},
        {"small, with air control", {0, 0, 0}, 0.01f, 4, 1, {0.0005555556f * 1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        Kep2MoveRig rig({60, 50, 70});
        Kep2Hero& h = rig.hero;
        h.velocity = c.v;
        h.wanted_speed = c.wanted_speed;
        h.target_yaw = 0.0f;
        h.group = c.group;
        h.air_control = c.air_control;
        // The push is 0.7 of the carrier's velocity, hence the 0.07 expected in every case,
        // whatever the steering does.
        h.carrier_velocity = {0.1f, 0, 0};
        kep2_hero_air_steer(h);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(h.velocity[k], c.after[k], 2e-6) << c.what << " " << k;
        EXPECT_NEAR(h.push[0], 0.07f, 1e-7) << c.what;
        EXPECT_EQ(h.slide_velocity, h.push) << c.what;
    }
    // With air control and a contact in a jump, the wanted speed is 0.083333336.
    Kep2MoveRig wall({60, 50, 70});
    wall.hero.group = 4;
    wall.hero.air_control = 1;
    wall.hero.contact = 1;
    wall.hero.wanted_speed = 0.05f;
    // The 0.08 lies between the hero's own wanted speed of 0.05 and the replacement, so the
    // direction of the change shows which was used. The gap of 0.0033 is closed in one call.
    wall.hero.velocity = {0.08f, 0, 0};
    wall.hero.carrier_velocity = {0.1f, 0, 0};
    kep2_hero_air_steer(wall.hero);
    EXPECT_NEAR(wall.hero.velocity[0], 0.083333336f, 1e-7);
    EXPECT_EQ(wall.hero.move_horizontal, (Kep2Vec3{wall.hero.velocity[0], wall.hero.velocity[1], 0}));
    EXPECT_FLOAT_EQ(wall.hero.ground_speed, -0.07f) << "forward speed 0 less the push along the facing";
}

TEST(Kep2HeroMovement, CapsulePushesOffTheWall) {
    Kep2MoveRig rig({60, 59.8f, kHeroFloorZ});
    Kep2Hero& h = rig.hero;
    // He starts 0.2 from the wall and is moved out until the radius of 0.45 fits, to y = 59.55.
    // The contact point lies on the wall's face and the normal points back at him.
    kep2_hero_capsule_resolve(h, rig.in);
    EXPECT_NEAR(h.position[1], 60.0f - 0.45f, 2e-3);
    EXPECT_EQ(h.position[2], kHeroFloorZ) << "the lift is taken off again";
    EXPECT_EQ(h.contact, 1);
    EXPECT_NEAR(h.contact_normal[1], -1.0f, 1e-6);
    EXPECT_NEAR(h.contact_point[1], 60.0f, 2e-3);
    // Group 17 takes no lift: a capsule just over the wall's top reaches it.
    for (const int32_t group : {0, 17}) {
        Kep2MoveRig top({60, 59.8f, 66.3f});
        top.hero.group = group;
        kep2_hero_capsule_resolve(top.hero, top.in);
        EXPECT_EQ(top.hero.contact, group == 17 ? 1 : 0) << group;
    }
    // In the open nothing changes.
    Kep2MoveRig open({60, 50, kHeroFloorZ});
    kep2_hero_capsule_resolve(open.hero, open.in);
    EXPECT_EQ(open.hero.position, (Kep2Vec3{60, 50, kHeroFloorZ}));
    EXPECT_EQ(open.hero.contact, 0);
}

TEST(Kep2HeroMovement, MoveOnTheFloor) {
    struct Case {
        const char* what;
        Kep2Vec3 at, v;
        Kep2Vec3 end;
        float horizontal_speed;
    };
    // One move covers at most 0.45 - 0.02 = 0.43, less than the radius. In the wall case the step
    // reaches 59.6 and the capsule is then pushed back to 59.55.
    const Case cases[] = {
        {"a step along the floor", {60, 50, kHeroFloorZ}, {0.1f, 0, -0.015f}, {60.1f, 50, kHeroFloorZ}, 0.1f},
        {"limited to the radius less 0.02", {60, 50, kHeroFloorZ}, {1.0f, 0, 0}, {60.43f, 50, kHeroFloorZ}, 0.43f},
        // The speed along the motion is the velocity's, though the wall took 0.05 of it.
        {"into the wall", {60, 59.4f, kHeroFloorZ}, {0, 0.2f, 0}, {60, 59.55f, kHeroFloorZ}, 0.2f},
        // The mend: standing still gives no 0/0.
        {"standing still", {60, 50, kHeroFloorZ}, {0, 0, 0}, {60, 50, kHeroFloorZ}, 0.0f},
    };
    for (const Case& c : cases) {
        Kep2MoveRig rig(c.at);
        Kep2Hero& h = rig.hero;
        h.velocity = c.v;
        kep2_hero_move(h, rig.in);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(h.position[k], c.end[k], 2e-3) << c.what << " " << k;
        EXPECT_NEAR(h.horizontal_speed, c.horizontal_speed, 2e-3) << c.what;
        EXPECT_EQ(h.airborne_ticks, 0) << c.what;
        // The slope ratio is that of the move before the snap onto the ground.
        const float across = std::hypot(h.last_move[0], h.last_move[1]);
        // The first case gives -0.015 / 0.1 = -0.15. At 0.004 or less across, the ratio is 0,
        // which avoids dividing by almost nothing.
        EXPECT_NEAR(h.slope_ratio, across > 0.004f ? std::clamp(c.v[2] / across, -0.5f, 0.5f) : 0.0f, 1e-4) << c.what;
        EXPECT_TRUE(std::isfinite(h.speed) && std::isfinite(h.move_velocity[0])) << c.what;
        // With yaw 0 the facing is +x, so the motion along y into the wall adds no forward speed.
        EXPECT_NEAR(h.forward_speed, c.v[0] > 0 ? c.horizontal_speed : 0.0f, 2e-3) << c.what;
        EXPECT_EQ(h.push, (Kep2Vec3{0, 0, 0})) << c.what;
    }
    // Group 15 and the states 88, 91, 129 and 20 limit only the horizontal velocity.
    for (const auto& [state, group] : {std::pair<uint32_t, int32_t>{0x55, 15}, {88, 0}, {91, 0}, {129, 0}, {20, 0}}) {
        Kep2MoveRig flat({60, 50, kHeroFloorZ + 5.0f});
        flat.hero.state = state;
        flat.hero.group = group;
        flat.hero.height_above_ground = 5.0f;
        // The horizontal length is 0.5, so x and y shrink by 0.43 / 0.5 to 0.258 and 0.344. The
        // 0.6 upward must come through unchanged, which a limit on the whole vector would not
        // allow.
        flat.hero.velocity = {0.3f, 0.4f, 0.6f};
        kep2_hero_move(flat.hero, flat.in);
        EXPECT_NEAR(flat.hero.velocity[0], 0.3f * 0.43f / 0.5f, 1e-6) << state;
        EXPECT_NEAR(flat.hero.velocity[1], 0.4f * 0.43f / 0.5f, 1e-6) << state;
        EXPECT_EQ(flat.hero.velocity[2], 0.6f) << state;
    }
    // Onto the step: the ground spring lifts him, at most 0.083333336 a tick.
    Kep2MoveRig up({52.05f, 42, kHeroFloorZ});
    int ticks = 0;
    for (; ticks < 60 && up.hero.position[2] != test::kHeroStepZ; ++ticks) {
        const float z = up.hero.position[2];
        // The velocity is set afresh each tick so that he keeps pressing toward the step whatever
        // the last move left in it.
        up.hero.velocity = {-0.02f, 0, 0};
        kep2_hero_move(up.hero, up.in);
        ASSERT_GE(up.hero.position[2], z) << ticks;
        ASSERT_LE(up.hero.position[2] - z, 0.083333336f) << ticks;
        ASSERT_EQ(up.hero.airborne_ticks, 0) << ticks;
    }
    EXPECT_EQ(up.hero.position[2], test::kHeroStepZ);
    EXPECT_GT(ticks, 4) << "a spring, not a jump";
}

// Walking diagonally into the wall, then off the ledge into the pit: each
// tick the look-aheads and the move, as the ground run calls them.
uint64_t kep2mv_walk_digest(std::vector<uint64_t>& ticks) {
    Kep2MoveRig rig({116, 58.8f, kHeroFloorZ}, 0.3f);
    Kep2Hero& h = rig.hero;
    h.stick_magnitude = 1.0f;
    for (int tick = 0; tick < 150; ++tick) {
        if (h.airborne_ticks == 0) {
            // The factors are the cosine and sine of 0.3, the rig's yaw, so he walks at 0.1 along
            // his facing. In the air this block is skipped and the horizontal velocity carries
            // over.
            h.velocity = {0.1f * 0.95533649f, 0.1f * 0.29552021f, 0.0f};
            kep2_hero_ledge_stop(h, rig.in, 3.7f);
            kep2_hero_wall_slide(h, rig.in, true);
        }
        // On the ground the vertical velocity was just set to 0, so it is -0.015 every tick. In
        // the air it builds up by 0.00694444 a tick, which makes the fall accelerate.
        h.velocity[2] = h.velocity[2] - (h.airborne_ticks != 0 ? 0.00694444f : 0.015f);
        kep2_hero_move(h, rig.in);
        // The check ends 0.5 before the ledge because the wall ends too, and he may then drift
        // past its line. The 0.449 is the radius of 0.45 less a small tolerance.
        if (h.position[0] < test::kHeroLedgeX - 0.5f) {
            EXPECT_LE(h.position[1], test::kHeroWallY - 0.449f) << "never into the wall, tick " << tick;
        }
        // A fresh digest for each tick lets two runs be compared tick by tick, so the first
        // difference can be located; the last digest combines them all.
        game::Digest d;
        d.add(h);
        ticks.push_back(d.finish());
    }
    EXPECT_GT(h.position[0], test::kHeroLedgeX) << "walked off the ledge";
    EXPECT_EQ(h.position[2], test::kHeroPitZ) << "and fell into the pit";
    EXPECT_GT(h.position[1], test::kHeroWallY - 0.45f) << "past the wall's end";
    game::Digest all;
    all.add(ticks);
    return all.finish();
}

TEST(Kep2HeroMovement, WalkAlongTheWallAndOffTheLedgeDigests) {
    std::vector<uint64_t> a, b;
    // Two runs from separate rigs must agree, which shows that nothing carries over from one to
    // the next.
    const uint64_t first = kep2mv_walk_digest(a);
    const uint64_t second = kep2mv_walk_digest(b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, 0xdfb02361791827f5ull) << std::hex << first;
    // After 60 moves he is near x = 121.7, still sliding along the wall, so this value separates a
    // change in the slide from one in the fall. A deliberate change to the movement results means
    // renewing both constants.
    EXPECT_EQ(a[59], 0xec650f6f719ee600ull) << std::hex << a[59];
}

}  // namespace
}  // namespace qz::game2
