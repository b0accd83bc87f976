// The orbit camera: its start, steering, the tick against a plainly written
// model, and the end at 32 degrees.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "qz-game/src/cameras/camera_commands.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/orbit/orbit_camera.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/camera_spring_model.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

float oct_h(Ps2Float x) { return x.to_host(); }

using test_support::plain_camera_spring;

struct OctRig {
    HeroRecord hero;
    OctRig() { hero.position = v4(0, 0, 0, 1); }
    CameraContext context() {
        CameraContext c;
        c.hero = &hero;
        return c;
    }
    FollowCamera make() { return follow_camera_new(context(), CameraSettings{}); }
    void command(FollowCamera& c, const CameraCommand& k) {
        follow_camera_apply_commands(c, {k}, context(), scripted_camera_commands_built());
    }
};

CameraCommand oct_command(uint32_t sub, int32_t mode, std::array<float, 3> centre) {
    CameraCommand k;
    k.kind = 8;
    k.put_u32(4, sub).put_u32(40, static_cast<uint32_t>(mode));
    for (size_t i = 0; i < 3; ++i) k.put_f32(16 + 4 * i, f(centre[i]));
    return k;
}

TEST(OrbitCamera, StartPlacesTheCameraLookingBackAtTheCentre) {
    OctRig rig;
    FollowCamera c = rig.make();
    c.scripted_active = 1;
    c.look_active = 1;
    c.blend.blend_state = 3;
    c.ticks_in_mode = 4;
    CameraCommand k = oct_command(0, 1, {5, 6, 7});
    k.put_f32(36, f(0.5f));
    rig.command(c, k);
    const OrbitState& o = c.orbit;
    EXPECT_EQ(c.orbit_active, 1);
    EXPECT_EQ(c.scripted_active, 0);
    EXPECT_EQ(c.look_active, 0);
    EXPECT_EQ(c.blend.blend_state, 0);
    EXPECT_EQ(c.ticks_in_mode, 0u);
    EXPECT_EQ(o.end, 2);
    EXPECT_EQ(o.snap_center, 1);
    EXPECT_EQ(o.yaw_offset, f(0.5f));
    EXPECT_EQ(o.center, v4(5, 6, 7, 1));
    EXPECT_EQ(o.gain, (std::array<Ps2Float, 5>{f(0.07f), f(1), f(0.07f), f(1), f(0.07f)}));
    EXPECT_EQ(o.damping, (std::array<Ps2Float, 5>{f(0.04f), f(0.04f), f(0.04f), f(0.99f),
                                                   f(0.04f)}));
    EXPECT_EQ(o.target, (std::array<Ps2Float, 5>{f(3.14159265f), f(0.2617994f), f(0.01f),
                                                  f(0.08726646f), ps2::kZero}));
    // Placed at yaw pi, then the offset added to the yaw: pi + 0.5 wraps to
    // 0.5 - pi.
    EXPECT_EQ(o.current[0], f((3.14159265f + 0.5f - 3.14159265f) - 3.14159265f));
    const float p = 0.2617994f;
    EXPECT_NEAR(oct_h(c.orbit_pose.position.x), 5 + 0.01f * std::cos(p) * std::cos(3.14159265f), 1e-6);
    EXPECT_NEAR(oct_h(c.orbit_pose.position.z), 7 + 0.01f * std::sin(p), 1e-6);
    EXPECT_EQ(o.angles[0], ps2::kZero);
    EXPECT_NEAR(oct_h(o.angles[1]), p + 0.08726646f, 1e-6);
    EXPECT_NEAR(oct_h(o.angles[2]), 0.5f, 1e-6);
}

// Steering: mode > 0 sets the roll, eases the view pitch and the yaw offset
// but never the distance; mode 0 adds the steps; mode -1 re-anchors first.
TEST(OrbitCamera, Steering) {
    struct Case {
        const char* what;
        int32_t mode;
        float roll, distance_target, view_pitch_target, yaw_offset;
    };
    const float vp = 0.08726646f;
    const Case cases[] = {
        {"mode 1", 1, 0.3f * 0.5f, 0.01f, vp + (1.0f - vp) * 0.05f, 0.25f},
        {"mode 0", 0, 0.2f, 0.01f + 2.0f, vp, 0},
        {"mode -1", -1, 0.2f, 6.0f + 2.0f, 12.5663605f, 0},
    };
    for (const Case& k : cases) {
        OctRig rig;
        FollowCamera c = rig.make();
        rig.command(c, oct_command(0, 0, {0, 0, 0}));
        CameraCommand s = oct_command(1, k.mode, {1, 2, 3});
        s.put_f32(8, f(0.2f)).put_f32(12, f(2.0f)).put_f32(28, f(0.3f)).put_f32(32, f(1.0f));
        s.put_f32(36, f(0.25f));
        rig.command(c, s);
        EXPECT_EQ(oct_h(c.orbit.roll), k.roll) << k.what;
        EXPECT_EQ(oct_h(c.orbit.target[2]), k.distance_target) << k.what;
        EXPECT_EQ(oct_h(c.orbit.target[3]), k.view_pitch_target) << k.what;
        EXPECT_EQ(oct_h(c.orbit.yaw_offset), k.yaw_offset) << k.what;
        EXPECT_EQ(c.orbit.target_center, v4(1, 2, 3, 1)) << k.what;
    }
    // Not running: steering and ending change nothing.
    OctRig rig;
    FollowCamera c = rig.make();
    const OrbitState before = c.orbit;
    rig.command(c, oct_command(1, 0, {1, 2, 3}));
    rig.command(c, oct_command(2, 0, {1, 2, 3}));
    EXPECT_EQ(c.orbit, before);
}

// One tick against a plain model: the yaw spring toward offset + target,
// the centre's own spring (0.3 of the gap, clamped to it) once the start's
// snap is off, the position on the orbit and the angles looking back.
TEST(OrbitCamera, TickAgainstAPlainModel) {
    OctRig rig;
    FollowCamera c = rig.make();
    rig.command(c, oct_command(0, 0, {0, 0, 0}));
    c.orbit.snap_center = 0;
    rig.command(c, oct_command(1, 0, {4, -2, 1}));
    // A yaw target off pi (as a re-anchoring leaves it) and an offset.
    c.orbit.target[0] = f(1.0f);
    c.orbit.yaw_offset = f(0.4f);
    OrbitState m = c.orbit;
    float cx = 0, cy = 0, cz = 0, vx = 0, vy = 0, vz = 0;
    auto centre_step = [](float& centre, float& v, float target) {
        const float d = target - centre;
        v = 0.3f * d - 0.3f * v + v;
        if (v > std::fabs(d)) v = std::fabs(d);
        if (v < -std::fabs(d)) v = -std::fabs(d);
        centre += v;
    };
    for (int n = 1; n <= 30; ++n) {
        orbit_camera_step(c);
        const Ps2Float yaw_target = f(oct_h(m.yaw_offset) + oct_h(m.target[0]));
        for (size_t i = 0; i < 5; ++i) {
            float v = oct_h(m.velocity[i]);
            m.current[i] = f(plain_camera_spring(oct_h(m.current[i]), oct_h(i == 0 ? yaw_target : m.target[i]),
                                        oct_h(m.gain[i]), oct_h(m.damping[i]), oct_h(m.limit[i]), v, i != 2));
            m.velocity[i] = f(v);
        }
        centre_step(cx, vx, 4);
        centre_step(cy, vy, -2);
        centre_step(cz, vz, 1);
        ASSERT_EQ(c.orbit.current, m.current) << n;
        ASSERT_EQ(c.orbit.center, v4(cx, cy, cz, 1)) << n;
        ASSERT_EQ(c.orbit.ticks, static_cast<uint32_t>(n));
        const float yaw = oct_h(m.current[0]), pitch = oct_h(m.current[1]), r = oct_h(m.current[2]);
        ASSERT_NEAR(oct_h(c.orbit_pose.position.x), cx + r * std::cos(pitch) * std::cos(yaw), 1e-5) << n;
        ASSERT_NEAR(oct_h(c.orbit_pose.position.z), cz + r * std::sin(pitch), 1e-5) << n;
        // The forward row points back at the centre in the horizontal.
        const float fx = oct_h(c.orbit_pose.rows[0].x), fy = oct_h(c.orbit_pose.rows[0].y);
        ASSERT_NEAR(std::atan2(fy, fx), std::remainder(yaw + 3.14159265f, 6.2831853f), 1e-4) << n;
    }
}

// The end command measures how far the output faces from the hero: 32
// degrees or more cuts; within them the camera blends back when nearer
// than 8, else it cuts. The next step ends the camera either way.
TEST(OrbitCamera, EndAtThirtyTwoDegrees) {
    struct Case {
        const char* what;
        float degrees, distance;
        uint8_t end;
    };
    const float bar = 0.5585054f * 180.0f / 3.14159265f;  // read back as the bar's own float
    const Case cases[] = {
        {"exactly at the bar", bar, 5, 0},
        {"facing the hero, near", 0, 5, 1},
        {"31.9 degrees, near", 31.9f, 5, 1},
        {"32.1 degrees, near", 32.1f, 5, 0},
        {"-32.1 degrees, near", -32.1f, 5, 0},
        {"facing the hero, 8 away", 0, 8, 0},
        {"facing away across pi", 179, 5, 0},
    };
    for (const Case& k : cases) {
        OctRig rig;
        FollowCamera c = rig.make();
        rig.command(c, oct_command(0, 0, {0, 0, 0}));
        // The output stands at (-d, 0) and looks along +x turned by the angle.
        c.view.eye = {f(-k.distance), ps2::kZero, ps2::kZero};
        c.view.second[2] = k.degrees == bar ? f(0.5585054f) : f(k.degrees * 3.14159265f / 180.0f);
        rig.command(c, oct_command(2, 0, {0, 0, 0}));
        EXPECT_EQ(c.orbit.end, k.end) << k.what;
        c.blend.blend_state = 0;
        c.ticks_in_mode = 3;
        const std::optional<CameraPoseRows> from = orbit_camera_run(c, rig.context());
        EXPECT_EQ(c.orbit_active, 0) << k.what;
        EXPECT_EQ(c.orbit.end, 2) << k.what;
        EXPECT_EQ(c.ticks_in_mode, 0u) << k.what;
        EXPECT_EQ(c.main_saved, c.main) << k.what;
        EXPECT_EQ(from.has_value(), k.end == 1) << k.what;
        EXPECT_EQ(c.blend.blend_state, k.end == 1 ? 1 : 0) << k.what;
        if (k.end == 1) {
            EXPECT_EQ(c.blend.rate_a, f(0.018f)) << k.what;
        }
    }
}

}  // namespace
}  // namespace qz::game
