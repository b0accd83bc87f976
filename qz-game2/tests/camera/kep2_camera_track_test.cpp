#include "qz-game2/src/camera/kep2_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qz::game2::Kep2Camera;
using qz::game2::Kep2Vec3;

struct TrackCase {
    const char* name;
    Kep2Vec3 smooth_up;
    Kep2Vec3 up_speed;
    Kep2Vec3 last;
    Kep2Vec3 hero;
    Kep2Vec3 want_up;  // after the spring and normalising, within 1e-6
    float want_move;
    Kep2Vec3 want_dir;
};

TEST(Kep2CameraTrackHero, SmoothsUpAndRecordsTheHorizontalMove) {
    const float r2 = 1.0f / std::sqrt(2.0f);
    const TrackCase cases[] = {
        // Already straight up, still: nothing moves, no direction.
        {"upright and still", {0, 0, 1}, {0, 0, 0}, {1, 2, 3}, {1, 2, 3}, {0, 0, 1}, 0.0f, {0, 0, 0}},
        // Height changes do not count as a move.
        {"vertical move only", {0, 0, 1}, {0, 0, 0}, {1, 2, 3}, {1, 2, 9}, {0, 0, 1}, 0.0f, {0, 0, 0}},
        {"moved 3-4-5 sideways and up", {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {3, -4, 2}, {0, 0, 1}, 5.0f,
         {0.6f, -0.8f, 0.0f}},
        // Tilted: x springs 0.015 of the way back to 0, z from 0 to 0.015.
        {"tilted sideways", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 2, 0}, {0.985f / 0.98511f, 0, 0.015f / 0.98511f},
         2.0f * std::sqrt(2.0f), {r2, r2, 0}},
        // Upside down: toward (0.2, 0.2, 1.2), not U, so x and y leave zero.
        // Exactly at the threshold still springs toward U (y stays zero).
        {"threshold of upside down", {0.19899749f, 0, -0.98f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
         {0.19899749f * 0.985f, 0, -0.98f + 0.0297f}, 0.0f, {0, 0, 0}},
        {"upside down", {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.003f, 0.003f, -0.967f}, 0.0f, {0, 0, 0}},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Camera cam{};
        cam.smooth_up = c.smooth_up;
        cam.smooth_up_speed = c.up_speed;
        cam.last_hero_position = c.last;
        qz::game2::Kep2Hero hero = qz::game2::kep2_hero_new(c.hero, 0.0f);
        qz::game2::kep2_camera_track_hero(cam, hero);
        // Normalise the expected up the plain way.
        const Kep2Vec3& w = c.want_up;
        const float n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        for (size_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(cam.smooth_up[a], w[a] / n, 1e-5f) << "up axis " << a;
            EXPECT_NEAR(cam.hero_move_dir[a], c.want_dir[a], 1e-6f) << "dir axis " << a;
            EXPECT_EQ(cam.last_hero_position[a], c.hero[a]);
        }
        EXPECT_NEAR(cam.hero_move, c.want_move, 1e-6f);
    }
}

}  // namespace

namespace {

struct HeadPitchCase {
    const char* name;
    qz::game2::Kep2Vec3 hero;
    float want;
};

// Eye at the origin looking along +x, left +y, up +z; smooth_up straight up,
// so the head is 1.5 above the hero.
TEST(Kep2CameraHeadPitch, SignedAngleInTheForwardUpPlane) {
    const float quarter = 3.14159265f / 4.0f;
    const HeadPitchCase cases[] = {
        {"head on the view axis", {4.0f, 0.0f, -1.5f}, 0.0f},
        {"head 45 degrees above", {2.0f, 0.0f, 0.5f}, quarter},
        {"head 45 degrees below", {2.0f, 0.0f, -3.5f}, -quarter},
        {"side offset is ignored", {2.0f, 7.0f, 0.5f}, quarter},
        {"head straight above", {0.0f, 0.0f, 1.0f}, 2.0f * quarter},
        {"head behind and above", {-2.0f, 0.0f, 0.5f}, 3.0f * quarter},
        {"head behind and below", {-2.0f, 0.0f, -3.5f}, -3.0f * quarter},
        {"head on the side line only", {0.0f, 3.0f, -1.5f}, 0.0f},
    };
    for (const HeadPitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Camera cam{};
        cam.axis_forward = {1, 0, 0};
        cam.axis_left = {0, 1, 0};
        cam.axis_up = {0, 0, 1};
        cam.smooth_up = {0, 0, 1};
        const qz::game2::Kep2Hero hero = qz::game2::kep2_hero_new(c.hero, 0.0f);
        EXPECT_NEAR(qz::game2::kep2_camera_head_pitch(cam, hero), c.want, 2e-6f);
    }
}

}  // namespace
