/*
 * Checks the platform math against values that can be worked out by hand: rotations, matrix
 * inversion and frustum tests. Each test runs its cases through the library and compares with a
 * tolerance of 1e-5 where floats may round. The tests share only the vector comparison helper and
 * keep no state between them.
 */
#include "platform/src/math.hpp"

#include <gtest/gtest.h>

#include "platform/src/camera.hpp"

namespace qz::platform {
namespace {

void expect_near(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(Math, YawPitchRollRoundTripAndLookDirections) {
    struct Case {
        float yaw, pitch, roll;
    };
    // Yaw and roll stay within ±π and pitch within ±π/2. Beyond those ranges the same rotation has
    // another set of angles, so the numbers would not come back unchanged.
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {0.5f, -0.3f, 0.2f}, {-2.5f, 1.2f, -0.7f}, {3.0f, 0.0f, 0.0f}}) {
        const auto back = Quat::from_euler_yxz(c.yaw, c.pitch, c.roll).to_euler_yxz();
        EXPECT_NEAR(back[0], c.yaw, 1e-5f);
        EXPECT_NEAR(back[1], c.pitch, 1e-5f);
        EXPECT_NEAR(back[2], c.roll, 1e-5f);
    }
    struct Look {
        const char* what;
        Vec3 dir;
        Vec3 forward;
    };
    for (const Look& l : std::vector<Look>{{"along -z", {0, 0, -5}, {0, 0, -1}},
                                           {"along +x", {2, 0, 0}, {1, 0, 0}},
                                           {"straight down", {0, -3, 0}, {0, -1, 0}},
                                           {"zero length keeps -z", {0, 0, 0}, {0, 0, -1}}}) {
        const Quat q = Quat::look_to(l.dir, {0, 1, 0});
        expect_near(q.rotate({0, 0, -1}), l.forward, l.what);
        // The right axis must keep length 1 even for a zero direction.
        EXPECT_NEAR(length(q.rotate({1, 0, 0})), 1.0f, 1e-5f) << l.what;
    }
    // Looking along +x with y up: right is +z (right = forward × up).
    expect_near(Quat::look_to({1, 0, 0}, {0, 1, 0}).rotate({1, 0, 0}), {0, 0, 1}, "right axis");
}

TEST(Math, InverseUndoesATransform) {
    // The uneven scale makes a plain transpose of the rotation part insufficient as an inverse.
    const Transform t{{1, -2, 3}, Quat::from_euler_yxz(0.4f, 0.3f, -0.2f), {2, 2, 0.5f}};
    const Mat4 m = t.matrix();
    const Mat4 id = m * m.inverse();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(id.m[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
    // Rotation and scale leave the origin where it is, so only the translation shows.
    expect_near(m.transform_point({0, 0, 0}), {1, -2, 3}, "translation");
    EXPECT_EQ(Mat4{}.inverse(), Mat4{}) << "a singular matrix gives zeros";
}

TEST(Math, FrustumWithACustomFarPlane) {
    // An orthographic 20 x 20 view looking down -z from the origin, far plane at 50.
    OrthographicProjection o;
    o.update(20, 20);
    const Transform cam{};
    const Frustum f = frustum_with_custom_far(o.clip_from_view(), cam.translation, cam.back(), 50);
    struct Case {
        Vec3 p;
        bool inside;
    };
    // The half width is 10, so x = 9 passes and 11 fails; depth 49 passes and 51 fails.
    for (const Case& c : std::vector<Case>{{{0, 0, -10}, true},
                                           {{9, -9, -49}, true},
                                           {{11, 0, -10}, false},
                                           {{0, 0, -51}, false}})
        EXPECT_EQ(f.contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
}

}  // namespace
}  // namespace qz::platform
