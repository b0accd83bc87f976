// The scripted camera: its start, the four kinds of tick against a plainly
// written model, its commands and its end.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "qz-game/src/cameras/camera_commands.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/scripted/scripted_camera.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_rig.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/camera_spring_model.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

float sct_h(Ps2Float x) { return x.to_host(); }

using test_support::plain_camera_spring;

struct SctRig : test_support::CameraHeroRig {
    OtherClassCameras classes;
    SctRig() : CameraHeroRig(10) {}
    FollowCamera make() { return follow_camera_new(context(), CameraSettings{}); }
};

CameraCommand sct_start(uint8_t kind, std::array<float, 3> p, std::array<float, 3> a, uint32_t ticks) {
    CameraCommand k;
    k.kind = 0;
    k.option = kind;
    k.option2 = 7;
    for (size_t i = 0; i < 3; ++i) k.put_f32(4 + 4 * i, f(p[i])).put_f32(16 + 4 * i, f(a[i]));
    k.put_u32(28, ticks);
    return k;
}

CameraCommand sct_target(std::array<float, 3> p, std::array<float, 3> a, bool set_p = true, bool set_a = true) {
    CameraCommand k;
    k.kind = 1;
    k.put_u32(4, set_p ? 1 : 0).put_u32(20, set_a ? 1 : 0);
    for (size_t i = 0; i < 3; ++i) k.put_f32(8 + 4 * i, f(p[i])).put_f32(24 + 4 * i, f(a[i]));
    return k;
}

// The plain model of the timed kind: eased fraction of the ticks done.
float sct_model_ease(int total, int left) {
    if (total == 0) return 1.0f;
    const float t = static_cast<float>(total - left) / static_cast<float>(total);
    if (t == 0.0f) return 0.0f;
    if (t == 1.0f) return 1.0f;
    return (1.0f - std::cos(3.14159265f * t)) / 2.0f;
}

TEST(ScriptedCamera, StartPlacesTheCameraAndEndsTheLook) {
    SctRig rig;
    FollowCamera c = rig.make();
    c.look_active = 1;
    c.ticks_in_mode = 9;
    c.scripted.end_request = 1;
    c.scripted.springs_set = 1;
    c.scripted.velocities[4] = f(2);
    follow_camera_apply_commands(c, {sct_start(1, {1, 2, 3}, {0.25f, 0.5f, 1.0f}, 12)}, rig.context(),
                                 scripted_camera_commands_built());
    EXPECT_EQ(c.scripted_active, 1);
    EXPECT_EQ(c.look_active, 0);
    EXPECT_EQ(c.ticks_in_mode, 0u);
    EXPECT_EQ(c.scripted.end_request, 0u);
    EXPECT_EQ(c.scripted.springs_set, 0u);
    EXPECT_EQ(c.scripted.velocities, (std::array<Ps2Float, 6>{}));
    EXPECT_EQ(c.scripted.kind, 1);
    EXPECT_EQ(c.scripted.option2, 7);
    EXPECT_EQ(c.scripted.ticks_left, 12);
    EXPECT_EQ(c.scripted.ticks_total, 12);
    EXPECT_EQ(c.scripted_pose.position, v4(1, 2, 3, 1));
    EXPECT_EQ(c.scripted.target_position, v4(1, 2, 3, 1));
    EXPECT_EQ(c.scripted.angles, (std::array<Ps2Float, 3>{f(0.25f), f(0.5f), f(1.0f)}));
    EXPECT_EQ(c.scripted.target_angles, c.scripted.angles);
    EXPECT_EQ(c.view.eye, (std::array<Ps2Float, 3>{f(1), f(2), f(3)}));
    // Rows of (0.25, 0.5, 1.0): forward (cos y cos z, cos y sin z, -sin y),
    // up (.., .., cos x cos y).
    EXPECT_NEAR(sct_h(c.scripted_pose.rows[0].x), std::cos(0.5f) * std::cos(1.0f), 1e-6);
    EXPECT_NEAR(sct_h(c.scripted_pose.rows[0].y), std::cos(0.5f) * std::sin(1.0f), 1e-6);
    EXPECT_NEAR(sct_h(c.scripted_pose.rows[0].z), -std::sin(0.5f), 1e-6);
    EXPECT_NEAR(sct_h(c.scripted_pose.rows[2].z), std::cos(0.25f) * std::cos(0.5f), 1e-6);
    EXPECT_NEAR(sct_h(c.scripted_pose.rows[1].z), std::sin(0.25f) * std::cos(0.5f), 1e-6);
    // Kind 27 starts only while none runs.
    CameraCommand again = sct_start(1, {5, 5, 5}, {0, 0, 0}, 1);
    again.kind = 27;
    follow_camera_apply_commands(c, {again}, rig.context(), scripted_camera_commands_built());
    EXPECT_EQ(c.scripted_pose.position, v4(1, 2, 3, 1));
    c.scripted_active = 0;
    follow_camera_apply_commands(c, {again}, rig.context(), scripted_camera_commands_built());
    EXPECT_EQ(c.scripted_pose.position, v4(5, 5, 5, 1));
}

// Kind 2 over 10 ticks: the eased fraction of the ticks done each tick, from
// where the camera is; on the 10th tick it sits on the target and stays.
TEST(ScriptedCamera, TimedKindOverTenTicksAgainstAPlainModel) {
    SctRig rig;
    FollowCamera c = rig.make();
    follow_camera_apply_commands(c, {sct_start(2, {0, 0, 2}, {0, 0, 3.0f}, 10), sct_target({10, -5, 4}, {0, 0.4f, -3.0f})},
                                 rig.context(), scripted_camera_commands_built());
    float px = 0, py = 0, pz = 2, yaw = 3.0f;
    for (int n = 1; n <= 14; ++n) {
        scripted_camera_step(c, rig.hero.position, ps2::kZero);
        const float e = sct_model_ease(10, n <= 10 ? 10 - n : 0);
        px = px + e * (10.0f - px);
        py = py + e * (-5.0f - py);
        pz = pz + e * (4.0f - pz);
        // Heading from 3.0 toward -3.0 the short way, across pi.
        float d = -3.0f - yaw;
        if (d > 3.14159265f) d = (d - 3.14159265f) - 3.14159265f;
        if (d < -3.14159265f) d = (d + 3.14159265f) + 3.14159265f;
        yaw = yaw + e * d;
        if (yaw > 3.14159265f) yaw = (yaw - 3.14159265f) - 3.14159265f;
        if (yaw >= 3.14159265f) yaw = (yaw - 3.14159265f) - 3.14159265f;
        ASSERT_EQ(sct_h(c.scripted_pose.position.x), px) << n;
        ASSERT_EQ(sct_h(c.scripted_pose.position.y), py) << n;
        ASSERT_EQ(sct_h(c.scripted_pose.position.z), pz) << n;
        ASSERT_EQ(sct_h(c.scripted.angles[2]), yaw) << n;
        ASSERT_EQ(c.scripted.ticks, static_cast<uint32_t>(n));
        if (n >= 10) {
            ASSERT_EQ(c.scripted_pose.position, v4(10, -5, 4, 1)) << n;
            ASSERT_EQ(c.scripted.angles[1], f(0.4f)) << n;
            ASSERT_EQ(c.scripted.angles[2], f(-3.0f)) << n;
        }
    }
    // A total of 0 counts as the end: the first tick snaps.
    follow_camera_apply_commands(c, {sct_start(2, {0, 0, 0}, {0, 0, 0}, 0), sct_target({1, 2, 3}, {0.1f, 0.2f, 0.3f})},
                                 rig.context(), scripted_camera_commands_built());
    scripted_camera_step(c, rig.hero.position, ps2::kZero);
    EXPECT_EQ(c.scripted_pose.position, v4(1, 2, 3, 1));
    EXPECT_EQ(c.scripted.angles, (std::array<Ps2Float, 3>{f(0.1f), f(0.2f), f(0.3f)}));
}

// Kind 1 snaps; kind 0 springs with the built-in figures until command 3
// gives its own; a target command sets only what its flags name.
TEST(ScriptedCamera, SnapAndSprings) {
    SctRig rig;
    FollowCamera c = rig.make();
    follow_camera_apply_commands(c, {sct_start(1, {0, 0, 0}, {0, 0, 0}, 0), sct_target({4, 0, 0}, {0, 0, 1}, true, false)},
                                 rig.context(), scripted_camera_commands_built());
    scripted_camera_step(c, rig.hero.position, ps2::kZero);
    EXPECT_EQ(c.scripted_pose.position, v4(4, 0, 0, 1));
    EXPECT_EQ(c.scripted.angles[2], ps2::kZero);  // the angles' flag was off

    struct Case {
        const char* what;
        bool own;
        std::array<float, 6> figures;
    };
    const Case cases[] = {
        {"built-in", false, {0.3f, 0.3f, 1.0f, 0.05f, 0.3f, 1.0f}},
        {"own", true, {0.1f, 0.5f, 0.25f, 0.2f, 0.1f, 0.5f}},
    };
    for (const Case& k : cases) {
        follow_camera_apply_commands(c, {sct_start(0, {0, 0, 0}, {0, 0, 0}, 0), sct_target({9, -9, 3}, {0, 0, 2})},
                                     rig.context(), scripted_camera_commands_built());
        if (k.own) {
            CameraCommand s;
            s.kind = 3;
            for (size_t i = 0; i < 6; ++i) s.put_f32(4 + 4 * i, f(k.figures[i]));
            follow_camera_apply_commands(c, {s}, rig.context(), scripted_camera_commands_built());
        }
        float vx = 0, vz = 0, va = 0;
        float x = 0, z = 0, a = 0;
        const auto& g = k.figures;
        for (int n = 0; n < 5; ++n) {
            scripted_camera_step(c, rig.hero.position, ps2::kZero);
            x = plain_camera_spring(x, 9, g[0], g[1], g[2], vx, false);
            z = plain_camera_spring(z, 3, g[0], g[1], g[2], vz, false);
            a = plain_camera_spring(a, 2, g[3], g[4], g[5], va, true);
            EXPECT_EQ(c.scripted_pose.position.x, f(x)) << k.what << n;
            EXPECT_EQ(c.scripted_pose.position.z, f(z)) << k.what << n;
            EXPECT_EQ(c.scripted.angles[2], f(a)) << k.what << n;
        }
    }
}

// Kind 3 swings about the hero toward the target and snaps when its ticks
// run out.
TEST(ScriptedCamera, OrbitAboutTheHeroSnapsWhenItsTicksRunOut) {
    SctRig rig;
    FollowCamera c = rig.make();
    c.view.eye = {f(10), f(-4), f(0)};
    c.view.second = {ps2::kZero, ps2::kZero, f(1.5707964f)};
    follow_camera_apply_commands(c, {sct_start(3, {0, 0, 0}, {0, 0, 0}, 4)}, rig.context(),
                                 scripted_camera_commands_built());
    // It starts where the output is, 4 away from the hero, heading -90 degrees.
    EXPECT_EQ(c.scripted_pose.position, v4(10, -4, 0, 1));
    EXPECT_EQ(c.scripted.angles[2], f(1.5707964f));
    EXPECT_EQ(c.scripted.orbit_center, v4(10, 0, 0, 1));
    EXPECT_NEAR(sct_h(c.scripted.orbit_yaw), -1.5707964f, 1e-6);
    EXPECT_EQ(c.scripted.orbit_pitch, ps2::kZero);
    EXPECT_EQ(c.scripted.orbit_distance, f(4));
    EXPECT_EQ(c.scripted.ease_a, ps2::kOne);
    EXPECT_EQ(c.scripted.ease_b, ps2::kZero);
    // The target 6 to the hero's +y: the camera stays on the circle about
    // the hero while its distance eases from 4 to 6.
    follow_camera_apply_commands(c, {sct_target({10, 6, 0}, {0, 0, -1.5707964f})}, rig.context(),
                                 scripted_camera_commands_built());
    for (int n = 1; n <= 3; ++n) {
        scripted_camera_step(c, rig.hero.position, c.scripted.angles[2]);
        EXPECT_EQ(c.scripted.target_orbit[2], f(6)) << n;
        const float dx = sct_h(c.scripted_pose.position.x) - 10, dy = sct_h(c.scripted_pose.position.y);
        EXPECT_NEAR(std::hypot(dx, dy), sct_h(c.scripted.orbit_distance), 1e-5) << n;
        EXPECT_GT(sct_h(c.scripted.orbit_distance), 4.0f) << n;
        EXPECT_LT(sct_h(c.scripted.orbit_distance), 6.0f) << n;
    }
    EXPECT_EQ(c.scripted.ticks_left, 1);
    scripted_camera_step(c, rig.hero.position, c.scripted.angles[2]);
    EXPECT_EQ(c.scripted.ticks_left, 0);
    EXPECT_EQ(c.scripted_pose.position, v4(10, 6, 0, 1));
    EXPECT_EQ(c.scripted.angles[2], f(-1.5707964f));
    scripted_camera_step(c, rig.hero.position, c.scripted.angles[2]);
    EXPECT_EQ(c.scripted_pose.position, v4(10, 6, 0, 1));
}

// Kind 3's yaw goes the long way round when the target's bearing turns one
// way by more than 20 degrees and the target heading the other way: the
// raw difference, negated when its sign differs from the heading's.
TEST(ScriptedCamera, OrbitYawTheLongWayRound) {
    struct Case {
        const char* what;
        std::array<float, 2> target;  // about the hero at (10, 0, 0)
        float heading;                // the target angle z (the output faces 0)
        float step;                   // the yaw's change over the first tick, before e(t)
    };
    const Case cases[] = {
        {"left, heading right: the long way", {10, 4}, -1.0f, -1.5707964f},
        {"left, heading left: the short way", {10, 4}, 1.0f, 1.5707964f},
        {"right, heading left: the long way", {10, -4}, 1.0f, 1.5707964f},
        {"left, heading within 20 degrees", {10, 4}, -0.3f, 1.5707964f},
        {"by less than 20 degrees", {14, 1}, -1.0f, 0.24497867f},
    };
    for (const Case& k : cases) {
        SctRig rig;
        FollowCamera c = rig.make();
        c.view.eye = {f(14), ps2::kZero, ps2::kZero};
        c.view.second = {};
        follow_camera_apply_commands(
            c, {sct_start(3, {0, 0, 0}, {0, 0, 0}, 4), sct_target({k.target[0], k.target[1], 0}, {0, 0, k.heading})},
            rig.context(), scripted_camera_commands_built());
        ASSERT_EQ(c.scripted.orbit_yaw, ps2::kZero) << k.what;
        scripted_camera_step(c, rig.hero.position, ps2::kZero);
        const float e = (1.0f - std::cos(3.14159265f * 0.25f)) / 2.0f;
        EXPECT_NEAR(sct_h(c.scripted.orbit_yaw), e * k.step, 1e-6) << k.what;
    }
}

// The distance eases along h(t) = (1 - a) t + (a - b) t^2 + b t^3 with
// b = (ease_b - 1) - a; with the start's eases that is 3t^2 - 2t^3.
TEST(ScriptedCamera, OrbitDistanceEaseAgainstAPlainModel) {
    struct Case {
        const char* what;
        bool set;
        float ease_a, ease_b;
    };
    const Case cases[] = {{"start's eases", false, 1, 0}, {"command 2", true, 0.5f, 2.0f}};
    for (const Case& k : cases) {
        SctRig rig;
        FollowCamera c = rig.make();
        c.view.eye = {f(14), f(0), f(0)};
        follow_camera_apply_commands(c, {sct_start(3, {0, 0, 0}, {0, 0, 0}, 8), sct_target({18, 0, 0}, {0, 0, 0})},
                                     rig.context(), scripted_camera_commands_built());
        if (k.set) {
            CameraCommand e;
            e.kind = 2;
            e.put_f32(4, f(k.ease_a)).put_f32(8, f(k.ease_b));
            follow_camera_apply_commands(c, {e}, rig.context(), scripted_camera_commands_built());
        }
        float dist = 4.0f;
        for (int n = 1; n < 8; ++n) {
            scripted_camera_step(c, rig.hero.position, ps2::kZero);
            const float t = static_cast<float>(n) / 8.0f;
            const float a = k.ease_a, b = (k.ease_b - 1.0f) - a;
            const float h = (1.0f - a) * t + (a - b) * t * t + b * t * t * t;
            dist = dist + (8.0f - dist) * h;
            ASSERT_EQ(sct_h(c.scripted.orbit_distance), dist) << k.what << n;
        }
    }
}

// Command 4 changes the kind; to 2 or 3 with new ticks, to 3 anchored about
// the hero where the camera is.
TEST(ScriptedCamera, KindCommand) {
    SctRig rig;
    FollowCamera c = rig.make();
    follow_camera_apply_commands(c, {sct_start(1, {10, 3, 0}, {0, 0, 0}, 0)}, rig.context(),
                                 scripted_camera_commands_built());
    struct Case {
        uint8_t kind;
        int32_t ticks_after;
        bool anchored;
    };
    const Case cases[] = {{0, 0, false}, {2, 6, false}, {3, 6, true}, {1, 0, false}};
    for (const Case& k : cases) {
        c.scripted.ticks_left = c.scripted.ticks_total = 0;
        c.scripted.orbit_distance = ps2::kZero;
        CameraCommand m;
        m.kind = 4;
        m.option = k.kind;
        m.put_u32(4, 6);
        follow_camera_apply_commands(c, {m}, rig.context(), scripted_camera_commands_built());
        EXPECT_EQ(c.scripted.kind, k.kind);
        EXPECT_EQ(c.scripted.ticks_left, k.ticks_after) << int{k.kind};
        EXPECT_EQ(c.scripted.ticks_total, k.ticks_after) << int{k.kind};
        EXPECT_EQ(c.scripted.orbit_distance, k.anchored ? f(3) : ps2::kZero) << int{k.kind};
    }
}

// Command 5 asks; the next step ends the camera: kinds 2 and 4 blend back
// from the scripted pose (4 slower with rate word 1), kind 0 first puts the
// scripted pose behind the hero and cuts, the others cut.
TEST(ScriptedCamera, EndKinds) {
    struct Case {
        uint8_t kind;
        uint32_t rate_word;
        bool blends;
        float rate;
    };
    const Case cases[] = {{0, 0, false, 0}, {1, 0, false, 0}, {2, 1, true, 0.018f},
                          {3, 0, false, 0}, {4, 0, true, 0.018f}, {4, 1, true, 0.01f}};
    for (const Case& k : cases) {
        SctRig rig;
        rig.hero.rotation_matrix[0] = v4(0, 2, 0);
        rig.hero.rotation_matrix[2] = v4(0, 0, 0.5f);
        FollowCamera c = rig.make();
        c.blend.rate_a = c.blend.rate_b = ps2::kZero;
        follow_camera_apply_commands(c, {sct_start(1, {1, 2, 3}, {0, 0, 0}, 0)}, rig.context(),
                                     scripted_camera_commands_built());
        CameraCommand end;
        end.kind = 5;
        end.option = k.kind;
        end.put_u32(4, k.rate_word);
        follow_camera_apply_commands(c, {end}, rig.context(), scripted_camera_commands_built());
        EXPECT_EQ(c.scripted.end_request, 1u);
        EXPECT_EQ(c.scripted_active, 1);
        c.ticks_in_mode = 5;
        const std::optional<CameraPoseRows> from = scripted_camera_run(c, rig.context(), camera_hero_of(rig.hero));
        EXPECT_EQ(c.scripted_active, 0) << int{k.kind};
        EXPECT_EQ(c.scripted.end_request, 0u) << int{k.kind};
        EXPECT_EQ(c.ticks_in_mode, 0u) << int{k.kind};
        EXPECT_EQ(c.main_saved, c.main) << int{k.kind};
        EXPECT_EQ(from.has_value(), k.blends) << int{k.kind};
        EXPECT_EQ(c.blend.blend_state, k.blends ? 1 : 0) << int{k.kind};
        EXPECT_EQ(c.blend.rate_a, f(k.rate)) << int{k.kind};
        EXPECT_EQ(c.blend.rate_b, f(k.rate)) << int{k.kind};
        if (k.blends) {
            EXPECT_EQ(from->position, v4(1, 2, 3, 1));
        }
        // One unit behind along the hero's facing and 1.2 up along his up row.
        const Ps2Vec behind = k.kind == 0 ? v4(10, -1, 1.2f, 1) : v4(1, 2, 3, 1);
        EXPECT_EQ(c.scripted_pose.position, behind) << int{k.kind};
    }
    // Kind 5 while none runs asks nothing.
    SctRig rig;
    FollowCamera c = rig.make();
    CameraCommand end;
    end.kind = 5;
    follow_camera_apply_commands(c, {end}, rig.context(), scripted_camera_commands_built());
    EXPECT_EQ(c.scripted.end_request, 0u);
}

}  // namespace
}  // namespace qz::game
