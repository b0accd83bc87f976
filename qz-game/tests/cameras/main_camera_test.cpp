// The main camera's one-tick requests of the hero's movement and body, the
// running pull-back, the ground point under an airborne hero and the stick
// idle count of a look-at request.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/main_camera_pitch.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"
#include "qz-game/tests/support/camera_rig.hpp"

namespace qz::game {
namespace {

Ps2Float mct_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec mct_v(float x, float y, float z, float w = 0.0f) { return {mct_f(x), mct_f(y), mct_f(z), mct_f(w)}; }

bool mct_abs_above(Ps2Float x, float limit) { return std::fabs(x.to_host()) > limit; }

// A hero standing at the origin facing +x, no walls.
struct MctRig : test_support::CameraHeroRig {
    FollowCamera make() { return follow_camera_new(context(), CameraSettings{}); }
};

// One spring step from rest: where a requested value has got to after the
// tick that asked for it.
Ps2Float mct_one_step(float from, float to, float rate) {
    Ps2Float speed = ps2::kZero;
    return camera_spring_step(mct_f(from), mct_f(to), mct_f(rate), mct_f(0.2f), ps2::kZero, speed);
}

// Each movement kind and body asks for its own heights and distance; the end
// of the tick moves the values toward what was asked (else toward the
// defaults 4.64, 2.0 and 1.5) at the asked rates.
TEST(MainCameraRequests, HeightsAndDistanceOfTheMovementKindsAndBodies) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint8_t body;
        float focus_from, focus_to, focus_rate;
        float eye_to;
        float distance_to, distance_rate;
    };
    const Case cases[] = {
        {"on foot", 0, 0, 1.5f, 1.5f, 0.5f, 2.0f, 4.64f, 0.003f},
        {"glide", 5, 0, 0.25f, 1.5f, 0.5f, 2.5f, 4.64f, 0.003f},
        {"glide in body 1", 5, 1, 0.25f, 1.5f, 0.5f, 1.5f, 3.0f, 0.003f},
        {"under water", 17, 0, 0.25f, 1.5f, 0.5f, 0.5f, 4.64f, 0.003f},
        {"sinking floor", 16, 0, 0.25f, 1.5f, 0.5f, 2.0f, 4.64f, 0.003f},
        {"body 1", 0, 1, 1.0f, 1.5f, 0.5f, 1.0f, 3.0f, 0.003f},
        {"body 1 sinking", 16, 1, 1.0f, 1.5f, 0.5f, 1.0f, 3.0f, 0.003f},
        {"body 2", 0, 2, 1.5f, 9.0f, 0.005f, 15.0f, 12.0f, 0.003f},
    };
    for (const Case& k : cases) {
        MctRig rig;
        FollowCamera c = rig.make();
        // Rates an earlier tick left, which no request of the table uses: a
        // request sets its own, the rest stay.
        c.main.distance_rate = c.main.eye_height_rate = c.main.focus_height_rate = mct_f(0.5f);
        const FollowCamera before = c;
        rig.hero.state_kind = k.kind;
        rig.hero.active_body = k.body;
        main_camera_step(c, rig.context());
        const bool asks_eye = k.eye_to != 2.0f, asks_distance = k.distance_to != 4.64f;
        EXPECT_EQ(c.main.eye_height, asks_eye ? mct_one_step(2.0f, k.eye_to, 0.003f) : before.main.eye_height)
            << k.what;
        EXPECT_EQ(c.main.distance,
                  asks_distance ? mct_one_step(4.64f, k.distance_to, k.distance_rate) : before.main.distance)
            << k.what;
        const bool focus_moves = k.focus_from != 1.5f || k.focus_to != 1.5f;
        EXPECT_EQ(c.main.focus_height,
                  focus_moves ? mct_one_step(k.focus_from, k.focus_to, k.focus_rate) : before.main.focus_height)
            << k.what;
    }
}

// Running toward the camera pulls it back from the body's base distance
// toward its farthest (4.0 in body 1, else run_distance_max 6.0) by the
// speed; when the pull ends the run distance falls back to the base.
TEST(MainCameraRequests, RunningPullBack) {
    struct Case {
        const char* what;
        uint8_t body;
        float speed;
        int16_t hold_before;
        float base, top;  // top 0: the run distance is the base
        int16_t hold_after;
    };
    const Case cases[] = {
        {"on foot, slow", 0, 0.035f, 0, 4.64f, 6.0f, 120},
        {"on foot, fast", 0, 0.5f, 0, 4.64f, 6.0f, 120},
        {"body 1", 1, 0.035f, 0, 3.0f, 4.0f, 120},
        {"too slow", 0, 0.00005f, 0, 0, 0, 0},
        {"stopped after a pull", 0, 0.0f, 120, 4.64f, 0, 0},
        {"body 2 never pulls", 2, 0.035f, 120, 12.0f, 0, 0},
    };
    for (const Case& k : cases) {
        MctRig rig;
        FollowCamera c = rig.make();
        rig.hero.active_body = k.body;
        c.main.run_distance = ps2::kZero;
        c.main.run_hold_ticks = k.hold_before;
        // The hero moves straight at the camera (it looks along +x).
        c.track.hero_motion_horizontal = mct_v(-1, 0, 0);
        c.track.hero_motion_horizontal_length = mct_f(k.speed);
        main_camera_step(c, rig.context());
        EXPECT_EQ(c.main.run_hold_ticks, k.hold_after) << k.what;
        Ps2Float want = ps2::kZero;
        if (k.top != 0.0f) {
            const Ps2Float raw = mct_f(k.speed) * mct_f(14.285714f);
            const Ps2Float f = raw < ps2::kOne ? raw : ps2::kOne;
            want = mct_f(k.base) + (mct_f(k.top) - mct_f(k.base)) * f;
        } else if (k.base != 0.0f) {
            want = mct_f(k.base);
        }
        EXPECT_EQ(c.main.run_distance, want) << k.what;
    }
    // The arm's length springs with the pull's stiffness 0.02 + 0.02 f and
    // damping 0.2 + 0.1 f, f the speed x 14.285714 up to 1.
    for (const float speed : {0.0f, 0.035f, 0.5f}) {
        MctRig rig;
        FollowCamera c = rig.make();
        c.track.hero_motion_horizontal = mct_v(-1, 0, 0);
        c.track.hero_motion_horizontal_length = mct_f(speed);
        c.main.arm_smoothed = ps2_vec_scale(c.main.arm_smoothed, mct_f(0.75f));
        c.main.distance_speed = mct_f(0.05f);  // moving already: the damping tells
        const FollowCamera before = c;
        main_camera_step(c, rig.context());
        Ps2Float stiffness = mct_f(0.02f), damping = mct_f(0.2f);
        if (speed != 0.0f) {
            const Ps2Float raw = mct_f(speed) * mct_f(14.285714f);
            const Ps2Float f = raw < ps2::kOne ? raw : ps2::kOne;
            stiffness = mct_f(0.02f) + (mct_f(0.04f) - mct_f(0.02f)) * f;
            damping = mct_f(0.2f) + (mct_f(0.3f) - mct_f(0.2f)) * f;
        }
        Ps2Float want = before.main.distance_speed;
        (void)camera_spring_step(vec3_length(before.main.arm_smoothed), before.main.distance - before.main.distance_cut,
                                 stiffness, damping, ps2::kZero, want);
        EXPECT_EQ(c.main.distance_speed, want) << speed;
    }
}

// Under an airborne hero: near ground below 30 (as signed bit patterns, so
// a negative height counts) is found without a probe; otherwise the probe
// runs, and with nothing below the hero's own position comes back.
// The signed angle between the view and the raised hero point, in the plane
// of the view's forward and up rows: a camera at (1, 2, 3) looking along +x
// with +z up and +y to the side, the hero raised by the focus height. The
// side component does not count; a point level with the view is 0, one
// straight above or below is a quarter turn (less ps2_asin(0), which is not
// 0), one behind is a half turn, and a point on the side line is 0.
TEST(MainCameraAngleToFocus, TheSignedAngleInTheViewPlane) {
    struct Case {
        const char* what;
        float x, y, z;  // the hero, relative to the camera
        float focus_height;
        float want;  // radians, +: above the view
        bool degenerate = false;  // no rest beside the side line: exactly 0
    };
    const float quarter = 1.5707964f - ps2_asin(ps2::kZero).to_host();
    const Case cases[] = {
        {"straight ahead", 5, 0, 0, 0, 0.0f},
        {"ahead, off to the side", 5, 4, 0, 0, 0.0f},
        {"straight above", 0, 0, 5, 0, quarter},
        {"straight below", 0, 0, -5, 0, -quarter},
        {"up 45 degrees", 5, 0, 5, 0, 0.78539816f},
        {"down 45 degrees, off to the side", 5, -3, -5, 0, -0.78539816f},
        {"raised 45 degrees by the focus height", 5, 0, 0, 5, 0.78539816f},
        {"lowered by the focus height", 5, 0, 5, -10, -0.78539816f},
        {"behind", -5, 0, 0, 0, 3.1415927f},
        {"behind and below", -5, 0, -5, 0, -2.3561945f},
        {"behind and above", -5, 0, 5, 0, 2.3561945f},
        {"at the camera", 0, 0, 0, 0, 0.0f, true},
        {"on the side line", 0, 7, 0, 0, 0.0f, true},
    };
    for (const Case& k : cases) {
        FollowCamera c;
        c.main.position = mct_v(1, 2, 3);
        c.main.view_forward = mct_v(1, 0, 0);
        c.main.view_side = mct_v(0, 1, 0);
        c.main.view_up = mct_v(0, 0, 1);
        c.main.focus_height = mct_f(k.focus_height);
        c.track.camera_up = mct_v(0, 0, 1);
        CameraHero hero;
        hero.position = mct_v(1 + k.x, 2 + k.y, 3 + k.z);
        const Ps2Float a = angle_to_focus(c, hero);
        if (k.degenerate) {
            EXPECT_EQ(a, ps2::kZero) << k.what;
        } else {
            EXPECT_NEAR(a.to_host(), k.want, 2e-4f) << k.what;
            EXPECT_EQ(a.negative(), k.want < 0.0f) << k.what;
        }
    }
    // Exactly the camera's constant less the console arc sine: straight ahead
    // that leaves one unit in the last place above 0, straight above a
    // quarter turn less ps2_asin(0).
    FollowCamera c;
    c.main.view_forward = mct_v(1, 0, 0);
    c.main.view_side = mct_v(0, 1, 0);
    c.main.view_up = mct_v(0, 0, 1);
    CameraHero hero;
    hero.position = mct_v(0, 0, 2);
    EXPECT_EQ(angle_to_focus(c, hero), ps2_sub(mct_f(1.5707964f), ps2_asin(ps2::kZero)));
    hero.position = mct_v(2, 0, 0);
    EXPECT_EQ(angle_to_focus(c, hero), ps2_sub(mct_f(1.5707964f), ps2_asin(ps2::kOne)));
}

TEST(MainCameraGroundPoint, NearGroundAndTheProbe) {
    struct Case {
        int16_t airborne;
        bool near;
        float height;
        int32_t status;
    };
    const Case cases[] = {
        {0, true, 50.0f, 1},   {1, true, 29.5f, 1}, {1, true, -3.0f, 1}, {1, true, 30.0f, -1},
        {1, true, 35.0f, -1},  {1, false, 2.0f, -1},
    };
    for (const Case& k : cases) {
        MctRig rig;
        const FollowCamera c = rig.make();
        rig.hero.position = mct_v(1, 2, 40, 1);
        rig.hero.airborne_frames = k.airborne;
        rig.hero.ground_height = mct_f(k.height);
        const GroundPoint g = hero_ground_point(c, rig.context(), camera_hero_of(rig.hero), k.near);
        EXPECT_EQ(g.status, k.status) << k.height;
        const float below = k.status == 1 && k.airborne != 0 ? k.height : 0.0f;
        const Ps2Vec want = vec3_sub(rig.hero.position, ps2_vec_scale(c.track.up_target, mct_f(below)));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g.point[i], want[i]) << k.height << " " << i;
    }
}

// With a look-at request the stick idle count runs up to 400 and a right
// stick of 0.3 or more starts it again at 1; a count a command stored may be
// anything and still ends at 400.
TEST(MainCameraRequests, StickIdleCountOfALookAtRequest) {
    struct Case {
        uint32_t stored;
        float stick_x, stick_y;
        uint32_t after;
    };
    const Case cases[] = {
        {0, 0, 0, 1},        {5, 0, 0, 6},           {398, 0, 0, 399},      {399, 0, 0, 400},
        {400, 0, 0, 400},    {1000, 0, 0, 400},      {0xffffffffu, 0, 0, 400}, {200, 0, 0.3f, 1},
        {200, 0, -0.3f, 1},  {200, 0, 0.29f, 201},   {200, 0.3f, 0, 1},
    };
    for (const Case& k : cases) {
        MctRig rig;
        FollowCamera c = rig.make();
        c.watched_tag = 1;
        c.watched_row = 7;
        c.watch_positions[7] = {ps2::kZero, mct_f(5.0f), ps2::kZero};
        c.look_idle_ticks = k.stored;
        rig.pad.sticks[0] = mct_f(k.stick_x);
        rig.pad.sticks[1] = mct_f(k.stick_y);
        main_camera_step(c, rig.context());
        EXPECT_EQ(c.look_idle_ticks, k.after) << k.stored << " " << k.stick_y;
    }
    // The selection's moby focus (2 and up) holds the request: no count.
    for (const uint32_t focus : {1u, 2u, 333u}) {
        MctRig rig;
        FollowCamera c = rig.make();
        c.watched_tag = 1;
        c.watched_row = 7;
        c.watch_positions[7] = {ps2::kZero, mct_f(5.0f), ps2::kZero};
        c.look_idle_ticks = 5;
        c.moby_focus_state = focus;
        main_camera_step(c, rig.context());
        EXPECT_EQ(c.look_idle_ticks, focus < 2 ? 6u : 5u) << focus;
    }
    // The turn toward the point: from rest the arm turns this tick by the
    // turn fraction toward the point times count / 400 x 0.20943952.
    for (const uint32_t stored : {0xffffffffu, 399u, 100u}) {
        MctRig rig;
        FollowCamera c = rig.make();
        c.watched_tag = 1;
        c.watched_row = 7;
        const Ps2Vec point = mct_v(0, 5, 0);
        c.watch_positions[7] = {point.x, point.y, point.z};
        c.look_idle_ticks = stored;
        const TurnFraction t = signed_turn_fraction(vec3_sub(point, c.main.position), c.main.arm, c.track.camera_up,
                                                    ps2::kZero);
        ASSERT_TRUE(t.ok);
        main_camera_step(c, rig.context());
        const int32_t count = stored == 100u ? 101 : 400;
        const Ps2Float rate = ps2_int_to_float(count) / mct_f(400.0f) * mct_f(0.20943952f);
        EXPECT_EQ(c.main.yaw_step, camera_store(t.value) * camera_store(rate)) << stored;
    }
}

// A watched moby whose state byte has bit 7 set (it no longer runs) ends the
// look-at request before the stick count or the turn; other state bits, or
// a state for another row, leave it running.
TEST(MainCameraRequests, AStoppedWatchedMobyEndsTheLookAtRequest) {
    struct Case {
        const char* what;
        uint64_t state_row;
        uint8_t state;
        uint64_t tag_after;
        uint32_t idle_after;
    };
    for (const Case& k : {Case{"stopped", 7, 0x80, 0, 5}, Case{"stopped, other bits too", 7, 0xff, 0, 5},
                          Case{"running", 7, 0x7f, 1, 6}, Case{"another row stopped", 8, 0x80, 1, 6}}) {
        MctRig rig;
        FollowCamera c = rig.make();
        c.watched_tag = 1;
        c.watched_row = 7;
        c.watch_positions[7] = {ps2::kZero, mct_f(5.0f), ps2::kZero};
        c.watch_states[k.state_row] = k.state;
        c.look_idle_ticks = 5;
        main_camera_step(c, rig.context());
        EXPECT_EQ(c.watched_tag, k.tag_after) << k.what;
        EXPECT_EQ(c.look_idle_ticks, k.idle_after) << k.what;
        if (k.tag_after == 0) {
            EXPECT_EQ(c.main.yaw_step, ps2::kZero) << k.what;
        }
    }
}

// Every entry puts the pose parameters back to their starting values,
// whatever earlier ticks and requests left in them.
TEST(MainCameraEnter, ResetsThePoseParameters) {
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        MctRig rig;
        FollowCamera c = rig.make();
        MainPose& m = c.main;
        c.query_mask = 52;
        const std::vector<std::pair<Ps2Float*, float>> floats{
            {&m.focus_stiffness, 0.015f}, {&m.focus_damping, 0.2f},   {&m.vertical_stiffness, 0.015f},
            {&m.vertical_damping, 0.2f},  {&m.focus_height, 1.5f},    {&m.focus_height_rate, 0.005f},
            {&m.eye_height, 2.0f},        {&m.distance, 4.64f},       {&m.distance_rate, 0.003f},
            {&m.eye_height_rate, 0.003f}, {&m.base_distance, 4.64f},  {&m.run_distance, 4.64f},
            {&m.run_distance_max, 6.0f},  {&m.clearance_step, 0.1f},  {&m.clearance_scale, 1.0f},
            {&m.probe_count, 8.0f},       {&m.yaw_auto, 0.0f},        {&m.pitch_input, 0.0f},
        };
        const std::vector<std::pair<int16_t*, int16_t>> shorts{
            {&m.arm_follow, 1},   {&m.pitched_up, 0},  {&m.run_zoom_off, 0},       {&m.smooth_look_ticks, 0},
            {&m.slide_state, 0},  {&m.run_hold_ticks, 0}, {&m.cut_recover_ticks, 2000}, {&m.distance_requested, 0},
            {&m.eye_height_requested, 0}, {&m.focus_height_requested, 0},
        };
        for (const auto& [field, want] : floats) *field = mct_f(want + 0.37f);
        for (const auto& [field, want] : shorts) *field = static_cast<int16_t>(want + 3);
        m.look_lock = 3;
        m.blocked_ticks = 9;
        m.probe_mask = 1;
        m.vertical_mode = 5;
        m.smooth_look = 1;
        c.overlay_tag = 1;
        c.moby_focus_state = 2;
        main_camera_enter(c, rig.context(), kind);
        for (size_t i = 0; i < floats.size(); ++i)
            EXPECT_EQ(*floats[i].first, mct_f(floats[i].second)) << "kind " << int(kind) << " float " << i;
        for (size_t i = 0; i < shorts.size(); ++i)
            EXPECT_EQ(*shorts[i].first, shorts[i].second) << "kind " << int(kind) << " short " << i;
        EXPECT_EQ(m.look_lock, 0u);
        EXPECT_EQ(m.blocked_ticks, 0);
        EXPECT_EQ(m.probe_mask, 52u);
        EXPECT_EQ(m.vertical_mode, 0);
        EXPECT_EQ(m.smooth_look, 0);
        EXPECT_EQ(c.overlay_tag, 0u);
        EXPECT_EQ(c.moby_focus_state, 0u);
    }
}

// The re-anchoring keeps the camera where it stands: the arm's cut is the
// distance less the arm's length across gravity, and a camera more than 0.1
// farther out than the distance holds the cut.
TEST(MainCameraEnter, TheCutOfAKeptCamera) {
    for (const float away : {2.0f, 4.5f, 4.64f, 4.7f, 4.8f, 10.0f}) {
        MctRig rig;
        FollowCamera c = rig.make();
        // Behind the hero at the eye height, so the arm lies across gravity.
        c.main.position = mct_v(-away, 0, 2, 1);
        main_camera_enter(c, rig.context(), 1);
        const Ps2Float cut = mct_f(4.64f) - vec3_length(mct_v(away, 0, 0));
        EXPECT_EQ(c.main.distance_cut, cut) << away;
        EXPECT_EQ(c.main.cut_hold, cut.negative() && mct_abs_above(cut, 0.1f) ? 1 : 0) << away;
    }
}

// Probes for the placement beside a wall right behind the hero: every
// segment hits just behind the look-from point; the sphere probes answer
// from a list (true: a hit that moves the point 0.1 along +y).
test_support::RecordingCameraProbes mct_wall_probes(std::vector<bool> answers = {}) {
    test_support::RecordingCameraProbes probes;
    probes.on_sphere = [answers = std::move(answers), next = size_t{0}](const Ps2Vec& p, Ps2Float,
                                                                         uint32_t) mutable -> CameraProbeHit {
        if (next >= answers.size() || !answers[next++]) return {};
        Ps2Vec out = p;
        out.y = out.y + mct_f(0.1f);
        return {true, p, out, 0, false};
    };
    probes.on_segment = [](const Ps2Vec& a, const Ps2Vec&, uint32_t) -> CameraProbeHit {
        Ps2Vec hit = a;
        hit.x = hit.x - mct_f(0.0001f);
        return {true, hit, hit, 0, false};
    };
    return probes;
}

// Probes over a ceiling at a height: a sphere reaching it hits (the point
// pushed down to touch it), segments never do.
test_support::RecordingCameraProbes mct_ceiling_probes(Ps2Float height) {
    test_support::RecordingCameraProbes probes;
    probes.on_sphere = [height](const Ps2Vec& p, Ps2Float radius, uint32_t) -> CameraProbeHit {
        if (p.z + radius < height) return {};
        Ps2Vec out = p;
        out.z = height - radius;
        return {true, p, out, 0, false};
    };
    return probes;
}

// In a flip's apex the camera's probe of radius 0.2 freezes the apex under
// a ceiling it reaches; a ceiling 0.25 above the camera is out of its reach.
TEST(MainCameraStep, ACeilingWithinTheApexProbeFreezesTheApex) {
    for (const float above : {0.15f, 0.25f}) {
        MctRig rig;
        FollowCamera c = rig.make();
        c.main.vertical_mode = 6;
        c.main.apex_ticks = 20;
        rig.hero.state = 11;
        const test_support::RecordingCameraProbes probes = mct_ceiling_probes(c.main.position.z + mct_f(above));
        main_camera_step(c, rig.context(1, &probes));
        EXPECT_EQ(c.main.apex_frozen, above < 0.2f ? 1 : 0) << above;
        // The eye base looks for ceiling and floor 20 above and below the
        // head point (0.5 above the hero).
        const std::vector<test_support::CameraProbeCall> segments = probes.segments();
        ASSERT_GE(segments.size(), 2u);
        EXPECT_EQ(segments[0].to.z, mct_f(20.5f));
        EXPECT_EQ(segments[1].to.z, mct_f(0.5f) - mct_f(20.0f));
    }
}

// The look smoothing count rises by one a tick while asked for, up to 90.
TEST(MainCameraStep, TheLookSmoothingCountStopsAt90) {
    MctRig rig;
    FollowCamera c = rig.make();
    rig.hero.item_pose_release = 1;
    c.main.smooth_look_ticks = 89;
    main_camera_step(c, rig.context());
    EXPECT_EQ(c.main.smooth_look_ticks, 90);
    main_camera_step(c, rig.context());
    EXPECT_EQ(c.main.smooth_look_ticks, 90);
}

// During a vertical-mode blend the look anchor springs lane by lane toward
// the hero (mode 1) or the focus target (the others); in modes 1, 3, 5, 6
// and 7 with the stiffness and damping of the blend's remaining fraction a,
// 0.06 + (0.01 - 0.06) a and 0.4 + (0.2 - 0.4) a, else with 0.01 and 0.2.
TEST(MainCameraStep, TheLookAnchorSpringOfAVerticalModeBlend) {
    struct Case {
        uint8_t mode;
        uint32_t kind;
        int16_t apex;
        bool blended;
    };
    for (const Case& k : {Case{1, 2, 0, true}, Case{3, 4, 20, true}, Case{4, 4, 0, false}}) {
        MctRig rig;
        FollowCamera c = rig.make();
        rig.hero.state_kind = k.kind;  // each mode stays under its kind
        rig.hero.airborne_frames = 3;
        rig.hero.position = mct_v(1.0f, 0.5f, -0.25f, 1.0f);
        c.main.vertical_mode = k.mode;
        c.main.apex_ticks = k.apex;
        c.main.blend_ticks = 10;
        c.main.blend_step = mct_f(0.1f);
        const FollowCamera before = c;
        main_camera_step(c, rig.context());
        ASSERT_EQ(c.main.vertical_mode, k.mode);
        const Ps2Float a = mct_f(9.0f) * mct_f(0.1f);
        Ps2Float stiffness = mct_f(0.01f), damping = mct_f(0.2f);
        if (k.blended) {
            stiffness = mct_f(0.06f) + (mct_f(0.01f) - mct_f(0.06f)) * a;
            damping = mct_f(0.4f) + (mct_f(0.2f) - mct_f(0.4f)) * a;
        }
        const Ps2Vec toward = k.mode == 1 ? rig.hero.position : c.main.focus_target;
        const Ps2Vec target = vec3_add(ps2_vec_scale(before.track.camera_up, before.main.focus_height), toward);
        for (int i = 0; i < 3; ++i) {
            Ps2Float speed = before.main.anchor_speed[static_cast<size_t>(i)];
            const Ps2Float want =
                camera_spring_step(before.main.look_anchor[i], target[i], stiffness, damping, ps2::kZero, speed);
            EXPECT_EQ(c.main.look_anchor[i], want) << int(k.mode) << " lane " << i;
            EXPECT_EQ(c.main.anchor_speed[static_cast<size_t>(i)], speed) << int(k.mode) << " lane " << i;
        }
    }
}

// In a jump (mode 2) the hero back on the ground gives the focus his own
// height at once; in the air, without the late-jump timing, the height
// target is kept.
TEST(MainCameraStep, AJumpLandingTakesTheGroundHeight) {
    for (const int16_t airborne : {int16_t{0}, int16_t{3}}) {
        MctRig rig;
        FollowCamera c = rig.make();
        const Ps2Vec kept = c.main.vertical_target;
        c.main.vertical_mode = 2;
        rig.hero.state_kind = 4;
        rig.hero.airborne_frames = airborne;
        rig.hero.ground_height = mct_f(50.0f);
        rig.hero.position = mct_v(0.0f, 0.0f, 2.0f, 1.0f);
        main_camera_step(c, rig.context());
        ASSERT_EQ(c.main.vertical_mode, 2);
        EXPECT_EQ(c.main.vertical_target.z, airborne == 0 ? mct_f(2.0f) : kept.z) << airborne;
    }
}

// Without pitch input a negative pitch input relaxes toward 0 at 0.01 a
// tick at most (the fast limit 0.02 is for input only); the arm raised to
// 45 degrees, so that the target stays within its elevation.
TEST(MainCameraStep, ThePitchInputRelaxesSlowly) {
    MctRig rig;
    FollowCamera c = rig.make();
    c.main.arm = mct_v(-3.0f, 0.0f, 3.0f);
    c.main.arm_follow = 0;
    c.main.pitch_input = mct_f(-0.1f);
    const FollowCamera before = c;
    main_camera_step(c, rig.context());
    Ps2Float speed = before.main.pitch_input_speed;
    EXPECT_EQ(c.main.pitch_input,
              camera_spring_step(mct_f(-0.1f), ps2::kZero, ps2::kOne, ps2::kOne, mct_f(0.01f), speed));
}

// The elevation e steps toward the target t by 0.030543262 at most and
// lands on it when nearer; it holds when |t| equals |e|, also with the two on
// opposite sides of the horizontal, and while sliding down a wall when |t| is
// below |e|.
TEST(MainCameraStep, ThePitchStepTowardTheTarget) {
    struct Case {
        float target, elevation;
        int16_t slide;
        float step;  // 9 for the exact difference t - e
    };
    const float rate = 0.030543262f;
    for (const Case& k : {Case{-0.3f, 0.3f, 0, 0.0f}, Case{0.3f, -0.3f, 0, 0.0f}, Case{0.2f, 0.2f, 0, 0.0f},
                          Case{0.0f, 0.0f, -1, 0.0f}, Case{0.21f, 0.2f, 0, 9.0f}, Case{0.5f, 0.2f, 0, rate},
                          Case{0.5f, 0.2f, -1, rate}, Case{-0.5f, 0.2f, 0, -rate}, Case{0.1f, 0.5f, 0, -rate},
                          Case{0.1f, 0.5f, 1, -rate}, Case{0.1f, 0.5f, -1, 0.0f}, Case{-0.3f, -0.31f, -1, 0.0f},
                          Case{-0.3f, -0.31f, 0, 9.0f}, Case{0.0f, -0.5f, 0, rate}}) {
        const Ps2Float t = mct_f(k.target), e = mct_f(k.elevation);
        const Ps2Float want = k.step == 9.0f ? t - e : mct_f(k.step);
        EXPECT_EQ(main_camera_pitch_step(t, e, k.slide), want) << k.target << " " << k.elevation << " " << k.slide;
    }
}

// The obstruction and the blocked view are skipped in state 127 and, on a
// class-13 level camera, in state 123: a view blocked all the same counts
// no blocked tick there.
TEST(MainCameraStep, StatesThatSkipTheBlockedView) {
    struct Case {
        uint32_t state, level_class;
        int32_t blocked;
    };
    for (const Case& k : {Case{127, 0, 0}, Case{123, 13, 0}, Case{123, 12, 1}, Case{126, 13, 1}, Case{0, 0, 1}}) {
        MctRig rig;
        FollowCamera c = rig.make();
        c.level_camera_class = k.level_class;
        rig.hero.state = k.state;
        const test_support::RecordingCameraProbes probes = mct_wall_probes();  // every segment hits
        main_camera_step(c, rig.context(1, &probes));
        EXPECT_EQ(c.main.blocked_ticks, k.blocked) << k.state << " " << k.level_class;
    }
}

// A view blocked for 29 ticks in a row does not reset the camera; the 30th
// does, once, and clears the class and swing cameras, the fallback
// transition and the blend. A clear tick restarts the count.
TEST(MainCameraStep, ThirtyBlockedTicksResetTheCameraBehindTheHero) {
    MctRig rig;
    FollowCamera c = rig.make();
    const test_support::RecordingCameraProbes wall = mct_wall_probes();  // every segment hits: the view is blocked
    const uint32_t resets = c.reset_count;
    for (int t = 1; t <= 29; ++t) {
        main_camera_step(c, rig.context(1, &wall));
        ASSERT_EQ(c.main.blocked_ticks, t);
        ASSERT_EQ(c.reset_count, resets) << t;
    }
    c.class_active = 1;
    c.swing_active = 1;
    c.swing_exit = 3;
    c.fallback_transition = 5;
    c.blend.blend_state = 3;
    main_camera_step(c, rig.context(1, &wall));
    EXPECT_EQ(c.reset_count, resets + 1);
    EXPECT_EQ(c.main.blocked_ticks, 0) << "the reset places the camera anew";
    EXPECT_EQ(c.class_active, 0);
    EXPECT_EQ(c.swing_active, 0);
    EXPECT_EQ(c.swing_exit, 0);
    EXPECT_EQ(c.fallback_transition, 0);
    EXPECT_EQ(c.blend.blend_state, 0);
    // 28 more blocked ticks, one clear tick, then 29 blocked: still no reset.
    for (int t = 0; t < 28; ++t) main_camera_step(c, rig.context(1, &wall));
    const test_support::RecordingCameraProbes clear;  // every probe misses
    main_camera_step(c, rig.context(1, &clear));
    EXPECT_EQ(c.main.blocked_ticks, 0);
    for (int t = 0; t < 29; ++t) main_camera_step(c, rig.context(1, &wall));
    EXPECT_EQ(c.main.blocked_ticks, 29);
    EXPECT_EQ(c.reset_count, resets + 1);
}

// On a turntable with the stick idle the arm turns by the platform's yaw
// change each tick; any yaw input of the stick takes its place. The yaw is
// not taken on a magnetic surface, nor on a moby the hero stands on until
// the camera has been 31 ticks in its mode.
TEST(MainCameraStep, TheArmTurnsWithTheHerosPlatform) {
    struct Case {
        const char* what;
        float stick;
        uint8_t magnetic;
        uint64_t riding;
        uint32_t ticks_in_mode;
        bool turned;
    };
    const Case cases[] = {
        {"stick idle", 0.0f, 0, 0, 0, true},
        {"stick turned", 0.5f, 0, 0, 0, false},
        {"on a magnetic surface", 0.0f, 1, 0, 40, false},
        {"on a moby, 30 ticks in the mode", 0.0f, 0, 7, 30, false},
        {"on a moby, 31 ticks in the mode", 0.0f, 0, 7, 31, true},
    };
    constexpr float kYaw = 0.1f;
    const auto arm_heading = [](const FollowCamera& c) {
        return std::atan2(c.main.arm.y.to_host(), c.main.arm.x.to_host());
    };
    for (const Case& k : cases) {
        std::array<FollowCamera, 2> runs;
        for (size_t i = 0; i < 2; ++i) {
            MctRig rig;
            runs[i] = rig.make();
            runs[i].ticks_in_mode = k.ticks_in_mode;
            rig.pad.sticks[0] = mct_f(k.stick);
            rig.hero.magnet_ground = k.magnetic;
            rig.hero.riding = k.riding;
            rig.hero.extra_displacement.w = mct_f(i == 0 ? 0.0f : kYaw);
            main_camera_step(runs[i], rig.context());
        }
        if (k.turned) {
            EXPECT_NEAR(std::remainder(arm_heading(runs[1]) - arm_heading(runs[0]), 6.2831853f), kYaw, 1e-4f)
                << k.what;
        } else {
            EXPECT_EQ(runs[1].main.arm, runs[0].main.arm) << k.what;
        }
    }
}

// A hero standing still on a moving platform carries the camera's five
// points with him: after ticks on a platform moving by D a tick, every point
// lies where it lies for a hero standing still, moved by the platform's
// path, and the view looks the same way.
TEST(MainCameraStep, APlatformCarriesTheCameraWithTheHero) {
    const std::array<float, 3> d{0.05f, -0.025f, 0.01f};
    MctRig still, riding;
    FollowCamera a = still.make(), b = riding.make();
    constexpr int kTicks = 12;
    for (int t = 1; t <= kTicks; ++t) {
        main_camera_step(a, still.context());
        riding.hero.position = mct_v(d[0] * t, d[1] * t, d[2] * t, 1.0f);
        riding.hero.external_displacement = mct_v(d[0], d[1], d[2]);
        main_camera_step(b, riding.context());
    }
    const struct {
        const char* what;
        Ps2Vec MainPose::*point;
    } points[] = {{"position", &MainPose::position},         {"focus_smoothed", &MainPose::focus_smoothed},
                  {"focus_target", &MainPose::focus_target}, {"look_anchor", &MainPose::look_anchor},
                  {"last_position", &MainPose::last_position}};
    for (const auto& p : points) {
        const Ps2Vec& pa = a.main.*p.point;
        const Ps2Vec& pb = b.main.*p.point;
        EXPECT_NEAR(pb.x.to_host() - pa.x.to_host(), d[0] * kTicks, 1e-3f) << p.what;
        EXPECT_NEAR(pb.y.to_host() - pa.y.to_host(), d[1] * kTicks, 1e-3f) << p.what;
        EXPECT_NEAR(pb.z.to_host() - pa.z.to_host(), d[2] * kTicks, 1e-3f) << p.what;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(b.main.view_forward[i].to_host(), a.main.view_forward[i].to_host(), 1e-4f) << "the view, " << i;
}

// The death fall (state 119) holds the focus at its height while the hero
// falls away: vertical mode 11, the forward of the first tick kept for a
// 90-tick blend (taken once, not again on the later ticks), after which the
// camera looks straight at the hero.
TEST(MainCameraStep, TheDeathFallHoldsTheHeightAndEndsLookingAtTheHero) {
    MctRig rig;
    rig.hero.position = mct_v(0.0f, 0.0f, 3.0f, 1.0f);
    FollowCamera c = rig.make();
    const FollowCamera before = c;
    rig.hero.state = 119;
    rig.hero.position = mct_v(0.0f, 0.0f, 1.0f, 1.0f);
    main_camera_step(c, rig.context());
    EXPECT_EQ(c.main.vertical_mode, 11);
    EXPECT_EQ(c.main.saved_forward, before.main.view_forward);
    EXPECT_EQ(c.main.saved_forward_ticks, 89);
    // The focus keeps its horizontal place and the height it had.
    ASSERT_EQ(before.main.focus_smoothed.z, mct_f(3.0f));
    EXPECT_EQ(c.main.vertical_target.x.to_host(), 0.0f);
    EXPECT_EQ(c.main.vertical_target.y.to_host(), 0.0f);
    EXPECT_EQ(c.main.vertical_target.z, mct_f(3.0f));
    EXPECT_EQ(c.main.focus_target.x, before.main.focus_target.x);
    EXPECT_EQ(c.main.focus_target.z, mct_f(3.0f));
    const Ps2Vec first_forward = c.main.view_forward;
    for (int tick = 2; tick <= 90; ++tick) {
        rig.hero.position = mct_v(0.0f, 0.0f, 1.0f - 0.5f * static_cast<float>(tick), 1.0f);
        main_camera_step(c, rig.context());
        ASSERT_EQ(c.main.vertical_mode, 11) << tick;
        ASSERT_EQ(c.main.saved_forward, before.main.view_forward) << tick;
    }
    EXPECT_EQ(c.main.saved_forward_ticks, 0);
    EXPECT_NE(c.main.view_forward, first_forward);
    EXPECT_NEAR(c.main.focus_smoothed.z.to_host(), before.main.focus_smoothed.z.to_host(), 1e-4f);
    // Straight at the hero, who is now far below.
    const float dx = -c.main.position.x.to_host(), dy = -c.main.position.y.to_host();
    const float dz = rig.hero.position.z.to_host() - c.main.position.z.to_host();
    const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(c.main.view_forward.x.to_host(), dx / n, 1e-4f);
    EXPECT_NEAR(c.main.view_forward.z.to_host(), dz / n, 1e-4f);
    EXPECT_LT(c.main.view_forward.z.to_host(), -0.5f);
}


// Right behind the hero the placement searches with sphere probes of
// radius 0.5 (0.75 after a first miss), at most three, any later miss
// ending the search.
TEST(MainCameraEnter, TheSearchBesideAWallRightBehind) {
    struct Case {
        std::vector<bool> answers;
        std::vector<float> radii;
    };
    const Case cases[] = {
        {{true, true, true, true}, {0.5f, 0.5f, 0.5f}},
        {{false, true, true, true}, {0.5f, 0.75f, 0.75f}},
        {{false, false}, {0.5f, 0.75f}},
        {{true, false}, {0.5f, 0.5f}},
        {{true, true, false}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& k : cases) {
        MctRig rig;
        const test_support::RecordingCameraProbes probes = mct_wall_probes(k.answers);
        CameraContext context = rig.context();
        context.probes = &probes;
        FollowCamera c = rig.make();
        main_camera_enter(c, context, 2);
        std::vector<float> radii;
        std::vector<uint32_t> masks;
        for (const test_support::CameraProbeCall& s : probes.spheres()) {
            radii.push_back(s.radius);
            masks.push_back(s.mask);
        }
        EXPECT_EQ(radii, k.radii) << k.answers.size();
        EXPECT_EQ(masks, std::vector<uint32_t>(k.radii.size(), 4u));
    }
}

}  // namespace
}  // namespace qz::game
