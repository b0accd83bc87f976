// The first-person look: its start, the 1.5-degree turn, the 84-degree
// pitch limit, the hidden hero, the inverted vertical and the eye's lift.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/look/look_camera.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"
#include "qz-game/tests/support/camera_rig.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

float lct_h(Ps2Float x) { return x.to_host(); }

struct LctRig : test_support::CameraHeroRig {
    bool hits = false;  // every sphere hits, or none
    test_support::RecordingCameraProbes probes;
    LctRig() {
        probes.on_sphere = [this](const Ps2Vec& point, Ps2Float, uint32_t mask) {
            EXPECT_EQ(mask, 18u);
            return CameraProbeHit{hits, point, point, 0, false};
        };
    }
    LctRig(const LctRig&) = delete;
    LctRig& operator=(const LctRig&) = delete;
    CameraContext context() const { return CameraHeroRig::context(1, &probes); }
    FollowCamera start(CameraSettings settings = {}) {
        FollowCamera c = follow_camera_new(context(), settings);
        look_start(c, context(), {{v4(1, 0, 0), v4(0, 1, 0), v4(0, 0, 1)}, v4(-3, 0, 2, 1)});
        return c;
    }
};

float lct_heading(const FollowCamera& c) {
    return std::atan2(lct_h(c.look_pose.rows[0].y), lct_h(c.look_pose.rows[0].x));
}
float lct_pitch(const FollowCamera& c) { return std::asin(lct_h(c.look_pose.rows[0].z)); }

TEST(FirstPersonLook, StartsInTheHerosEyes) {
    struct Case {
        uint8_t body, variant;
        float height;
    };
    const Case cases[] = {{0, 0, 1.6f}, {1, 0, 0.9f}, {1, 1, 1.2f}, {2, 0, 9.5f}, {2, 1, 9.5f}, {3, 0, 1.6f}};
    for (const Case& k : cases) {
        CameraHero h;
        h.body = k.body;
        h.body_variant = k.variant;
        EXPECT_EQ(look_eye_height(h), k.height) << int{k.body} << int{k.variant};
        // The hero record keeps no body variant yet: the start reads 0.
        if (k.variant != 0) continue;
        LctRig rig;
        rig.hero.active_body = k.body;
        rig.hero.position = v4(1, 2, 3, 1);
        FollowCamera c = follow_camera_new(rig.context(), CameraSettings{});
        c.fallback_transition = 3;
        c.ticks_in_mode = 8;
        c.look.pitch_angle = f(1);
        look_start(c, rig.context(), {{v4(0, 1, 0), v4(-1, 0, 0), v4(0, 0, 1)}, v4(0, 0, 0, 1)});
        EXPECT_EQ(c.look_active, 1);
        EXPECT_EQ(c.fallback_transition, 0);
        EXPECT_EQ(c.ticks_in_mode, 0u);
        EXPECT_EQ(c.blend.blend_state, 1);
        EXPECT_EQ(c.blend.rate_a, f(0.05f));
        EXPECT_EQ(c.blend.rate_b, f(0.05f));
        EXPECT_EQ(c.look, LookState{});
        EXPECT_EQ(c.look_pose.position, v4(1, 2, 3 + k.height, 1)) << int{k.body};
        // The captured forward row, kept level about the hero's up.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(lct_h(c.look_pose.rows[0][i]), i == 1 ? 1.0f : 0.0f) << i;
            EXPECT_EQ(lct_h(c.look_pose.rows[2][i]), i == 2 ? 1.0f : 0.0f) << i;
        }
    }
}

// A captured forward row along the hero's up, or of the largest magnitudes,
// still gives the look a level forward row: along the hero's facing when
// the captured row gives no side.
TEST(FirstPersonLook, StartsLevelFromAnyCapturedRow) {
    struct Case {
        const char* what;
        Ps2Vec captured;
        Ps2Vec facing;
        std::array<float, 3> forward;
    };
    const Ps2Float top = Ps2Float::from_bits(0x7F800000u);  // the exponent of all ones
    const Case cases[] = {
        {"straight down", v4(0, 0, -1), v4(0, 1, 0), {0, 1, 0}},
        {"straight up", v4(0, 0, 1), v4(-1, 0, 0), {-1, 0, 0}},
        {"all zero", v4(0, 0, 0), v4(0, -1, 0), {0, -1, 0}},
        {"largest magnitudes", {top, top, ps2::kZero, ps2::kZero}, v4(0, 1, 0), {0.70710677f, 0.70710677f, 0}},
        {"down and forward", v4(3, 0, -4), v4(0, 1, 0), {1, 0, 0}},
    };
    for (const Case& k : cases) {
        LctRig rig;
        rig.hero.rotation_matrix[0] = k.facing;
        FollowCamera c = follow_camera_new(rig.context(), CameraSettings{});
        look_start(c, rig.context(), {{k.captured, v4(0, 1, 0), v4(0, 0, 1)}, v4(0, 0, 0, 1)});
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(lct_h(c.look_pose.rows[0][i]), k.forward[size_t(i)], 1e-6) << k.what << i;
        }
        look_step(c, rig.context());
        EXPECT_NEAR(std::hypot(lct_h(c.look_pose.rows[0].x), lct_h(c.look_pose.rows[0].y)), 1.0f, 1e-6) << k.what;
    }
}

// Full left stick: the smoothed input settles at 1.0 and the view turns by
// |old| * 1.5 degrees * new a tick, never more than 1.5 degrees.
TEST(FirstPersonLook, FullStickTurnsAtMostOneAndAHalfDegreesATick) {
    LctRig rig;
    FollowCamera c = rig.start();
    rig.pad.sticks[2] = f(-1.0f);  // left stick full left
    float before = lct_heading(c);
    float yaw = 0, speed = 0;
    for (int n = 1; n <= 200; ++n) {
        look_step(c, rig.context());
        const float old = yaw;
        const float d = 1.0f - yaw;
        speed = -0.4f * speed + 0.03f * d + speed;
        if (speed > std::fabs(d)) speed = std::fabs(d);
        yaw += speed;
        ASSERT_EQ(lct_h(c.look.yaw), yaw) << n;
        const float turn = std::remainder(lct_heading(c) - before, 6.2831853f);
        const float want = std::fabs(old) * 0.02617994f * yaw;
        ASSERT_NEAR(turn, std::fabs(want) >= 0.00001f ? want : 0.0f, 2e-6) << n;
        ASSERT_LE(turn, 0.02617994f + 2e-6) << n;
        before = lct_heading(c);
    }
    EXPECT_NEAR(lct_h(c.look.yaw), 1.0f, 1e-4);
    // The buttons stand in for the sticks: left turns left, right turns right.
    rig.pad.sticks = {};
    for (uint32_t button : {pad::kLeft, pad::kRight}) {
        LctRig r;
        FollowCamera k = r.start();
        r.pad.buttons = button;
        for (int n = 0; n < 20; ++n) look_step(k, r.context());
        EXPECT_EQ(lct_heading(k) > 0.0f, button == pad::kLeft) << button;
    }
}

// Looking up: the step fades past 64 degrees and the pitch never passes 84.
TEST(FirstPersonLook, PitchStopsAtEightyFourDegrees) {
    for (const bool up : {true, false}) {
        LctRig rig;
        FollowCamera c = rig.start();
        rig.pad.sticks[3] = f(up ? 1.0f : -1.0f);
        float last = 0;
        for (int n = 1; n <= 400; ++n) {
            look_step(c, rig.context());
            const float angle = lct_h(c.look.pitch_angle);
            ASSERT_LE(std::fabs(angle), 1.4660766f) << n;
            ASSERT_GE(std::fabs(angle), std::fabs(last)) << n;
            // Past 64 degrees the steps shrink.
            if (std::fabs(last) > 1.1170107f) {
                ASSERT_LE(std::fabs(angle - last), 0.02617994f) << n;
            }
            last = angle;
            // The forward row follows the pitch angle (up is pitch down in
            // the rotation's sense).
            ASSERT_NEAR(-lct_pitch(c), angle, 5e-4) << n;
        }
        EXPECT_GT(std::fabs(last), 1.4f) << up;
        EXPECT_EQ(last > 0, up);
    }
}

// The vertical input is negated with the setting off; with a blend running
// and the hero's previous state 2 it is held at 0.
TEST(FirstPersonLook, VerticalInput) {
    struct Case {
        const char* what;
        uint8_t normal;
        uint8_t blend;
        uint32_t prev_state;
        int sign;
    };
    const Case cases[] = {
        {"normal", 1, 0, 0, 1},
        {"inverted", 0, 0, 0, -1},
        {"blend, previous state 2", 1, 3, 2, 0},
        {"blend, previous state 3", 1, 3, 3, 1},
        {"no blend, previous state 2", 1, 0, 2, 1},
    };
    for (const Case& k : cases) {
        LctRig rig;
        CameraSettings s;
        s.vertical_normal = k.normal;
        FollowCamera c = rig.start(s);
        c.blend.blend_state = k.blend;
        rig.hero.prev_state = k.prev_state;
        rig.pad.buttons = pad::kUp;
        for (int n = 0; n < 5; ++n) look_step(c, rig.context());
        const float p = lct_h(c.look.pitch);
        EXPECT_EQ(p > 0 ? 1 : p < 0 ? -1 : 0, k.sign) << k.what;
    }
}

// The hero hides only once the blend into the look has ended.
TEST(FirstPersonLook, TheHeroHidesOnceTheBlendEnds) {
    LctRig rig;
    FollowCamera c = rig.start();
    c.blend.blend_state = 3;
    look_step(c, rig.context());
    EXPECT_EQ(c.look.hide_hero, 0);
    c.blend.blend_state = 0;
    look_step(c, rig.context());
    EXPECT_EQ(c.look.hide_hero, 1);
}

// Looking steeply up the eye moves forward toward 0.5; in a wall it comes
// back one more step.
TEST(FirstPersonLook, TheEyeLiftsWhenLookingSteeplyUp) {
    for (const bool wall : {false, true}) {
        LctRig rig;
        rig.hits = wall;
        FollowCamera c = rig.start();
        rig.pad.sticks[3] = f(1.0f);
        for (int n = 1; n <= 300; ++n) {
            look_step(c, rig.context());
            ASSERT_GE(lct_h(c.look.lift), 0.0f) << n;
            ASSERT_LE(lct_h(c.look.lift), 0.5f) << n;
            const float eye_x = lct_h(c.look_pose.position.x);
            ASSERT_NEAR(eye_x, lct_h(c.look.lift), 1e-5) << n;  // the hero faces +x at the origin
        }
        if (wall) {
            EXPECT_LT(lct_h(c.look.lift), 0.45f);
        } else {
            EXPECT_GT(lct_h(c.look.lift), 0.45f);
        }
        EXPECT_GT(rig.probes.spheres().size(), 0u);
    }
}

}  // namespace
}  // namespace qz::game
