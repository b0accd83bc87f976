/*
 * Checks the routines that aim the class camera and place the hero's anchor point. A small float
 * model repeats the look-at arithmetic step by step, and random cases must match it bit for bit,
 * while a rotation about an axis is compared with doubles within a tolerance. Fixed cases then pin
 * the edges: tiny angles, missing gravity, a target at the camera itself, and the height floors
 * that depend on the level. The look-at calls write their result into class_pose of the camera
 * passed in, so a pose needed later has to be copied before the next call.
 */
#include "qz-game/src/cameras/class_cam/aiming.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {
namespace {

Ps2Float amt_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec amt_v(float x, float y, float z) { return {amt_f(x), amt_f(y), amt_f(z), {}}; }

// A plain model in floats, one operation per line as the routines are
// described: normalise divides each lane by the length.
struct AmtV {
    float v[3];
};
AmtV amt_in(const Ps2Vec& p) { return {{p.x.to_host(), p.y.to_host(), p.z.to_host()}}; }
// Lane i takes the two lanes after it, wrapping round: for i = 1, j = 2 and k = 0, giving a.z *
// b.x - a.x * b.z.
AmtV amt_cross(const AmtV& a, const AmtV& b) {
    AmtV r;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        r.v[i] = a.v[j] * b.v[k] - a.v[k] * b.v[j];
    }
    return r;
}
// A zero vector gives zeros instead of 0/0, which is how missing gravity or a target at the camera
// ends in zero rows. Each lane is divided by the length; multiplying by a reciprocal could change
// the last bit and break the exact comparison.
AmtV amt_normalise(const AmtV& a) {
    float sq = 0;
    sq = a.v[0] * a.v[0] + a.v[1] * a.v[1] + a.v[2] * a.v[2];
    if (sq == 0.0f) return {{0, 0, 0}};
    const float len = std::sqrt(sq);
    return {{a.v[0] / len, a.v[1] / len, a.v[2] / len}};
}
// Rotation of v about a by the sum v cos + (a x v) sin + a (a.v)(1 - cos). It holds only for a
// unit axis, so callers normalise the axis first. The grouping of the additions matters, since
// results are compared in bits.
AmtV amt_rotate(const AmtV& v, const AmtV& a, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const AmtV axv = amt_cross(a, v);
    const float ad = a.v[0] * v.v[0] + a.v[1] * v.v[1] + a.v[2] * v.v[2];
    AmtV r;
    for (int i = 0; i < 3; ++i) r.v[i] = (v.v[i] * c + axv.v[i] * s) + a.v[i] * (ad * (1.0f - c));
    return r;
}
// Builds the up row as forward x side and compares all nine lanes by bit pattern, so even the sign
// of a zero counts. A failed ASSERT leaves only this helper; the calling loop goes on to its next
// case.
void amt_expect_rows(const FollowCamera& cam, const AmtV& f, const AmtV& s, const char* what, int n) {
    const AmtV u = amt_cross(f, s);
    const AmtV want[3] = {f, s, u};
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 3; ++i)
            ASSERT_EQ(cam.class_pose.rows[r][i].bits, std::bit_cast<uint32_t>(want[r].v[i]))
                << what << " case " << n << " row " << r << " lane " << i;
}

// Lane by lane by value (a zero of either sign is zero).
void amt_expect_near_rows(const std::array<Ps2Vec, 3>& got, const std::array<Ps2Vec, 3>& want, const char* what) {
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(got[r][i].to_host(), want[r][i].to_host()) << what << " row " << r;
}

CameraHero amt_hero(const Ps2Vec& gravity) {
    CameraHero h;
    h.gravity = gravity;
    return h;
}

TEST(ClassCameraAim, LookAtRoutinesAgreeWithAPlainModel) {
    // The fixed seed repeats the same run, so a reported case number can be found again.
    std::mt19937 rng(1213);
    std::uniform_real_distribution<float> at(-50.0f, 50.0f), dir(-1.0f, 1.0f), off(-1.2f, 1.2f);
    for (int n = 0; n < 2000; ++n) {
        FollowCamera cam;
        cam.class_pose.position = amt_v(at(rng), at(rng), at(rng));
        const Ps2Vec target = amt_v(at(rng), at(rng), at(rng));
        // Mostly straight down, now and then any direction.
        const Ps2Vec gravity = n % 4 == 0 ? amt_v(dir(rng), dir(rng), dir(rng)) : amt_v(0, 0, -1);
        const CameraHero hero = amt_hero(gravity);
        const AmtV d = amt_in(gravity), pos = amt_in(cam.class_pose.position), t = amt_in(target);

        camera_look_at(cam, target, hero);
        // The side row is forward x down: looking along +x with gravity -z it is (0, 1, 0), to the
        // left.
        const AmtV f = amt_normalise({{t.v[0] - pos.v[0], t.v[1] - pos.v[1], t.v[2] - pos.v[2]}});
        amt_expect_rows(cam, f, amt_normalise(amt_cross(f, d)), "look at", n);

        // Zero angles come up on purpose: pitch alone, yaw alone, and both when n is a multiple of
        // 15. A zero draws nothing from the generator, so changing these conditions shifts all
        // later cases.
        const float pitch = n % 3 == 0 ? 0.0f : off(rng), yaw = n % 5 == 0 ? 0.0f : off(rng);
        // The model still uses the position read before the first call, so a match here also needs
        // camera_look_at to leave the position alone.
        camera_look_at_raised(cam, target, amt_f(pitch), amt_f(yaw), hero);
        // Against gravity and 1.5 times its length. It lifts the target and also serves as the up
        // direction below, where normalising removes the length.
        const AmtV raise{{d.v[0] * -1.5f, d.v[1] * -1.5f, d.v[2] * -1.5f}};
        AmtV g = amt_normalise(
            {{t.v[0] + raise.v[0] - pos.v[0], t.v[1] + raise.v[1] - pos.v[1], t.v[2] + raise.v[2] - pos.v[2]}});
        // Pitch comes first, about the side axis of the unturned view, then yaw about up. The side
        // row is taken from the turned forward afterwards, so it stays square to it.
        if (pitch != 0.0f) g = amt_normalise(amt_rotate(g, amt_normalise(amt_cross(raise, g)), pitch));
        if (yaw != 0.0f) g = amt_normalise(amt_rotate(g, amt_normalise(raise), yaw));
        amt_expect_rows(cam, g, amt_normalise(amt_cross(raise, g)), "raised", n);
    }
}

TEST(ClassCameraAim, OffsetsGravityAndDegenerateTargets) {
    FollowCamera cam;
    cam.class_pose.position = amt_v(0, 0, 0);
    const CameraHero down = amt_hero(amt_v(0, 0, -1));
    // Without offsets the raised look is the look at the target 1.5 higher;
    // the basis agrees (row 1 to the left, row 2 up).
    camera_look_at_raised(cam, amt_v(10, 0, -1.5f), {}, {}, down);
    const CameraPoseRows raised = cam.class_pose;
    camera_look_at(cam, amt_v(10, 0, 0), down);
    // Compared by value because the zeros may differ in sign: scaling gravity's 0 lanes by -1.5
    // gives -0.
    amt_expect_near_rows(raised.rows, cam.class_pose.rows, "raised without offsets");
    amt_expect_near_rows(cam.class_pose.rows, {amt_v(1, 0, 0), amt_v(0, 1, 0), amt_v(0, 0, 1)}, "the basis");
    // An offset below 1e-5 turns nothing; at 1e-5 it turns.
    camera_look_at_raised(cam, amt_v(10, 0, -1.5f), amt_f(9.9e-6f), amt_f(-9.9e-6f), down);
    // Both angles are just under the limit and the yaw is negative, so the limit has to apply to
    // the magnitude.
    EXPECT_EQ(cam.class_pose.rows, raised.rows);
    camera_look_at_raised(cam, amt_v(10, 0, -1.5f), {}, amt_f(1e-5f), down);
    // Only y can show so small a turn: it becomes about 1e-5, while the cosine rounds to 1 and
    // leaves x unchanged.
    EXPECT_NE(cam.class_pose.rows[0].y, raised.rows[0].y);
    // A quarter turn of yaw about the up axis: forward goes to +y.
    camera_look_at_raised(cam, amt_v(10, 0, -1.5f), {}, amt_f(1.5707964f), down);
    EXPECT_NEAR(cam.class_pose.rows[0].y.to_host(), 1.0f, 1e-6f);
    // Pitch turns about the side row (toward -z for a positive angle).
    camera_look_at_raised(cam, amt_v(10, 0, -1.5f), amt_f(0.5f), {}, down);
    EXPECT_NEAR(cam.class_pose.rows[0].z.to_host(), -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(cam.class_pose.rows[0].x.to_host(), std::cos(0.5f), 1e-6f);

    // No gravity: forward only, zero side and up rows.
    const CameraHero none = amt_hero({});
    camera_look_at(cam, amt_v(0, 3, 4), none);
    // The offset (0, 3, 4) has length 5, hence 0.6 and 0.8.
    EXPECT_EQ(cam.class_pose.rows[0], amt_v(0, 0.6f, 0.8f));
    EXPECT_EQ(cam.class_pose.rows[1], Ps2Vec{});
    EXPECT_EQ(cam.class_pose.rows[2], Ps2Vec{});
    camera_look_at_raised(cam, amt_v(0, 3, 4), {}, {}, none);
    EXPECT_EQ(cam.class_pose.rows[1], Ps2Vec{});
    EXPECT_EQ(cam.class_pose.rows[2], Ps2Vec{});
    // A target at the position: three zero rows.
    camera_look_at(cam, cam.class_pose.position, down);
    for (const Ps2Vec& r : cam.class_pose.rows) EXPECT_EQ(r, Ps2Vec{});
}

TEST(ClassCameraAim, RotateAboutAxisAgreesWithDoubles) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), ang(-3.2f, 3.2f);
    for (int n = 0; n < 500; ++n) {
        const Ps2Vec v = amt_v(u(rng) * 5, u(rng) * 5, u(rng) * 5);
        const Ps2Vec a = aim_normalise(amt_v(u(rng), u(rng), u(rng)));
        // Slightly past half a turn either way, so the angles cover the full circle.
        const float t = ang(rng);
        const Ps2Vec got = rotate_about_axis(v, a, amt_f(t));
        // Starts from the floats already rounded, so the difference measures only the rotation's
        // own error.
        double vd[3] = {v.x.to_host(), v.y.to_host(), v.z.to_host()};
        double ad[3] = {a.x.to_host(), a.y.to_host(), a.z.to_host()};
        const double c = std::cos(double(t)), s = std::sin(double(t));
        const double dot = vd[0] * ad[0] + vd[1] * ad[1] + vd[2] * ad[2];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            const double want = vd[i] * c + (ad[j] * vd[k] - ad[k] * vd[j]) * s + ad[i] * dot * (1 - c);
            EXPECT_NEAR(got[static_cast<size_t>(i)].to_host(), want, 1e-5) << n << " lane " << i;
        }
    }
}

TEST(ClassCameraAim, HeroAnchorFloors) {
    struct Case {
        const char* what;
        uint32_t level;
        std::array<float, 3> hero;
        float floor;  // the anchor's z is the larger of it and hero z + 0.7
    };
    // The lowest finite float, so hero z + 0.7 wins even at -1000.
    const float none = -std::numeric_limits<float>::max();
    // 47.9 and 48.0 units from (286.16, 447.82) along x.
    const float near_x = 286.16f + 47.9f, far_x = 286.16f + 48.0f;
    // Heights are chosen to tell the floors apart. Off along y, 66 + 0.7 = 66.7 beats 62.4 but
    // would lose to 67.2, so that row fails if the wrong floor is picked.
    const Case cases[] = {
        {"level 5 within 48: floor 62.4", 5, {near_x, 447.82f, 10.0f}, 62.4f},
        {"level 5 at 48.0: floor 67.2", 5, {far_x, 447.82f, 10.0f}, 67.2f},
        {"level 5 off along y", 5, {286.16f, 447.82f - 47.9f, 66.0f}, 62.4f},
        {"level 5 above the floor", 5, {far_x, 447.82f, 70.0f}, 67.2f},
        {"level 16: floor 77.5", 16, {0, 0, -5.0f}, 77.5f},
        {"level 16 above it", 16, {0, 0, 80.0f}, 77.5f},
        {"any other level: no floor", 3, {near_x, 447.82f, -1000.0f}, none},
        {"level 15: no floor", 15, {0, 0, -1000.0f}, none},
    };
    for (const Case& c : cases) {
        // Up axis and gravity are left at the record's defaults; the expected values below rely on
        // these being +z and -z.
        HeroRecord hero;
        hero.position = {amt_f(c.hero[0]), amt_f(c.hero[1]), amt_f(c.hero[2]), amt_f(1)};
        CameraContext context;
        context.hero = &hero;
        HeroAnchor a;
        a.anchor_gain = amt_f(3.0f);
        hero_camera_anchor(a, context, c.level);
        // The raw point keeps the unfloored height; only anchor.z is raised to the floor.
        EXPECT_EQ(a.anchor_raw, amt_v(c.hero[0], c.hero[1], c.hero[2] + 0.69999999f)) << c.what;
        EXPECT_EQ(a.anchor.x, a.anchor_raw.x) << c.what;
        const float raw = c.hero[2] + 0.69999999f;
        EXPECT_EQ(a.anchor.z.to_host(), c.floor > raw ? c.floor : raw) << c.what;
        amt_expect_near_rows({a.anchor_up, {}, {}}, {amt_v(0, 0, 1), {}, {}}, c.what);  // -(0, 0, -1)
        EXPECT_EQ(a.anchor_gain, amt_f(3.0f)) << c.what;  // only the three points are written
    }
    // The up axis is the hero's own; no gravity gives no up direction.
    HeroRecord hero;
    // With up along +y the 0.7 offset moves to y, which an offset fixed to z would miss.
    hero.rotation_matrix[2] = {amt_f(0), amt_f(1), amt_f(0), amt_f(0)};
    hero.gravity_direction = {};
    CameraContext context;
    context.hero = &hero;
    HeroAnchor a;
    hero_camera_anchor(a, context, 0);
    EXPECT_EQ(a.anchor_raw, amt_v(0, 0.69999999f, 0));
    EXPECT_EQ(a.anchor_up, Ps2Vec{});
}

}  // namespace
}  // namespace qz::game
