// The swing camera: its start, the reach values a hanging hero sets, the
// heading's spring toward the swing point ahead (or the hero's heading),
// the restart, the wall it is pulled in short of and the sweep that keeps
// it clear, against plain models written here; and a run through the follow
// camera step from a class-7 record, pinned.
#include "qz-game/src/cameras/swing/swing_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/camera_commands.hpp"
#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

float swt_in(Ps2Float x) { return x.to_host(); }

// A wall: the plane x = at, solid below it. The segment meets it where it
// crosses; a sphere reaching past it touches it and is pushed out to
// at + radius.
struct SwtWall {
    float at = -1e9f;
    bool segments = true;  // false: the segment never hits
    bool sticky = false;   // every sphere hits and pushes 0.01 along x
};

// The probes answer from the wall, as it stands at each probe.
void swt_wall_rules(test_support::RecordingCameraProbes& probes, const SwtWall& wall) {
    probes.on_sphere = [&wall](const Ps2Vec& p, Ps2Float radius, uint32_t) {
        CameraProbeHit h;
        if (wall.sticky) {
            h.hit = true;
            h.point = p;
            h.point2 = {f(p.x.to_host() + 0.01f), p.y, p.z, {}};
            return h;
        }
        if (p.x.to_host() - radius.to_host() < wall.at) {
            h.hit = true;
            h.point = {f(wall.at), p.y, p.z, {}};
            h.point2 = {f(wall.at + radius.to_host()), p.y, p.z, {}};
        }
        return h;
    };
    probes.on_segment = [&wall](const Ps2Vec& a, const Ps2Vec& b, uint32_t) {
        CameraProbeHit h;
        const float ax = a.x.to_host(), bx = b.x.to_host();
        if (wall.segments && ax >= wall.at && bx < wall.at) {
            const float t = (ax - wall.at) / (ax - bx);
            h.hit = true;
            h.point = {f(wall.at), f(a.y.to_host() + t * (b.y.to_host() - a.y.to_host())),
                       f(a.z.to_host() + t * (b.z.to_host() - a.z.to_host())), {}};
        }
        return h;
    };
}

struct SwtRig {
    HeroRecord hero;
    PadState pad;
    FollowCamera camera;
    SwtWall wall;
    test_support::RecordingCameraProbes probes;

    SwtRig(const SwtRig&) = delete;
    SwtRig& operator=(const SwtRig&) = delete;
    explicit SwtRig(uint32_t state = 44) {
        swt_wall_rules(probes, wall);
        hero.state = state;
        hero.position = v4(0, 0, 0, 1);
        hero.rotation.z = f(0.3f);
        hero.vivavezev_state.swing_heading = f(0.3f);
        camera.track.camera_up = v4(0, 0, 1);
        camera.query_mask_ext = 0x40;
    }
    CameraContext context() const {
        CameraContext c;
        c.hero = &hero;
        c.pad = &pad;
        c.probes = &probes;
        return c;
    }
    // The pose behind the hero, looking along x.
    CameraPoseRows pose(float x = -4.0f) const {
        return {{v4(1, 0, 0), v4(0, 1, 0), v4(0, 0, 1)}, v4(x, 0, 2, 1)};
    }
    void start() { swing_camera_start(camera, context(), pose()); }
    std::optional<CameraPoseRows> step() { return swing_camera_step(camera, context()); }
};

TEST(SwingCameraStart, TheSeedOfEachStart) {
    struct Case {
        const char* name;
        uint32_t state, level_class;
        float look;      // after the first tick
        float distance;  // after the first tick: 4.64 toward the hanging hero's 4.65
        float heading;   // the hero's swing angle, or toward the pull point
        uint64_t link, target;
    };
    // The pull point lies at (-4, 3) + (3, 4) from the pose: heading atan2(4, 3).
    const float to_pull = host::atan2_f32(0.8f, 0.6f);
    for (const Case c : {
             Case{"pulled", 36, 14, 1.5f, 4.64f, to_pull, 1, 7},
             Case{"pulled in a class-14 camera", 37, 14, 1.5f, 4.64f, to_pull, 1, 7},
             Case{"swinging", 44, 0, 1.5f, 4.65f, 0.3f, 1, 9},
             // 2.0 toward 2.0 + 0.25 (class 14 in state 44) by 0.13333334.
             Case{"swinging in a class-14 camera", 44, 14, 2.0f + 0.13333334f, 4.65f, 0.3f, 1, 9},
             // 2.0 toward 2.0 - 0.5 (state 45 looks below).
             Case{"falling after a swing in class 14", 45, 14, 2.0f - 0.13333334f, 4.64f, 0.3f, 1, 9},
         }) {
        SwtRig r(c.state);
        r.camera.level_camera_class = c.level_class;
        r.hero.pull_target_kind = 1;
        r.hero.pull_target_handle = 7;
        r.hero.vivavezev_state.pull_point = {f(-1), f(4), f(9)};
        r.hero.swing_anchor_kind = 1;
        r.hero.swing_anchor_handle = 9;
        // Hanging the rope's length below the pivot: r = 1, the height's
        // target 2.0 and the distance's 4.65. The hero faces where the camera
        // heads, so the pull's heading spring does not move it.
        r.hero.vivavezev_state.swing_pivot = {f(0), f(0), f(4)};
        r.hero.rotation.z = f(c.heading);
        r.hero.vivavezev_state.rope_length = f(4);
        r.camera.ticks_in_mode = 9;
        r.camera.swing_exit = 3;
        r.camera.swing_heading_override = 1;
        r.start();
        const FollowCamera& k = r.camera;
        EXPECT_EQ(k.swing_active, 1) << c.name;
        EXPECT_EQ(k.ticks_in_mode, 0u) << c.name;
        EXPECT_EQ(k.swing_exit, 0) << c.name;
        EXPECT_EQ(k.swing_heading_override, 0) << c.name;
        EXPECT_EQ(swt_in(k.swing_look_height), c.look) << c.name;
        EXPECT_EQ(swt_in(k.swing_distance), c.distance) << c.name;
        EXPECT_EQ(swt_in(k.swing_height), 2.0f) << c.name;
        EXPECT_EQ(swt_in(k.swing.heading), c.heading) << c.name;
        EXPECT_EQ(swt_in(k.swing.direction.x), host::cos_f32(c.heading)) << c.name;
        EXPECT_EQ(swt_in(k.swing.direction.y), host::sin_f32(c.heading)) << c.name;
        EXPECT_EQ(k.swing.link, c.link) << c.name;
        EXPECT_EQ(k.swing.target, c.target) << c.name;
        EXPECT_EQ(k.blend.blend_state, 1) << c.name;
        EXPECT_EQ(k.blend.blend_kind, 2) << c.name;
        EXPECT_EQ(k.blend.blend_length, 60u) << c.name;
        // The sweep of the next tick starts where the first one ended.
        EXPECT_EQ(k.swing.previous_position, k.swing_pose.position) << c.name;
    }
}

// The reach values settle where the hanging hero puts them: r = clamp(pivot
// height - hero height, 0, rope) / rope gives a height of 2r and a distance
// of 3.65 + r; the look height 0.5 below the height (0.25 above in class 14).
TEST(SwingCamera, TheReachValuesFollowHowFarBelowThePivotTheHeroHangs) {
    struct Case {
        const char* name;
        float above, rope;
        uint64_t link;
        uint32_t level_class;
        float height, distance, look;
    };
    for (const Case c : {
             Case{"at the rope's full length", 10, 10, 1, 0, 2.0f, 4.65f, 1.5f},
             Case{"halfway", 5, 10, 1, 0, 1.0f, 4.15f, 0.5f},
             Case{"in a class-14 camera", 5, 10, 1, 14, 1.0f, 4.15f, 1.25f},
             Case{"above the pivot", -3, 10, 1, 0, 0.0f, 3.65f, -0.5f},
             Case{"farther than the rope", 20, 10, 1, 0, 2.0f, 4.65f, 1.5f},
             Case{"a rope of no length", 5, 0, 1, 0, 0.0f, 3.65f, -0.5f},
             Case{"not linked", 5, 10, 0, 0, 2.0f, 4.64f, 1.5f},
             Case{"a link word of 2", 5, 10, 2, 0, 2.0f, 4.64f, 1.5f},
         }) {
        SwtRig r(44);
        r.camera.level_camera_class = c.level_class;
        r.hero.swing_anchor_kind = c.link;
        r.hero.vivavezev_state.swing_pivot = {f(0), f(0), f(c.above)};
        r.hero.vivavezev_state.rope_length = f(c.rope);
        r.start();
        for (int i = 0; i < 200; ++i) r.step();
        EXPECT_FLOAT_EQ(swt_in(r.camera.swing_height), c.height) << c.name;
        EXPECT_FLOAT_EQ(swt_in(r.camera.swing_distance), c.distance) << c.name;
        EXPECT_FLOAT_EQ(swt_in(r.camera.swing_look_height), c.look) << c.name;
    }
}

TEST(SwingCamera, TheReachValuesMoveByTheirStepsAgainstAPlainModel) {
    SwtRig r(44);
    r.hero.swing_anchor_kind = 1;
    r.hero.vivavezev_state.swing_pivot = {f(0), f(0), f(1)};
    r.hero.vivavezev_state.rope_length = f(10);
    r.start();
    // The plain model from the first tick's values (2.0, 1.5, 4.64) on.
    float height = 2.0f, look = 1.5f, distance = 4.64f;
    auto toward = [](float v, float t, float s) { return v + std::fmax(-s, std::fmin(s, t - v)); };
    const float rr = 0.1f;  // (1 - 0) / 10
    height = toward(height, 2.0f * rr, 0.06666667f);
    look = toward(look, 2.0f * rr - 0.5f, 0.13333334f);
    distance = toward(distance, 3.65f + rr, 0.13333334f);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(swt_in(r.camera.swing_height), height) << i;
        ASSERT_EQ(swt_in(r.camera.swing_look_height), look) << i;
        ASSERT_EQ(swt_in(r.camera.swing_distance), distance) << i;
        r.step();
        height = toward(height, 2.0f * rr, 0.06666667f);
        look = toward(look, 2.0f * rr - 0.5f, 0.13333334f);
        distance = toward(distance, 3.65f + rr, 0.13333334f);
    }
    EXPECT_EQ(swt_in(r.camera.swing_height), 0.2f);
}

float swt_wrap(float x) {
    if (x > 3.14159265f) return (x - 3.14159265f) - 3.14159265f;
    if (x < -3.14159265f) return (x + 3.14159265f) + 3.14159265f;
    return x;
}

// The heading's spring: speed := -0.175 speed + gain d + speed within |d|.
struct SwtSpring {
    float heading, speed = 0.0f;
    void step(float target, float gain) {
        const float d = swt_wrap(target - heading);
        float v = -0.175f * speed + gain * d + speed;
        const float reach = d < 0.0f ? -d : d;
        v = std::fmax(-reach, std::fmin(reach, v));
        speed = v;
        heading = swt_wrap(heading + v);
    }
};

TEST(SwingCamera, TheHeadingFollowsTheHeroWithNoSwingPointAheadAgainstAPlainModel) {
    struct Case {
        const char* name;
        uint32_t state, level_class;
        bool row;
        float gain;  // 0: the heading holds
    };
    for (const Case c : {
             Case{"swinging, no point ahead", 44, 7, true, 0.00125f},
             Case{"swinging in class 9", 44, 9, true, 0.00125f},
             Case{"swinging in class 14", 44, 14, true, 0.00125f},
             Case{"pulled", 37, 0, false, 0.0035f},
             Case{"swinging in class 8", 44, 8, true, 0.0f},
             Case{"swinging without a current target", 44, 7, false, 0.0f},
             Case{"fired", 36, 7, true, 0.0f},
             Case{"falling after a swing", 45, 7, true, 0.0f},
         }) {
        SwtRig r(c.state);
        r.camera.level_camera_class = c.level_class;
        r.hero.vivavezev_state.pull_point = {f(-4), f(0), f(0)};  // the pose's x: heading 0 for 36 to 38
        r.hero.vivavezev_state.swing_heading = f(0.0f);
        r.hero.rotation.z = f(3.0f);
        if (c.row) r.camera.swing_targets.row = 5;
        // A point behind the hero's heading (away from 3.0) is never chosen.
        r.camera.swing_targets.points = {{8, {f(10), f(0), f(0)}, kSwingPointClass}};
        r.start();
        SwtSpring model{0.0f};
        if (c.gain != 0.0f) model.step(3.0f, c.gain);
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(swt_in(r.camera.swing.heading), model.heading) << c.name << " tick " << i;
            ASSERT_EQ(swt_in(r.camera.swing.heading_speed), model.speed) << c.name << " tick " << i;
            r.step();
            if (c.gain != 0.0f) model.step(3.0f, c.gain);
        }
        if (c.gain != 0.0f) {
            EXPECT_GT(model.heading, 1.0f) << c.name;
        }
    }
}

// Which swing point the heading turns toward: the hero at the swing point
// (0, 0, 5), heading along +x.
TEST(SwingCamera, TheSwingPointAheadThatTheHeadingTurnsTo) {
    struct Pt {
        uint64_t id;
        float x, y;
        uint16_t cls;
    };
    struct Case {
        const char* name;
        std::vector<Pt> points;
        uint64_t link;
        float target;  // 0: the hero's heading
    };
    const float a = host::atan2_f32(4.0f, 6.0f), b = host::atan2_f32(-2.0f, 5.0f);
    const std::vector<Case> cases = {
        {"one ahead", {{1, 6, 4, 803}}, 1, a},
        {"a pull point counts", {{1, 6, 4, 758}}, 1, a},
        {"another class does not", {{1, 6, 4, 802}}, 1, 0.0f},
        {"behind the heading", {{1, -6, 4, 803}}, 1, 0.0f},
        {"square across the heading", {{1, 0, 4, 803}}, 1, 0.0f},
        {"the current target while linked", {{5, 6, 4, 803}}, 1, 0.0f},
        {"the current target once let go", {{5, 6, 4, 803}}, 0, a},
        // |(6, 4)| - 10 * 6/|(6,4)| = -1.10 against |(5,-2)| - 10 * 5/|(5,-2)| = -3.90.
        {"the lower score", {{1, 6, 4, 803}, {2, 5, -2, 803}}, 1, b},
        {"the lower score listed first", {{2, 5, -2, 803}, {1, 6, 4, 803}}, 1, b},
        // Nearer but off to the side against farther and straight ahead:
        // |(1,3,-3)| - 10 x 0.229 = 2.07 against |(8,0.5,-3)| - 10 x 0.935 = -0.79.
        {"the farther point straight ahead", {{1, 1, 3, 803}, {2, 8, 0.5f, 803}}, 1, host::atan2_f32(0.5f, 8.0f)},
        {"a tie keeps the first", {{1, 6, 4, 803}, {2, 6, 4, 758}, {3, 6, -4, 803}}, 1, a},
        // 1100 ahead scores above the bound of 1000.
        {"past the bound", {{1, 1100, 0, 803}}, 1, 0.0f},
        {"within the bound", {{1, 1000, 0, 803}}, 1, host::atan2_f32(0.0f, 1000.0f)},
    };
    for (const Case& c : cases) {
        SwtRig r(44);
        r.camera.level_camera_class = 7;
        r.hero.rotation.z = f(0.0f);
        r.hero.swing_anchor_kind = c.link;
        r.hero.swing_anchor_handle = 5;
        r.hero.vivavezev_state.swing_heading = f(1.0f);
        r.camera.swing_targets.row = 5;
        r.camera.swing_targets.point = {f(0), f(0), f(5)};
        for (const Pt& p : c.points) r.camera.swing_targets.points.push_back({p.id, {f(p.x), f(p.y), f(2)}, p.cls});
        r.start();
        SwtSpring model{1.0f};
        model.step(c.target, 0.00125f);
        EXPECT_EQ(swt_in(r.camera.swing.heading_speed), model.speed) << c.name;
        EXPECT_EQ(swt_in(r.camera.swing.heading), model.heading) << c.name;
    }
}

// Command 26's heading holds for the tick after it only: the flag is
// cleared at the end of every tick.
TEST(SwingCamera, TheOverrideHeadingHoldsForOneTick) {
    SwtRig r(37);
    r.hero.vivavezev_state.pull_point = {f(-4), f(0), f(0)};
    r.hero.rotation.z = f(-1.0f);
    r.start();
    SwtSpring model{0.0f};
    model.step(-1.0f, 0.0035f);
    CameraCommand k;
    k.kind = 26;
    k.put_f32(4, f(2.0f));
    follow_camera_apply_commands(r.camera, {k}, r.context(), scripted_camera_commands_built());
    ASSERT_EQ(r.camera.swing_heading_override, 1);
    r.step();
    model.step(2.0f, 0.0035f);
    EXPECT_EQ(swt_in(r.camera.swing.heading_speed), model.speed);
    EXPECT_EQ(r.camera.swing_heading_override, 0);
    r.step();
    model.step(-1.0f, 0.0035f);
    EXPECT_EQ(swt_in(r.camera.swing.heading_speed), model.speed);
    EXPECT_EQ(swt_in(r.camera.swing.heading), model.heading);
}

TEST(SwingCamera, ARestartReportsThePoseBeforeItAndBlends) {
    struct Case {
        const char* name;
        uint32_t state;
        uint64_t link, target;  // the hero's pair after the start (link 1, target 5)
        bool restart;
    };
    for (const Case c : {
             Case{"the same target", 44, 1, 5, false},
             Case{"another target", 44, 1, 6, true},
             Case{"let go", 44, 0, 5, true},
             Case{"a link word whose low byte is clear", 44, 0x100, 5, true},
             Case{"another target after a swing", 45, 1, 6, false},
             Case{"another pull target", 37, 1, 6, true},
             Case{"the same pull target", 38, 1, 5, false},
         }) {
        SwtRig r(c.state);
        r.hero.swing_anchor_kind = r.hero.pull_target_kind = 1;
        r.hero.swing_anchor_handle = r.hero.pull_target_handle = 5;
        r.hero.vivavezev_state.pull_point = {f(-4), f(5), f(0)};
        r.start();
        for (int i = 0; i < 20; ++i) r.step();
        r.hero.position = v4(1, 0, 0, 1);
        r.camera.swing_exit = 3;
        r.camera.swing_distance = f(7.0f);
        const CameraPoseRows before = r.camera.swing_pose;
        (c.state == 44 || c.state == 45 ? r.hero.swing_anchor_kind : r.hero.pull_target_kind) = c.link;
        (c.state == 44 || c.state == 45 ? r.hero.swing_anchor_handle : r.hero.pull_target_handle) = c.target;
        r.camera.blend = {};
        const std::optional<CameraPoseRows> reported = r.step();
        EXPECT_EQ(reported.has_value(), c.restart) << c.name;
        if (!c.restart) {
            EXPECT_EQ(r.camera.blend.blend_state, 0) << c.name;
            EXPECT_EQ(r.camera.swing_exit, 3) << c.name;
            continue;
        }
        EXPECT_EQ(*reported, before) << c.name;
        EXPECT_EQ(r.camera.blend.blend_state, 1) << c.name;
        EXPECT_EQ(r.camera.blend.blend_kind, 2) << c.name;
        EXPECT_EQ(r.camera.blend.blend_length, 45u) << c.name;
        EXPECT_EQ(r.camera.swing_exit, 0) << c.name;
        EXPECT_EQ(r.camera.swing.link, c.link) << c.name;
        EXPECT_EQ(r.camera.swing.target, c.target) << c.name;
        // The reach values start again from 4.64 (not the 7.0 left), then
        // take this tick's step.
        EXPECT_NEAR(swt_in(r.camera.swing_distance), 4.64f, 0.13333334f) << c.name;
    }
}

// The hero at the origin heading along +x puts the camera 4.64 behind him;
// a wall at x = -2 stops the segment there: the wanted point is pulled in to
// 0.5 short of the hit (x = -1.5), pushed out by spheres of 0.75 until clear,
// and the heading aimed at the hero from it.
TEST(SwingCamera, AWallPullsTheCameraInShortOfItBeforeTheSpheresPushItClear) {
    struct Case {
        const char* name;
        float wall, start_x;
        float x;  // the camera's x after the tick
        bool blocked;
    };
    for (const Case c : {
             // -1.5 touches the wall with 0.75; pushed to -1.25, clear.
             Case{"a wall behind", -2.0f, -1.0f, -1.25f, false},
             Case{"no wall", -100.0f, -1.0f, 0.0f, false},
         }) {
        SwtRig r(44);
        r.hero.vivavezev_state.swing_heading = f(0.0f);
        r.wall.at = c.wall;
        swing_camera_start(r.camera, r.context(), r.pose(c.start_x));
        r.probes.calls.clear();
        r.camera.swing_pose.position = v4(c.start_x, 0, 2, 1);
        r.camera.swing.previous_position = r.camera.swing_pose.position;
        r.camera.swing.heading = f(0.0f);
        r.camera.swing.heading_speed = f(0.5f);
        r.step();
        ASSERT_FALSE(r.probes.calls.empty()) << c.name;
        EXPECT_FALSE(r.probes.calls[0].sphere) << c.name;
        EXPECT_EQ(r.probes.calls[0].mask, 18u) << c.name;
        if (c.wall > -50.0f) {
            EXPECT_EQ(r.camera.swing_pose.position.x.to_host(), c.x) << c.name;
            // The pushing spheres: 0.75 and mask 0, the first at -1.5.
            ASSERT_GE(r.probes.calls.size(), 3u) << c.name;
            EXPECT_TRUE(r.probes.calls[1].sphere && r.probes.calls[1].radius == 0.75f) << c.name;
            EXPECT_EQ(r.probes.calls[1].mask, 0u) << c.name;
            EXPECT_EQ(r.probes.calls[1].point.x.to_host(), -1.5f) << c.name;
            EXPECT_EQ(r.probes.calls[2].point.x.to_host(), -1.25f) << c.name;
            EXPECT_EQ(swt_in(r.camera.swing.heading_speed), 0.0f) << c.name;
            EXPECT_EQ(swt_in(r.camera.swing.heading), host::atan2_f32(0.0f, 1.25f)) << c.name;
        } else {
            EXPECT_EQ(r.camera.swing_pose.position.x.to_host(), -4.64f) << c.name;
            EXPECT_EQ(swt_in(r.camera.swing.heading_speed), 0.5f) << c.name;  // no aim in 44 outside 7, 9, 14
        }
    }
}

// The move from the last position goes in n + 1 equal steps, n = floor(|move|
// / 0.45), each a sphere of 0.5 with the camera's extended mask; a hit puts
// the point where the sphere is clear and the rest of the steps go on from
// there.
TEST(SwingCamera, TheSweepStepsAlongTheMoveAndStopsAtTheLevel) {
    SwtRig r(44);
    r.hero.vivavezev_state.swing_heading = f(0.0f);
    r.start();
    // From x = -1.0 to the wanted -4.64: 3.64 / 0.45 = 8.09, so 9 steps.
    r.camera.swing_pose.position = v4(-1.0f, 0, 2, 1);
    r.camera.swing.previous_position = r.camera.swing_pose.position;
    r.camera.swing_blocked = 0;
    r.probes.calls.clear();
    r.step();
    std::vector<test_support::CameraProbeCall> spheres;
    for (const auto& k : r.probes.calls)
        if (k.sphere) spheres.push_back(k);
    ASSERT_EQ(spheres.size(), 9u);
    for (const auto& k : spheres) {
        EXPECT_EQ(k.radius, 0.5f);
        EXPECT_EQ(k.mask, 0x40u);
    }
    const float step = (-4.64f - -1.0f) / 9.0f;
    EXPECT_EQ(spheres[0].point.x.to_host(), -1.0f + step);
    EXPECT_EQ(r.camera.swing_blocked, 0);
    EXPECT_NEAR(r.camera.swing_pose.position.x.to_host(), -4.64f, 1e-5f);

    // A floor of spheres: everything below x = -3 pushed back to -2.5.
    SwtRig w(44);
    w.hero.vivavezev_state.swing_heading = f(0.0f);
    w.start();
    w.camera.swing_pose.position = v4(-1.0f, 0, 2, 1);
    w.camera.swing.previous_position = w.camera.swing_pose.position;
    w.wall.at = -3.0f;
    w.wall.segments = false;  // the spheres alone find the wall
    w.camera.swing_blocked = 0;
    w.step();
    EXPECT_EQ(w.camera.swing_blocked, 1);
    EXPECT_GE(w.camera.swing_pose.position.x.to_host(), -2.5f - 1e-5f);

    // A move too long to step keeps the last position.
    SwtRig far(44);
    far.hero.vivavezev_state.swing_heading = f(0.0f);
    far.start();
    far.camera.swing.previous_position = v4(-3.0e38f, 0, 2, 1);
    far.hero.position = v4(3.0e38f, 0, 0, 1);
    far.step();
    EXPECT_EQ(far.camera.swing_pose.position.x.to_host(), -3.0e38f);
}

// Level geometry the spheres never get clear of: the push-out after a hit
// probes again at most five times, both behind a wall (0.75, mask 0) and in
// each step of the sweep (0.5, the extended mask).
TEST(SwingCamera, ThePushOutsStopAfterFiveMoreProbes) {
    SwtRig r(44);
    r.hero.vivavezev_state.swing_heading = f(0.0f);
    r.start();
    r.camera.swing_pose.position = v4(-1.0f, 0, 2, 1);
    r.camera.swing.previous_position = r.camera.swing_pose.position;
    r.wall.at = -2.0f;
    r.wall.sticky = true;
    r.probes.calls.clear();
    r.step();
    size_t behind = 0, swept = 0;
    for (const auto& k : r.probes.calls) {
        if (!k.sphere) continue;
        if (k.radius == 0.75f) ++behind;
        if (k.radius == 0.5f) ++swept;
    }
    EXPECT_EQ(behind, 5u);
    // The move from -1.0 to the pushed point (-1.5 + 5 x 0.01) is 0.45:
    // two steps, each its probe and five more.
    EXPECT_EQ(swept, 12u);
    EXPECT_EQ(r.camera.swing_blocked, 1);
}

// The forward row turns toward the look point (the hero raised by the look
// height) by the turn spring's value; pulled (37) by a growing share of the
// angle left. The rows stay a right-handed frame about the camera's up.
TEST(SwingCamera, TheForwardRowTurnsTowardTheHero) {
    for (const uint32_t state : {44u, 37u}) {
        SwtRig r(state);
        r.hero.vivavezev_state.pull_point = {f(-4), f(0), f(0)};
        r.hero.vivavezev_state.swing_heading = f(0.0f);
        r.hero.rotation.z = f(0.0f);
        // The start pose looks along +y, away from the hero ahead along +x.
        swing_camera_start(r.camera, r.context(),
                           {{v4(0, 1, 0), v4(-1, 0, 0), v4(0, 0, 1)}, v4(-4, 0, 2, 1)});
        float left = 10.0f;
        for (int i = 0; i < 120; ++i) {
            const camhv::V3 fw = camhv::in(r.camera.swing.forward);
            const float turn0 = swt_in(r.camera.swing.turn);
            r.step();
            // The camera stands still behind the hero: the angle left from
            // the last forward row to the look point.
            const camhv::V3 pos = camhv::in(r.camera.swing_pose.position);
            const camhv::V3 look{0, 0, camhv::in(r.camera.swing_look_height)};
            const camhv::V3 w = camhv::unit(camhv::sub(look, pos));
            const float a = std::acos(std::fmin(1.0f, camhv::dot(fw, w)));
            ASSERT_LE(a, left + 1e-5f) << state << " tick " << i;
            left = a;
            if (state == 37) {
                EXPECT_EQ(swt_in(r.camera.swing.turn), std::fmin(turn0 + 0.017f, 1.0f)) << i;
            } else {
                const float t = std::fmax(-a, std::fmin(a, -0.175f * turn0 + 0.02f * a + turn0));
                EXPECT_NEAR(swt_in(r.camera.swing.turn), t, 1e-4f) << i;
            }
            const auto& rows = r.camera.swing_pose.rows;
            EXPECT_NEAR(swt_in(rows[0].x) * swt_in(rows[1].x) + swt_in(rows[0].y) * swt_in(rows[1].y) +
                            swt_in(rows[0].z) * swt_in(rows[1].z),
                        0.0f, 1e-5f);
            EXPECT_EQ(swt_in(rows[1].z), 0.0f);  // side is across the camera's up
        }
        EXPECT_LT(left, 0.05f) << state;
    }
}

// The follow camera step from a class-7 record: the hero fires at a pull
// point, is pulled, swings on a swing point with two more ahead of him,
// falls after the swing and lands; the swing camera takes over with the
// record and hands back when his request ends.
struct SwhRun {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    OtherClassCameras others;
    ClassCameraBehaviours behaviours{others};
    LevelCameraSelection classes{behaviours};
    SwtWall wall;
    test_support::RecordingCameraProbes probes;

    SwhRun(const SwhRun&) = delete;
    SwhRun& operator=(const SwhRun&) = delete;
    SwhRun() {
        swt_wall_rules(probes, wall);
        record.position = v4(0, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        record.rotation_matrix[0] = v4(1, 0, 0);
        record.rotation_matrix[1] = v4(0, 1, 0);
        record.rotation_matrix[2] = v4(0, 0, 1);
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(std::vector<RawLevelCamera>{
            test::raw_camera(0, test::camera_blob(1, 0).size(32)),
            test::raw_camera(7, test::camera_blob(6, 7).size(32))});
        camera.level_camera_class = 7;
        wall.at = -30.0f;
    }
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        c.probes = &probes;
        return c;
    }
    void tick(uint64_t n) {
        const float t = static_cast<float>(n);
        if (n < 20) {
            record.state = 0;
            record.activity_code = 0;
        } else if (n < 40) {
            record.state = 36;
            record.activity_code = 7;
            record.pull_target_kind = 1;
            record.pull_target_handle = 3;
            record.vivavezev_state.pull_point = {f(-10), f(8), f(6)};
        } else if (n < 80) {
            record.state = 37;
            const float k = (t - 40.0f) / 40.0f;
            record.position = v4(-10.0f * k, 8.0f * k, 6.0f * k, 1);
            record.rotation.z = f(2.4f);
        } else if (n < 200) {
            record.state = 44;
            record.swing_anchor_kind = 1;
            record.swing_anchor_handle = n < 140 ? 4 : 5;
            const float ph = 0.05f * (t - 80.0f);
            const float px = n < 140 ? -16.0f : -24.0f;
            record.vivavezev_state.swing_pivot = {f(px), f(14), f(14)};
            record.vivavezev_state.rope_length = f(8);
            record.vivavezev_state.swing_heading = f(2.0f);
            record.position = v4(px + 6.0f * host::sin_f32(ph), 14.0f - 2.0f * host::cos_f32(ph),
                                 14.0f - 7.0f * host::cos_f32(0.5f * ph), 1);
            record.rotation.z = f(1.9f + 0.01f * (t - 80.0f));
            camera.swing_targets.row = n < 140 ? 4 : 5;
            camera.swing_targets.point = record.vivavezev_state.swing_pivot;
            camera.swing_targets.points = {{4, {f(-16), f(14), f(14)}, kSwingPointClass},
                                           {5, {f(-24), f(14), f(14)}, kSwingPointClass},
                                           {6, {f(-30), f(30), f(12)}, kPullPointClass}};
        } else if (n < 230) {
            record.state = 45;
            camera.swing_targets = {};
            record.position = v4(-24.0f, 14.0f + 0.2f * (t - 200.0f), 14.0f - 0.3f * (t - 200.0f), 1);
        } else {
            record.state = 0;
            record.activity_code = 0;
        }
        follow_camera_step(camera, context(), classes);
    }
};

void swh_digest(Digest& d, const std::unique_ptr<SwhRun>& r) {
    const FollowCamera& c = r->camera;
    d.add(c.swing, c.swing_pose.rows, c.swing_pose.position, c.swing_active, c.swing_blocked, c.swing_exit,
          c.swing_look_height, c.swing_distance, c.swing_height, c.blend, c.view.eye, c.view.rows, c.view.mode_id);
}

const test::GoldenDigests kSwingGoldens[] = {
    {"SwingCameraHeadless.PullSwingAndFall", 260, 0x2d64226ca1c02b63,
     {0x87cb36dfe6aa2424, 0x8043f0593791fc86, 0xa60a86f4c87a6da2, 0x8b91129485f5a0de, 0x2fe9d019cbbf3b79,
      0x2fe9d019cbbf3b79}},
};

TEST(SwingCameraHeadless, PullSwingAndFallRunTwiceTheSame) {
    auto build = [] { return std::make_unique<SwhRun>(); };
    auto tick = [](std::unique_ptr<SwhRun>& r, uint64_t n) { r->tick(n); };
    const auto pinned = test::run_headless(build, tick, swh_digest, 260);
    EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build, tick, swh_digest, 260)));
    EXPECT_TRUE(test::matches_golden(kSwingGoldens, "SwingCameraHeadless.PullSwingAndFall", pinned));

    // The swing camera runs from the hero's fire until his request ends, and
    // the view is the swing's (mode 7) while it does.
    SwhRun r;
    std::vector<uint32_t> modes;
    for (uint64_t n = 0; n < 260; ++n) {
        r.tick(n);
        modes.push_back(r.camera.view.mode_id);
        if (n == 19) {
            EXPECT_EQ(r.camera.swing_active, 0);
        }
        if (n == 25 || n == 60 || n == 150) {
            EXPECT_EQ(r.camera.swing_active, 1) << n;
        }
        // The rope takes the next swing point: a restart of the orbit blend,
        // the asked 45 ticks and one more.
        if (n == 140) {
            EXPECT_EQ(r.camera.blend.blend_length, 46u);
            EXPECT_EQ(r.camera.swing.target, 5u);
        }
        if (n == 150) {
            // Swinging toward -x with the next point (-24) ahead: the heading
            // turns toward it and the camera hangs behind, above him.
            EXPECT_GT(r.camera.swing_pose.position.x.to_host(), r.record.position.x.to_host()) << n;
        }
    }
    EXPECT_EQ(modes[30], 7u);
    EXPECT_EQ(modes[150], 7u);
    EXPECT_EQ(r.camera.swing_active, 0);
    EXPECT_EQ(modes.back(), 0u);
}

// The play digest takes the class and swing cameras' state once one of them
// has run (so runs without them keep their digests), and then every field
// of it.
TEST(SwingCameraDigest, TheCameraDigestTakesTheClassAndSwingStateOnceOneRan) {
    const FollowCamera bare;
    FollowCamera idle = bare;
    idle.class_state.follow_distance = f(3.0f);  // not run: not digested
    idle.swing_distance = f(9.0f);
    EXPECT_EQ(digest_of(idle), digest_of(bare));
    struct Case {
        const char* what;
        void (*edit)(FollowCamera&);
    };
    for (const Case c : {
             Case{"a class camera's state", [](FollowCamera& k) { k.class_state.follow_distance = f(3.0f); }},
             Case{"its pose", [](FollowCamera& k) { k.class_pose.position.y = f(1.0f); }},
             Case{"its exit byte", [](FollowCamera& k) { k.class_exit = 2; }},
         }) {
        FollowCamera a = bare, b = bare;
        a.class_id = b.class_id = 14;
        a.class_active = b.class_active = 1;
        c.edit(b);
        EXPECT_NE(digest_of(a), digest_of(b)) << c.what;
    }
    for (const Case c : {
             Case{"the swing state", [](FollowCamera& k) { k.swing.heading = f(1.0f); }},
             Case{"the swing pose", [](FollowCamera& k) { k.swing_pose.position.x = f(1.0f); }},
             Case{"the swing distance", [](FollowCamera& k) { k.swing_distance = f(7.0f); }},
             Case{"the swing points", [](FollowCamera& k) { k.swing_targets.row = 3; }},
         }) {
        FollowCamera a = bare, b = bare;
        a.swing.started = b.swing.started = 1;
        c.edit(b);
        EXPECT_NE(digest_of(a), digest_of(b)) << c.what;
    }
}

}  // namespace
}  // namespace qz::game
