#include "qz-game2/src/camera/kep2_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game2/tests/support/kep2_collision_world.hpp"

namespace {

using qz::game2::Kep2Camera;
using qz::game2::Kep2CameraInput;
using qz::game2::Kep2Hero;
using qz::game2::Kep2Vec3;
namespace fx = qz::game2::test;

// The construction written out plainly for a hero standing upright (up row
// (0, 0, 1)) on open ground: base at the feet, eye 4.64 back along the
// forward row and 2 up, looking at the point 1.5 above the base.
struct NewCamModel {
    Kep2Vec3 eye, forward, left, up, arm;
    float slack;
};

NewCamModel new_cam_model(const Kep2Vec3& p, const Kep2Vec3& fwd_row) {
    NewCamModel m{};
    m.eye = {(p[0] + 0.0f * 2.0f) - fwd_row[0] * 4.64f, (p[1] + 0.0f * 2.0f) - fwd_row[1] * 4.64f,
             (p[2] + 1.0f * 2.0f) - fwd_row[2] * 4.64f};
    const Kep2Vec3 look{(p[0] + 0.0f) - m.eye[0], (p[1] + 0.0f) - m.eye[1], (p[2] + 1.5f) - m.eye[2]};
    const float inv = 1.0f / std::sqrt(look[0] * look[0] + look[1] * look[1] + look[2] * look[2]);
    m.forward = {look[0] * inv, look[1] * inv, look[2] * inv};
    // U x forward = (-f.y, f.x, 0).
    const Kep2Vec3 l{0.0f * m.forward[2] - 1.0f * m.forward[1], 1.0f * m.forward[0] - 0.0f * m.forward[2],
                     0.0f * m.forward[1] - 0.0f * m.forward[0]};
    const float linv = 1.0f / std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    m.left = {l[0] * linv, l[1] * linv, l[2] * linv};
    const Kep2Vec3& f = m.forward;
    m.up = {f[1] * m.left[2] - f[2] * m.left[1], f[2] * m.left[0] - f[0] * m.left[2],
            f[0] * m.left[1] - f[1] * m.left[0]};
    m.arm = {m.eye[0] - (p[0] + 0.0f * 2.0f), m.eye[1] - (p[1] + 0.0f * 2.0f), m.eye[2] - (p[2] + 1.0f * 2.0f)};
    m.slack = 4.64f - std::sqrt(m.arm[0] * m.arm[0] + m.arm[1] * m.arm[1]);
    return m;
}

void new_cam_expect_bits(const Kep2Vec3& got, const Kep2Vec3& want, const char* what) {
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(got[k], want[k]) << what << " axis " << k;
}

TEST(Kep2CameraNew, StandingHeroMatchesThePlainModelBitForBit) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    const float yaws[] = {0.0f, 0.7f, -2.5f, 3.14159274f};
    for (const float yaw : yaws) {
        SCOPED_TRACE(yaw);
        const Kep2Hero hero = qz::game2::kep2_hero_new({20.0f, 22.0f, fx::kKep2FloorZ}, yaw);
        for (const qz::game::CollisionWorld* w : {static_cast<const qz::game::CollisionWorld*>(nullptr), &world}) {
            const Kep2Camera c = qz::game2::kep2_camera_new(Kep2CameraInput{w, 0.0f, 0.0f, hero});
            const NewCamModel m = new_cam_model(hero.position, hero.rows[0]);
            new_cam_expect_bits(c.position, m.eye, "eye");
            new_cam_expect_bits(c.desired_position, m.eye, "desired");
            new_cam_expect_bits(c.axis_forward, m.forward, "forward");
            new_cam_expect_bits(c.blend_forward, m.forward, "blend forward");
            new_cam_expect_bits(c.axis_left, m.left, "left");
            new_cam_expect_bits(c.axis_up, m.up, "up");
            new_cam_expect_bits(c.arm, m.arm, "arm");
            new_cam_expect_bits(c.view_offset, m.arm, "view offset");
            EXPECT_EQ(c.slack, m.slack);
            new_cam_expect_bits(c.base, hero.position, "base");
            new_cam_expect_bits(c.base_height, {0.0f, 0.0f, fx::kKep2FloorZ}, "base height");
            // The rest values.
            EXPECT_EQ(c.distance, 4.64f);
            EXPECT_EQ(c.pullback_distance, 4.64f);
            EXPECT_EQ(c.focus_lift, 2.0f);
            EXPECT_EQ(c.focus_lift_smoothed, 2.0f);
            EXPECT_EQ(c.base_gain_v, 0.0125f);
            EXPECT_EQ(c.focus_lift_gain, 0.003f);
            EXPECT_EQ(c.slack_timer, 2000);
            EXPECT_EQ(c.follow_arm, 1);
            EXPECT_EQ(c.mode, 0);
            EXPECT_EQ(c.far_start, 0);
            EXPECT_EQ(c.blend_rate, 0.0f);
            new_cam_expect_bits(c.smooth_up, {0.0f, 0.0f, 1.0f}, "smooth up");
            new_cam_expect_bits(c.last_hero_position, hero.position, "last hero position");
            EXPECT_EQ(c.hero_move, 0.0f);
        }
    }
}

struct NewCamCase {
    const char* name;
    Kep2Vec3 hero;
    float yaw;
    int16_t airborne;
    bool with_world;
    float forward_scale;  // the forward row as stored, not normalised
    Kep2Vec3 want_base;   // within 1e-4
    Kep2Vec3 want_eye;    // within 2e-3
    float want_slack;     // within 2e-3
    uint8_t want_far;
};

TEST(Kep2CameraNew, BaseUnderAnAirborneHeroAndTheEyePulledInFromWalls) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    const float z = fx::kKep2FloorZ;
    const NewCamCase cases[] = {
        // Airborne 12 over the floor: the base drops to it (no 30-unit
        // shortcut), the eye is built from the base.
        {"airborne over the floor", {20, 22, z + 12}, 0.0f, 3, true, 1.0f, {20, 22, z}, {15.36f, 22, z + 2}, 0.0f,
         0},
        {"airborne without a world", {20, 22, z + 12}, 0.0f, 3, false, 1.0f, {20, 22, z + 12},
         {15.36f, 22, z + 14}, 0.0f, 0},
        // More than 30 above anything: the probe misses, the base stays.
        {"airborne too high", {20, 22, z + 35}, 0.0f, 3, true, 1.0f, {20, 22, z + 35}, {15.36f, 22, z + 37}, 0.0f,
         0},
        // The probe starts 0.2 above the feet: a floor 0.25 above them is missed.
        {"airborne just under the floor", {20, 22, z - 0.25f}, 0.0f, 3, true, 1.0f, {20, 22, z - 0.25f},
         {15.36f, 22, z + 1.75f}, 0.0f, 0},
        {"airborne just into the floor", {20, 22, z - 0.15f}, 0.0f, 3, true, 1.0f, {20, 22, z}, {15.36f, 22, z + 2},
         0.0f, 0},
        // On the ground the base is the hero, whatever is below.
        {"standing on the ledge", {20, 52, fx::kKep2LedgeZ}, 0.0f, 0, true, 1.0f, {20, 52, fx::kKep2LedgeZ},
         {15.36f, 52, fx::kKep2LedgeZ + 2}, 0.0f, 0},
        // Facing away from the wall 4 behind: the eye stops 0.5 short of it
        // on the line from the head, and the short arm is slack.
        {"wall behind", {36, 22, z}, 3.14159274f, 0, true, 1.0f, {36, 22, z}, {39.5029f, 22, z + 1.8775f},
         4.64f - 3.5029f, 0},
        // A forward row twice as long puts the eye twice as far: far start.
        {"long forward row", {20, 22, z}, 0.0f, 0, false, 2.0f, {20, 22, z}, {10.72f, 22, z + 2}, -4.64f, 1},
    };
    for (const NewCamCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Hero hero = qz::game2::kep2_hero_new(c.hero, c.yaw);
        hero.airborne_probe_ticks = c.airborne;
        for (float& v : hero.rows[0]) v *= c.forward_scale;
        const Kep2Camera cam =
            qz::game2::kep2_camera_new(Kep2CameraInput{c.with_world ? &world : nullptr, 0.0f, 0.0f, hero});
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(cam.base[k], c.want_base[k], 1e-4f) << k;
            EXPECT_NEAR(cam.position[k], c.want_eye[k], 2e-3f) << k;
        }
        EXPECT_NEAR(cam.slack, c.want_slack, 2e-3f);
        EXPECT_EQ(cam.far_start, c.want_far);
        // Whatever the eye, the view looks at the point 1.5 above the base.
        const Kep2Vec3 to{cam.base[0] - cam.position[0], cam.base[1] - cam.position[1],
                          cam.base[2] + 1.5f - cam.position[2]};
        const float l = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(cam.axis_forward[k], to[k] / l, 1e-5f) << k;
    }
}

}  // namespace
