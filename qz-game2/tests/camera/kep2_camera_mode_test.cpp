/*
 * Checks how the camera finds the ground under the hero, starts a height transition and picks its
 * next mode. Each case builds its own camera and hero, sets the fields the decision reads by hand,
 * makes one call and compares the fields it leaves, so no case depends on another. The ground
 * point matters to the other two groups, because a transition's target height is measured from it.
 */
#include "qz-game2/src/camera/kep2_camera.hpp"

#include <gtest/gtest.h>

#include "qz-game2/tests/support/kep2_collision_world.hpp"

namespace {

using qz::game2::Kep2Camera;
using qz::game2::Kep2Hero;
using qz::game2::Kep2Vec3;
namespace fx = qz::game2::test;

// The height above ground is given apart from the position and need not agree with the level. In
// the second row the hero is at z + 7 with 5.5 given, so z + 1.5 is expected: the point comes from
// the subtraction, not from the floor at z.
struct CamGroundPointCase {
    const char* name;
    Kep2Vec3 hero;
    // 0 means standing: the hero's own position is then the answer, even with 5.0 given as the
    // height above ground.
    int16_t airborne;
    float above;
    bool with_world;
    Kep2Vec3 want;
    // 1: answered without a probe; 0: the probe hit; -1: nothing found, and the point falls back
    // to the hero's position.
    int32_t want_status;
};

// The rows at 29.99 and 30.0 fix the shortcut's limit: below 30 no world is needed, from 30 on the
// probe decides.
TEST(Kep2CameraGroundPoint, ShortcutsProbeAndFallback) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    const float z = fx::kKep2FloorZ;
    const CamGroundPointCase cases[] = {
        {"on the ground", {20, 22, z + 1}, 0, 5.0f, true, {20, 22, z + 1}, 1},
        {"low in the air: the height above ground", {20, 22, z + 7}, 4, 5.5f, true, {20, 22, z + 1.5f}, 1},
        {"just under the shortcut's limit", {20, 22, z + 29.9f}, 4, 29.99f, false, {20, 22, z + 29.9f - 29.99f}, 1},
        {"high up: the probe finds the floor", {20, 22, z + 29}, 4, 30.0f, true, {20, 22, z}, 0},
        {"high up over the pit", {20, 60, z + 29}, 4, 32.0f, true, {20, 60, z + 29}, -1},
        {"high up without a world", {20, 22, z + 29}, 4, 32.0f, false, {20, 22, z + 29}, -1},
    };
    for (const CamGroundPointCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Hero hero = qz::game2::kep2_hero_new(c.hero, 0.0f);
        hero.airborne_probe_ticks = c.airborne;
        hero.height_above_ground = c.above;
        const qz::game2::Kep2GroundPoint g =
            qz::game2::kep2_camera_ground_point(Kep2Camera{}, c.with_world ? &world : nullptr, hero);
        EXPECT_EQ(g.status, c.want_status);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(g.point[k], c.want[k], 1e-4f) << k;
    }
}

// No world is passed, so the ground must come from the hero's fields: 15 - 7 = 8.
TEST(Kep2CameraStartLift, TargetsTheHeightAboveTheGroundAlongSmoothUp) {
    Kep2Hero hero = qz::game2::kep2_hero_new({20, 22, 15}, 0.0f);
    hero.airborne_probe_ticks = 2;
    hero.height_above_ground = 7.0f;
    Kep2Camera cam{};
    cam.smooth_up = {0.6f, 0.0f, 0.8f};
    cam.base_height = {0, 0, 9.25f};
    // Set beforehand so that the check below sees the start clear it.
    cam.lift_frozen = 1;
    qz::game2::kep2_camera_start_lift(nullptr, hero, cam, 40, 2.5f);
    EXPECT_EQ(cam.lift_frames, 40);
    EXPECT_EQ(cam.lift_step, 1.0f / 40.0f);
    EXPECT_EQ(cam.lift_frozen, 0);
    // Ground at 8; 2.5 along the tilted up rises 2.0.
    EXPECT_EQ(cam.lift_to[0], 0.0f);
    // Only the z part of the lift is kept: the tilted up would also move the target 2.5 x 0.6 =
    // 1.5 along x, yet x stays 0.
    EXPECT_EQ(cam.lift_to[1], 0.0f);
    EXPECT_FLOAT_EQ(cam.lift_to[2], 10.0f);
    // The transition starts from the held base height, not from the ground at 8.
    EXPECT_EQ(cam.lift_from[2], 9.25f);
}

// One call's input and result. A want_lift_height of 0 also serves as the mark for "no transition
// started", which works because a real target is the floor's height plus a rise.
struct CamModeCase {
    const char* name;
    uint8_t mode;
    uint32_t state;
    int32_t group;
    uint8_t past_apex;
    int16_t airborne;
    int16_t lift_frames;  // before
    uint8_t want_mode;
    // Starting a transition overwrites a running count (5 becomes 35 in mode 3 with state 11),
    // while a plain mode change leaves it alone. Mode 10 is where the switch itself counts: 9
    // becomes 8, and 1 becomes 0 together with a return to mode 0.
    int16_t want_lift_frames;  // after: a started transition's length, else the countdown
    float want_lift_height;    // lift_to z of a started transition (hero on the ground at 8), else unused
};

// Several rows fix the order of the tests, not just their results. From mode 0 the group wins over
// the state (state 11 in group 2 gives 1, no lift), but from mode 10 state 20 wins over group 2
// and gives 9. The 54 and 55 tick rows fix the limit for leaving mode 9.
TEST(Kep2CameraSwitchMode, OneRowPerTransition) {
    const float z = fx::kKep2FloorZ;
    const CamModeCase cases[] = {
        {"0 group 30", 0, 1, 30, 0, 0, 0, 1, 0, 0},
        {"0 group 2", 0, 1, 2, 0, 0, 0, 1, 0, 0},
        {"0 state 11 lifts", 0, 11, 1, 0, 0, 0, 6, 35, z + 1.0f},
        {"0 state 12", 0, 12, 1, 0, 0, 0, 8, 0, 0},
        {"0 state 13 lifts", 0, 13, 1, 0, 0, 0, 5, 45, z + 3.5f},
        {"0 state 14 lifts", 0, 14, 1, 0, 0, 0, 5, 45, z + 3.5f},
        {"0 state 15 lifts", 0, 15, 1, 0, 0, 0, 3, 85, z + 3.0f},
        {"0 group 4", 0, 1, 4, 0, 0, 0, 2, 0, 0},
        {"0 state 11 in group 2: group first", 0, 11, 2, 0, 0, 0, 1, 0, 0},
        {"0 no match", 0, 1, 1, 0, 0, 0, 0, 0, 0},
        {"1 group 4 stays", 1, 1, 4, 0, 0, 0, 1, 0, 0},
        {"1 state 129 stays", 1, 129, 1, 0, 0, 0, 1, 0, 0},
        {"1 otherwise", 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {"2 state 20 lifts", 2, 20, 4, 0, 0, 0, 9, 30, z + 1.5f},
        {"2 state 91", 2, 91, 4, 0, 0, 0, 1, 0, 0},
        {"2 state 129", 2, 129, 1, 0, 0, 0, 1, 0, 0},
        {"2 group 30 stays", 2, 1, 30, 0, 0, 0, 2, 0, 0},
        {"2 otherwise", 2, 1, 1, 0, 0, 0, 0, 0, 0},
        {"3 state 20 first", 3, 20, 4, 0, 0, 5, 9, 30, z + 1.5f},
        {"8 state 20 first", 8, 20, 1, 0, 0, 5, 9, 30, z + 1.5f},
        {"10 state 20 first", 10, 20, 2, 0, 0, 5, 9, 30, z + 1.5f},
        {"3 state 11 lifts", 3, 11, 4, 0, 0, 5, 6, 35, z + 1.0f},
        {"3 leaves group 4", 3, 1, 1, 0, 0, 5, 0, 5, 0},
        {"3 group 4 stays", 3, 1, 4, 0, 0, 5, 3, 5, 0},
        {"4 group 2", 4, 1, 2, 0, 0, 0, 1, 0, 0},
        {"4 group 4 stays", 4, 1, 4, 0, 0, 0, 4, 0, 0},
        {"4 otherwise", 4, 1, 1, 0, 0, 0, 0, 0, 0},
        {"5 state 12", 5, 12, 4, 0, 0, 5, 8, 5, 0},
        {"5 leaves group 4", 5, 1, 1, 0, 0, 5, 0, 5, 0},
        {"5 group 4 stays", 5, 1, 4, 0, 0, 5, 5, 5, 0},
        {"6 state 11 stays", 6, 11, 1, 0, 0, 5, 6, 5, 0},
        {"6 otherwise", 6, 1, 1, 0, 0, 5, 0, 5, 0},
        {"7 before the apex lifts again", 7, 1, 2, 0, 0, 5, 6, 35, z + 1.0f},
        {"7 past the apex in group 2", 7, 1, 2, 1, 0, 5, 1, 5, 0},
        {"7 past the apex otherwise stays", 7, 1, 4, 1, 0, 5, 7, 5, 0},
        {"8 state 12 stays", 8, 12, 1, 0, 0, 0, 8, 0, 0},
        {"8 otherwise", 8, 1, 1, 0, 0, 0, 0, 0, 0},
        {"9 group 2 blends", 9, 20, 2, 0, 0, 9, 1, 9, 0},
        {"9 long in the air blends", 9, 20, 4, 0, 55, 9, 1, 9, 0},
        {"9 54 ticks in the air is not long", 9, 20, 4, 0, 54, 9, 9, 9, 0},
        {"9 leaves state 20", 9, 1, 4, 0, 0, 9, 10, 9, 0},
        {"10 group 2 blends", 10, 1, 2, 0, 0, 9, 1, 9, 0},
        {"10 counts down", 10, 1, 4, 0, 0, 9, 10, 8, 0},
        {"10 counts down to 0", 10, 1, 4, 0, 0, 1, 0, 0, 0},
        {"10 already at 0", 10, 1, 4, 0, 0, 0, 0, 0, 0},
        {"10 below 0", 10, 1, 4, 0, 0, -3, 0, 0, 0},
    };
    for (const CamModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Hero hero = qz::game2::kep2_hero_new({20, 22, z}, 0.0f);
        hero.state = c.state;
        hero.group = c.group;
        hero.past_apex = c.past_apex;
        hero.airborne_probe_ticks = c.airborne;
        // With no height above ground the ground point is the hero's z, so a target is simply the
        // floor plus the rise.
        hero.height_above_ground = 0.0f;
        Kep2Camera cam{};
        cam.mode = c.mode;
        cam.lift_frames = c.lift_frames;
        // Straight up, so the whole rise goes into z.
        cam.smooth_up = {0, 0, 1};
        cam.axis_forward = {0.6f, 0.8f, 0.0f};
        // Differs from the floor's height, so lift_from shows which of the two was taken.
        cam.base_height = {0, 0, 3.0f};
        qz::game2::kep2_camera_switch_mode(cam, nullptr, hero);
        EXPECT_EQ(cam.mode, c.want_mode);
        EXPECT_EQ(cam.lift_frames, c.want_lift_frames);
        const bool lifted = c.want_lift_height != 0.0f;
        if (lifted) {
            EXPECT_FLOAT_EQ(cam.lift_to[2], c.want_lift_height);
            EXPECT_EQ(cam.lift_from[2], 3.0f);
            EXPECT_EQ(cam.lift_step, 1.0f / float(c.want_lift_frames));
        } else {
            // Still the zero of the fresh camera: a mode change alone writes no target.
            EXPECT_EQ(cam.lift_to[2], 0.0f);
        }
        // Entering mode 1 blends only from 9 or 10; the rows that reach it from 0, 2, 4 or 7 must
        // leave the blend count at 0.
        const bool blended = c.want_mode == 1 && (c.mode == 9 || c.mode == 10);
        EXPECT_EQ(cam.blend_frames, blended ? 90 : 0);
        if (blended) {
            EXPECT_EQ(cam.blend_rate, 1.0f / 90.0f);
            EXPECT_EQ(cam.blend_forward, cam.axis_forward);
        }
    }
}

}  // namespace
