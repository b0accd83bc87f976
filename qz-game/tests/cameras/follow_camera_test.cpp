#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"
#include "qz-game/tests/support/camera_rig.hpp"

namespace qz::game {
namespace {

Ps2Float fct_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec fct_v(float x, float y, float z, float w = 0.0f) { return {fct_f(x), fct_f(y), fct_f(z), fct_f(w)}; }
float fct_h(Ps2Float x) { return x.to_host(); }

// Axis-aligned planes that stop probes: a wall x = c (solid below c when
// `below`), or a ceiling z = c. Every probe's mask is recorded.
struct FctPlane {
    int axis;  // 0 x, 2 z
    float at;
    bool solid_below;
};

// A sphere reaching past a plane touches it and is pushed out by its radius.
CameraProbeHit fct_sphere(const std::vector<FctPlane>& planes, const Ps2Vec& p, Ps2Float radius) {
    const float r = fct_h(radius);
    for (const FctPlane& pl : planes) {
        const float c = fct_h(p[pl.axis]);
        const float depth = pl.solid_below ? pl.at + r - c : c - (pl.at - r);
        if (depth > 0.0f) {
            Ps2Vec hit = p, out = p;
            hit[pl.axis] = fct_f(pl.at);
            out[pl.axis] = fct_f(pl.solid_below ? pl.at + r : pl.at - r);
            return {true, hit, out, 0, false};
        }
    }
    return {};
}

// A segment from free space into a plane meets the nearest one where it crosses.
CameraProbeHit fct_segment(const std::vector<FctPlane>& planes, const Ps2Vec& a, const Ps2Vec& b) {
    std::optional<CameraProbeHit> best;
    float best_t = 2.0f;
    for (const FctPlane& pl : planes) {
        const float ca = fct_h(a[pl.axis]), cb = fct_h(b[pl.axis]);
        const bool a_free = pl.solid_below ? ca >= pl.at : ca <= pl.at;
        const bool b_free = pl.solid_below ? cb >= pl.at : cb <= pl.at;
        if (!a_free || b_free || ca == cb) continue;
        const float t = (pl.at - ca) / (cb - ca);
        if (t < best_t) {
            best_t = t;
            Ps2Vec hit;
            for (int i = 0; i < 3; ++i) hit[i] = fct_f(fct_h(a[i]) + (fct_h(b[i]) - fct_h(a[i])) * t);
            hit.w = ps2::kZero;
            best = CameraProbeHit{true, hit, hit, 0, false};
        }
    }
    return best.value_or(CameraProbeHit{});
}

std::vector<uint32_t> fct_segment_masks(const test_support::RecordingCameraProbes& probes) {
    std::vector<uint32_t> out;
    for (const test_support::CameraProbeCall& c : probes.segments()) out.push_back(c.mask);
    return out;
}

// A hero standing at the origin facing +x on flat ground.
struct FctRig : test_support::CameraHeroRig {
    std::vector<FctPlane> planes;
    test_support::RecordingCameraProbes probes;
    OtherClassCameras classes;
    CameraSettings settings;

    FctRig() {
        probes.on_sphere = [this](const Ps2Vec& p, Ps2Float r, uint32_t) { return fct_sphere(planes, p, r); };
        probes.on_segment = [this](const Ps2Vec& a, const Ps2Vec& b, uint32_t) { return fct_segment(planes, a, b); };
    }
    FctRig(const FctRig&) = delete;
    FctRig& operator=(const FctRig&) = delete;

    CameraContext context(uint64_t tag = 1) const { return CameraHeroRig::context(tag, &probes); }
    FollowCamera make() { return follow_camera_new(context(0), settings); }
};

float fct_heading_of(const FollowCamera& c) {
    // The camera's heading seen from the hero.
    return std::atan2(fct_h(c.main.position.y), fct_h(c.main.position.x));
}

TEST(FollowCameraNew, PlacesTheCameraBehindTheHero) {
    FctRig rig;
    rig.settings.turn_speed = 7;
    const FollowCamera c = rig.make();
    EXPECT_EQ(c.blend.blend_state, 0);
    EXPECT_FALSE(c.orbit_active || c.scripted_active || c.look_active || c.swing_active || c.class_active);
    EXPECT_EQ(c.main.look_turn_rate, fct_f(0.027925268f));  // as turn speed 2
    // Behind: (-distance, 0, eye height) along the hero's rows from his feet.
    EXPECT_EQ(c.main.position.x, fct_f(-4.64f));
    EXPECT_EQ(c.main.position.y, ps2::kZero);
    EXPECT_EQ(c.main.position.z, ps2::kTwo);
    EXPECT_EQ(c.view.eye, (std::array<Ps2Float, 3>{c.main.position.x, c.main.position.y, c.main.position.z}));
    EXPECT_EQ(c.main.saved_position, c.main.position);
    EXPECT_EQ(c.main_saved, c.main);
    // The pose parameters of the entry.
    EXPECT_EQ(c.main.distance, fct_f(4.64f));
    EXPECT_EQ(c.main.eye_height, ps2::kTwo);
    EXPECT_EQ(c.main.focus_height, fct_f(1.5f));
    EXPECT_EQ(c.main.cut_recover_ticks, 2000);
    EXPECT_EQ(c.track.camera_up, fct_v(0, 0, 1));
    // It looks at the hero: forward points toward +x and down.
    EXPECT_GT(fct_h(c.main.view_forward.x), 0.9f);
    EXPECT_LT(fct_h(c.main.view_forward.z), 0.0f);
    EXPECT_EQ(c.kind_enabled, (std::array<uint8_t, 11>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(MainCameraEnter, WallBehindTheHero) {
    // A hit farther than 0.2 from the look-from point: the camera sits 0.5
    // short of it, and the second probe keeps mask 148.
    {
        FctRig rig;
        rig.planes.push_back({0, -2.0f, true});
        const FollowCamera c = rig.make();
        const std::vector<uint32_t> masks = fct_segment_masks(rig.probes);
        ASSERT_GE(masks.size(), 2u);
        EXPECT_EQ(masks[masks.size() - 2], 148u);
        EXPECT_EQ(masks.back(), 148u);
        EXPECT_NEAR(fct_h(c.main.position.x), -1.5f, 0.01f);
        EXPECT_GT(fct_h(c.main.position.x), -2.0f);
    }
    // A wall right at the look-from point: the second probe uses mask 150.
    {
        FctRig rig;
        rig.planes.push_back({0, -0.0004f, true});
        const FollowCamera c = rig.make();
        const std::vector<uint32_t> masks = fct_segment_masks(rig.probes);
        ASSERT_GE(masks.size(), 2u);
        EXPECT_EQ(masks.back(), 150u);
        EXPECT_GT(fct_h(c.main.position.x), -0.0004f - 0.3f);
    }
}

TEST(MainCameraEnter, ReanchoringKeepsThePosition) {
    FctRig rig;
    FollowCamera c = rig.make();
    const Ps2Vec where = c.main.position;
    rig.hero.position = fct_v(1, 0, 0, 1);
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
        main_camera_enter(c, rig.context(), kind);
        EXPECT_EQ(c.main.position, where);
        EXPECT_EQ(c.main.focus_target, rig.hero.position);
        EXPECT_EQ(c.main.saved_forward_ticks, kind == 0 ? 90 : 0);
        EXPECT_EQ(c.main.arm, vec3_sub(where, c.main.eye_base));
    }
}

// The hero's activity code is the camera's request code: while it is 80
// the smoothed hero height holds, except in the wall jump (state 17).
TEST(FollowCameraTrack, TheHeightHoldsWhileTheHeroAsksForIt) {
    struct Case {
        uint32_t activity;
        uint32_t state;
        bool holds;
    };
    for (const Case& k : {Case{0, 0, false}, Case{80, 0, true}, Case{80, 17, false}, Case{13, 0, false}}) {
        FctRig rig;
        FollowCamera c = rig.make();
        rig.hero.position.z = fct_f(3.0f);
        rig.hero.activity_code = k.activity;
        rig.hero.state = k.state;
        follow_camera_track_hero(c, camera_hero_of(rig.hero));
        EXPECT_EQ(c.track.hero.z == ps2::kZero, k.holds) << k.activity << " " << k.state;
        EXPECT_EQ(c.track.hero.w == fct_f(3.0f), !k.holds) << k.activity << " " << k.state;
    }
}

// The smoothed up axis springs toward the hero's up; when it points almost
// opposite (dot below -0.98) the target is nudged by 0.2 on each axis so the
// spring does not stall on the way round.
TEST(FollowCameraTrack, AnUpAxisAlmostOppositeIsNudged) {
    struct Case {
        const char* what;
        Ps2Vec camera_up, gravity;
        bool nudged;
    };
    const Case cases[] = {
        {"opposite", {fct_f(0), fct_f(0), fct_f(1), {}}, {fct_f(0), fct_f(0), fct_f(1), {}}, true},
        {"dot -0.99", {fct_f(0), fct_f(0.14106736f), fct_f(0.99f), {}}, {fct_f(0), fct_f(0), fct_f(1), {}}, true},
        {"dot -0.97", {fct_f(0), fct_f(0.24310492f), fct_f(0.97f), {}}, {fct_f(0), fct_f(0), fct_f(1), {}}, false},
        {"the same way", {fct_f(0), fct_f(0), fct_f(1), {}}, {fct_f(0), fct_f(0), fct_f(-1), {}}, false},
    };
    for (const Case& k : cases) {
        FollowCamera c;
        c.track.camera_up = k.camera_up;
        c.track.camera_up_speed = {};
        CameraHero hero;
        hero.gravity = k.gravity;
        follow_camera_track_hero(c, hero);
        const Ps2Vec up = c.track.up_target;
        EXPECT_NEAR(up.z.to_host(), -k.gravity.z.to_host(), 1e-6f) << k.what;
        Ps2Vec want = k.camera_up;
        for (int i = 0; i < 3; ++i) {
            Ps2Float speed = ps2::kZero;
            const Ps2Float target = k.nudged ? up[i] + fct_f(0.2f) : up[i];
            want[i] = camera_spring_step(k.camera_up[i], target, fct_f(0.015f), fct_f(0.2f), ps2::kZero, speed);
        }
        want = formats::vec3_set_length(want, ps2::kOne);  // kept a unit vector
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.track.camera_up[i], want[i]) << k.what << " axis " << i;
    }
}

TEST(FollowCameraStep, StandsStillBehindAStillHero) {
    FctRig rig;
    FollowCamera c = rig.make();
    for (int tick = 0; tick < 200; ++tick) {
        const CameraOutput out = follow_camera_step(c, rig.context(), rig.classes);
        ASSERT_EQ(out.mode_id, 0u);
        ASSERT_EQ(c.blend.blend_state, 0);
    }
    EXPECT_NEAR(fct_h(c.main.position.x), -4.64f, 0.05f);
    EXPECT_NEAR(fct_h(c.main.position.y), 0.0f, 1e-4f);
    EXPECT_NEAR(fct_h(c.main.position.z), 2.0f, 0.05f);
    // The output heading looks along +x.
    EXPECT_NEAR(fct_h(c.view.second[2]), 0.0f, 1e-3f);
    EXPECT_EQ(rig.classes.calls, 0u);
    // The camera moby: asked for on every tick while none exists.
    EXPECT_EQ(c.spawn.tag, 0u);
}

TEST(FollowCameraStep, RightStickTurnsAroundTheHero) {
    FctRig rig;
    FollowCamera c = rig.make();
    for (int tick = 0; tick < 30; ++tick) follow_camera_step(c, rig.context(), rig.classes);
    const float before = fct_heading_of(c);
    rig.pad.sticks[0] = ps2::kOne;
    float last = before;
    int turned = 0;
    for (int tick = 0; tick < 60; ++tick) {
        follow_camera_step(c, rig.context(), rig.classes);
        const float now = fct_heading_of(c);
        if (std::fabs(now - last) > 1e-5f) ++turned;
        last = now;
    }
    EXPECT_GT(turned, 50);
    // Held full right the camera turns by about the look rate per tick
    // (1.3 degrees at turn speed 1), and stays at its distance.
    const float turn = std::remainder(last - before, 6.2831853f);
    EXPECT_GT(std::fabs(turn), 0.5f);
    const float dist = std::hypot(fct_h(c.main.position.x), fct_h(c.main.position.y));
    EXPECT_NEAR(dist, 4.64f, 0.3f);
    // Released, the arm stops at once and the smoothed camera settles on it.
    rig.pad.sticks[0] = ps2::kZero;
    for (int tick = 0; tick < 5; ++tick) follow_camera_step(c, rig.context(), rig.classes);
    const Ps2Vec arm = c.main.arm;
    for (int tick = 0; tick < 400; ++tick) follow_camera_step(c, rig.context(), rig.classes);
    EXPECT_NEAR(std::atan2(fct_h(c.main.arm.y), fct_h(c.main.arm.x)), std::atan2(fct_h(arm.y), fct_h(arm.x)), 1e-4f);
    const float settled = fct_heading_of(c);
    follow_camera_step(c, rig.context(), rig.classes);
    EXPECT_NEAR(fct_heading_of(c), settled, 2e-3f);
}

TEST(FollowCameraStep, FollowsAWalkingHero) {
    FctRig rig;
    FollowCamera c = rig.make();
    for (int tick = 0; tick < 300; ++tick) {
        rig.hero.position.x = rig.hero.position.x + fct_f(0.1f);
        follow_camera_step(c, rig.context(), rig.classes);
    }
    const float hx = fct_h(rig.hero.position.x);
    EXPECT_LT(fct_h(c.main.position.x), hx - 1.5f);
    EXPECT_GT(fct_h(c.main.position.x), hx - 8.0f);
    EXPECT_NEAR(fct_h(c.main.position.y), 0.0f, 0.01f);
}

TEST(MainCameraStep, LowCeilingPushesTheEyeBaseDown) {
    FctRig rig;
    FollowCamera c = rig.make();
    // A ceiling 1.8 above the feet: lower than eye height + clearance.
    rig.planes.push_back({2, 1.8f, false});
    follow_camera_step(c, rig.context(), rig.classes);
    const Ps2Float r = fct_f(0.25f) + (ps2::kOne * fct_f(0.1f)) * (fct_f(8.0f) - ps2::kOne);
    EXPECT_EQ(c.main.eye_base.z, fct_f(1.8f) - r);
    // The request of this tick was taken by the settling: the eye height moves down.
    EXPECT_LT(fct_h(c.main.eye_height), 2.0f);
    // The end of the tick restores the clearance: the next tick keeps the same gap.
    follow_camera_step(c, rig.context(), rig.classes);
    EXPECT_EQ(c.main.eye_base.z, fct_f(1.8f) - r);
}

TEST(MainCameraStep, VerticalModeTable) {
    struct Case {
        uint8_t mode;
        uint32_t state, kind;
        int16_t airborne;
        uint8_t want_mode;
        int16_t want_blend;
        int16_t want_apex;
    };
    const Case cases[] = {
        {0, 0, 2, 1, 1, 10, 0},      // falling
        {0, 15, 0, 0, 3, 30, 85},    // state 15
        {0, 13, 0, 0, 5, 30, 45},    // states 13, 14
        {0, 11, 0, 0, 6, 30, 35},    // side flip
        {0, 12, 0, 0, 8, 30, 0},     // state 12
        {0, 0, 4, 1, 2, 30, 0},      // jump
        {3, 11, 4, 1, 6, 30, 35},    // 3 -> 6 on a flip
        {3, 0, 0, 0, 0, 20, 0},      // back to 0
        {4, 0, 2, 1, 1, 20, 0},      // 4 falling
        {4, 0, 0, 0, 0, 20, 0},      // 4 otherwise
        {6, 0, 0, 0, 0, 20, 0},      // 6 leaves without state 11
        {8, 0, 0, 0, 0, 20, 0},      // 8 without state 12
        {9, 20, 0, 60, 1, 20, 0},    // 9 long in the air
        {9, 0, 0, 0, 10, 30, 0},     // 9 without state 20
        {2, 20, 4, 1, 9, 0, 29},     // state 20 from 2: apex 30 (counted once this tick... see below)
        {2, 17, 4, 1, 1, 10, 0},     // 2 -> 1 in the wall jump
        {1, 0, 0, 0, 0, 0, 0},       // 1 back on the ground: no blend
        {3, 12, 0, 0, 0, 20, 0},     // 3 does not take state 12
        {5, 12, 0, 0, 8, 30, 0},     // 5 -> 8 in state 12
        {3, 0, 4, 1, 4, 20, 0},      // 3 stays while jumping; its spent apex gives 4
        {5, 16, 4, 1, 0, 20, 0},     // 5 in state 16 back to 0
    };
    for (const Case& k : cases) {
        FctRig rig;
        FollowCamera c = rig.make();
        c.main.vertical_mode = k.mode;
        rig.hero.state = k.state;
        rig.hero.state_kind = k.kind;
        rig.hero.airborne_frames = k.airborne;
        main_camera_step(c, rig.context());
        EXPECT_EQ(c.main.vertical_mode, k.want_mode) << int(k.mode) << " st " << k.state << " k " << k.kind;
        // Stage 8 counts the blend down once on the tick it was set.
        EXPECT_EQ(c.main.blend_ticks, k.want_blend > 0 ? k.want_blend - 1 : 0) << int(k.mode);
        if (k.want_apex != 0 && k.want_mode != 9) {
            EXPECT_EQ(c.main.apex_ticks, k.want_apex - 1) << int(k.mode);
        }
    }
}

// What the vertical follow and the look read of the hero's jump and hold
// pose: past the apex is his jump's descent hold (mode 7 goes back to 6
// while it is clear, on to 1 when he falls with it set); the hold pose's
// byte (the pose's release to idle) smooths the look point (its smoothing
// count rises), except while grinding.
TEST(MainCameraStep, TheHerosDescentAndHoldPoseBytes) {
    struct Case {
        const char* what;
        int16_t descent_hold;
        uint32_t kind;
        uint8_t want_mode;
    };
    const Case cases[] = {
        {"still rising", 0, 4, 6},
        {"still rising, falling kind", 0, 2, 6},
        {"past the apex, falling", 1, 2, 1},
        {"past the apex, in the flip", 1, 4, 7},
    };
    // The apex countdown still running, so that mode 7 is not left by it.
    for (const Case& k : cases) {
        FctRig rig;
        FollowCamera c = rig.make();
        c.main.vertical_mode = 7;
        c.main.apex_ticks = 20;
        rig.hero.state = 11;
        rig.hero.state_kind = k.kind;
        rig.hero.airborne_frames = 5;
        rig.hero.jump_capsule_hold = k.descent_hold;
        main_camera_step(c, rig.context());
        EXPECT_EQ(c.main.vertical_mode, k.want_mode) << k.what;
    }
    struct Hold {
        uint8_t release;
        uint32_t kind;
        bool held;
    };
    for (const Hold& h : {Hold{1, 0, true}, Hold{0, 0, false}, Hold{1, 15, false}}) {
        FctRig rig;
        FollowCamera c = rig.make();
        rig.hero.state_kind = h.kind;
        rig.hero.item_pose_release = h.release;
        main_camera_step(c, rig.context());
        EXPECT_EQ(c.main.smooth_look_ticks, h.held ? 1 : 0) << int(h.release) << " " << h.kind;
    }
}

// The hero's bytes the cameras read, each from its hero field: the magnetic
// ground, the ridden path (link 1 while he rides one), his descent hold,
// his jump's frames to the landing and the hold pose's release byte.
TEST(CameraHeroOf, TheHerosFlagsAndCounts) {
    struct Case {
        const char* what;
        uint8_t magnet;
        std::optional<uint64_t> path;
        int16_t descent;
        int32_t to_landing;
        uint8_t release;
    };
    const Case cases[] = {
        {"nothing set", 0, std::nullopt, 0, 0, 0},
        {"on magnetic ground, riding path 0", 1, 0, 0, 0, 0},
        {"riding path 7, past the apex, 12 frames to land, holding", 0, 7, 1, 12, 1},
        {"other values", 2, 3, -1, -5, 2},
    };
    for (const Case& c : cases) {
        HeroRecord h = hero_record_default();
        h.magnet_ground = c.magnet;
        h.grind_path = c.path;
        h.jump_capsule_hold = c.descent;
        h.jump_variant = c.to_landing;
        h.item_pose_release = c.release;
        const CameraHero v = camera_hero_of(h);
        EXPECT_EQ(v.magnetic, c.magnet != 0) << c.what;
        EXPECT_EQ(v.grind_link, c.path ? 1u : 0u) << c.what;
        EXPECT_EQ(v.grind_path, c.path.value_or(0)) << c.what;
        EXPECT_EQ(v.past_apex, c.descent) << c.what;
        EXPECT_EQ(v.jump_timing, c.to_landing) << c.what;
        EXPECT_EQ(v.hold_pose_camera, c.release) << c.what;
    }
}

TEST(CameraOutput, TenTickShake) {
    FctRig rig;
    FollowCamera c = rig.make();
    c.view.rows = {fct_v(1, 0, 0), fct_v(0, 1, 0), fct_v(0, 0, 1)};
    c.params[0] = {ps2::kOne, 10};
    std::vector<float> offsets;
    for (int tick = 0; tick < 11; ++tick) {
        c.view.eye = {ps2::kZero, ps2::kZero, ps2::kZero};
        camera_write_output(c);
        offsets.push_back(fct_h(c.shakes[0].offset));
        if (tick == 0) {
            EXPECT_EQ(c.params[0].word, 9u);
            EXPECT_EQ(c.shakes[0].ticks_total, 10);
            Ps2Float a = ps2_int_to_float(18);
            for (int i = 0; i < 3; ++i) a = a - (ps2::kPi + ps2::kPi);
            const Ps2Float r = ps2_int_to_float(9) / ps2_int_to_float(10);
            EXPECT_EQ(c.shakes[0].offset, r * (r * (ps2::kOne * formats::ps2_sincos(a).cos)));
            EXPECT_EQ(c.view.eye[2], c.shakes[0].offset);  // along the up row
            EXPECT_EQ(c.view.eye[0], ps2::kZero);
        }
    }
    // Every tick against the plain model: ticks left l = 9 - tick, the
    // amplitude falls as (l / 10) squared along cos(2 l) brought below pi.
    for (int tick = 0; tick < 10; ++tick) {
        const int32_t left = 9 - tick;
        Ps2Float a = ps2_int_to_float(2 * left);
        while (a > ps2::kPi) a = a - (ps2::kPi + ps2::kPi);
        const Ps2Float r = ps2_int_to_float(left) / ps2_int_to_float(10);
        EXPECT_EQ(offsets[static_cast<size_t>(tick)], fct_h(r * (r * formats::ps2_sincos(a).cos))) << tick;
    }
    EXPECT_EQ(offsets[9], 0.0f);        // the last tick: ticks left 0
    EXPECT_EQ(c.shakes[0].ticks_total, 0);  // then the channel rests
    EXPECT_EQ(c.params[0].word, 0u);
}

// A shake of very many ticks: the first tick's angle is twice the ticks
// left, reduced by steps of 2 pi while a step still changes it, so the
// output is written and the channel counts down instead of hanging.
TEST(CameraOutput, AShakeOfVeryManyTicksCountsDown) {
    const uint32_t lengths[] = {1u << 20, 1u << 27, 0x7fffffffu, 0x80000000u, 0xffffffffu};
    for (const uint32_t ticks : lengths) {
        FctRig rig;
        FollowCamera c = rig.make();
        c.view.rows = {fct_v(1, 0, 0), fct_v(0, 1, 0), fct_v(0, 0, 1)};
        c.params[0] = {ps2::kOne, ticks};
        c.view.eye = {ps2::kZero, ps2::kZero, ps2::kZero};
        camera_write_output(c);
        const int32_t left = static_cast<int32_t>(ticks);
        if (left > 0) {
            EXPECT_EQ(c.params[0].word, ticks - 1) << ticks;
            EXPECT_EQ(c.shakes[0].ticks_total, left) << ticks;
            // The plain model: the same reduction step by step on the float.
            Ps2Float a = ps2_int_to_float(left - 1) * ps2_int_to_float(2);
            for (;;) {
                if (!(a > ps2::kPi)) break;
                const Ps2Float next = a - (ps2::kPi + ps2::kPi);
                if (next == a) break;
                a = next;
            }
            const Ps2Float r = ps2_int_to_float(left - 1) / ps2_int_to_float(left);
            EXPECT_EQ(c.shakes[0].offset, r * (r * (ps2::kOne * formats::ps2_sincos(a).cos))) << ticks;
        } else {
            // A word past 2^31 is a negative count: the channel ends at once.
            EXPECT_EQ(c.params[0].word, 0u) << ticks;
        }
    }
}

TEST(CameraOutput, ModeAnglesAndMirror) {
    FctRig rig;
    FollowCamera c = rig.make();
    const float a = 0.5f;
    c.view.rows = {fct_v(std::cos(a), std::sin(a), 0), fct_v(-std::sin(a), std::cos(a), 0), fct_v(0, 0, 1)};
    CameraOutput plain = camera_write_output(c);
    EXPECT_NEAR(fct_h(plain.second[2]), a, 1e-4f);
    EXPECT_NEAR(fct_h(plain.second[1]), 0.0f, 1e-6f);
    EXPECT_EQ(plain.mode_id, 0u);
    c.settings_copy.mirror = 1;
    c.class_active = 1;
    c.class_id = 19;
    c.class_extra = -3;
    const CameraOutput mirrored = camera_write_output(c);
    EXPECT_EQ(mirrored.second, plain.second);  // the angles come before the mirror
    EXPECT_EQ(mirrored.mode_id, 19u);
    EXPECT_EQ(mirrored.mode_extra, -3);
    EXPECT_NEAR(fct_h(mirrored.rows[1].y), -std::cos(a), 1e-5f);
    c.class_id = 3;
    EXPECT_EQ(camera_write_output(c).mode_extra, 0);
}

// The output names the behaviour that drives the camera, the first of
// orbit, scripted, look, swing and class camera that is active.
TEST(CameraOutput, ModeIdOfEachBehaviour) {
    struct Case {
        uint8_t orbit, scripted, look, swing, class_active;
        uint32_t mode;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 6}, {0, 1, 1, 1, 1, 5}, {0, 0, 1, 1, 1, 4},
        {0, 0, 0, 1, 1, 7}, {0, 0, 0, 0, 1, 14},
    };
    for (const Case& k : cases) {
        FctRig rig;
        FollowCamera c = rig.make();
        c.orbit_active = k.orbit;
        c.scripted_active = k.scripted;
        c.look_active = k.look;
        c.swing_active = k.swing;
        c.class_active = k.class_active;
        c.class_id = 14;
        EXPECT_EQ(camera_write_output(c).mode_id, k.mode) << k.mode;
    }
}

// Where a blend starts from: a captured pose, else the previous capture;
// a restart while an orbit blend runs starts from the orbit blend's pose.
TEST(CameraBlend, WhereABlendStartsFrom) {
    struct Case {
        const char* what;
        uint8_t state, running;
        bool captured;
        float from_x;
    };
    const Case cases[] = {
        {"start with a capture", 1, 0, true, 1},
        {"start without one", 1, 0, false, 2},
        {"start without one, orbit running", 1, 2, false, 2},
        {"restart with a capture", 2, 0, true, 1},
        {"restart without one", 2, 0, false, 2},
        {"restart of an orbit blend", 2, 2, false, 3},
        {"restart of an orbit blend with a capture", 2, 2, true, 3},
    };
    for (const Case& k : cases) {
        FctRig rig;
        FollowCamera c = rig.make();
        c.blend.blend_state = k.state;
        c.blend.blend_kind_running = k.running;
        c.blend.rate_a = c.blend.rate_b = fct_f(0.018f);
        c.blend.blend_capture_position = fct_v(2, 0, 0, 1);
        c.blend.orbit_position = fct_v(3, 0, 0, 1);
        c.blend.capture_quaternion = c.blend.orbit_quaternion = fct_v(0, 0, 0, 1);
        std::optional<CameraPoseRows> captured;
        if (k.captured) captured = CameraPoseRows{{fct_v(1, 0, 0), fct_v(0, 1, 0), fct_v(0, 0, 1)}, fct_v(1, 0, 0, 1)};
        const std::array<Ps2Vec, 4> to{fct_v(1, 0, 0), fct_v(0, 1, 0), fct_v(0, 0, 1), fct_v(-4, 0, 2, 1)};
        camera_blend(c, captured, to, CameraHero{});
        // The first tick of a blend is the from-pose itself.
        EXPECT_EQ(c.view.eye, (std::array<Ps2Float, 3>{fct_f(k.from_x), ps2::kZero, ps2::kZero})) << k.what;
        EXPECT_EQ(c.blend.blend_state, 3) << k.what;
    }
}

TEST(CameraBlend, ZeroRowsKeepThePreviousRowsAndAngles) {
    FctRig rig;
    FollowCamera c = rig.make();
    CameraHero hero;
    const std::array<Ps2Vec, 4> first{fct_v(0.6f, 0.8f, 0), fct_v(-0.8f, 0.6f, 0), fct_v(0, 0, 1), fct_v(1, 2, 3, 1)};
    camera_blend(c, std::nullopt, first, hero);
    const CameraOutput before = camera_write_output(c);
    // A class pose looking at its own position: no rows at all.
    const std::array<Ps2Vec, 4> singular{Ps2Vec{}, Ps2Vec{}, Ps2Vec{}, fct_v(4, 5, 6, 1)};
    camera_blend(c, std::nullopt, singular, hero);
    const CameraOutput after = camera_write_output(c);
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.second, before.second);
    EXPECT_EQ(after.eye, (std::array<Ps2Float, 3>{fct_f(4), fct_f(5), fct_f(6)}));  // the position still moves
    // One row left is enough to take the pose.
    const std::array<Ps2Vec, 4> one{Ps2Vec{}, Ps2Vec{}, fct_v(0, 0, 1), fct_v(4, 5, 6, 1)};
    camera_blend(c, std::nullopt, one, hero);
    EXPECT_EQ(c.view.rows[0], Ps2Vec{});
}

TEST(CameraBlend, LengthsOfTheQuaternionBlend) {
    // Ticks with a blend running until the output is the new pose again.
    const struct {
        float rate;
        int ticks;
    } cases[] = {{0.018f, 56}, {0.01f, 101}, {0.05f, 20}};
    for (const auto& k : cases) {
        FctRig rig;
        FollowCamera c = rig.make();
        const CameraPoseRows from{{fct_v(0, 1, 0), fct_v(-1, 0, 0), fct_v(0, 0, 1)}, fct_v(0, 0, 5, 1)};
        const std::array<Ps2Vec, 4> to{fct_v(1, 0, 0), fct_v(0, 1, 0), fct_v(0, 0, 1), fct_v(-4, 0, 2, 1)};
        c.blend.rate_a = c.blend.rate_b = fct_f(k.rate);
        c.blend.blend_state = 1;
        CameraHero hero;
        camera_blend(c, from, to, hero);
        // The first tick is the from-pose itself.
        EXPECT_EQ(c.view.eye[2], fct_f(5.0f));
        int ticks = 1;
        while (c.blend.blend_state == 3 && ticks < 500) {
            camera_blend(c, std::nullopt, to, hero);
            if (c.blend.blend_state == 3) ++ticks;
        }
        EXPECT_EQ(ticks, k.ticks) << k.rate;
        EXPECT_EQ(c.view.eye, (std::array<Ps2Float, 3>{fct_f(-4), ps2::kZero, ps2::kTwo}));
        EXPECT_EQ(c.view.rows[0], to[0]);
    }
}

// The slerp written plainly in double precision; the single-precision
// routine stays within a few units of the last place of it.
TEST(CameraBlend, SlerpAgainstAPlainModel) {
    auto model = [](std::array<double, 4> a, std::array<double, 4> b, double f) {
        double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        if (dot < 0) {
            for (double& x : b) x = -x;
            dot = -dot;
        }
        double wa = 1 - f, wb = f;
        if (dot <= 0.9995) {
            const double t = std::acos(std::min(dot, 1.0));
            wa = std::sin((1 - f) * t) / std::sin(t);
            wb = std::sin(f * t) / std::sin(t);
        }
        std::array<double, 4> q;
        double n = 0;
        for (int i = 0; i < 4; ++i) {
            q[static_cast<size_t>(i)] = wa * a[static_cast<size_t>(i)] + wb * b[static_cast<size_t>(i)];
            n += q[static_cast<size_t>(i)] * q[static_cast<size_t>(i)];
        }
        for (double& x : q) x /= std::sqrt(n);
        return q;
    };
    const std::array<std::array<double, 4>, 5> qs{{{0, 0, 0, 1},
                                                   {0, 0, std::sin(0.6), std::cos(0.6)},
                                                   {std::sin(0.3), 0, 0, -std::cos(0.3)},
                                                   {0.5, 0.5, 0.5, 0.5},
                                                   // close to the second: the weighted sum needs its normalising
                                                   {0, 0, std::sin(0.62), std::cos(0.62)}}};
    for (const auto& a : qs)
        for (const auto& b : qs)
            for (double f : {0.0, 0.25, 0.5, 0.9, 1.0}) {
                const auto want = model(a, b, f);
                const Ps2Vec got = quaternion_slerp(fct_v(float(a[0]), float(a[1]), float(a[2]), float(a[3])),
                                                    fct_v(float(b[0]), float(b[1]), float(b[2]), float(b[3])),
                                                    fct_f(float(f)));
                for (int i = 0; i < 4; ++i) EXPECT_NEAR(fct_h(got[i]), want[static_cast<size_t>(i)], 2e-6);
            }
    // matrix_to_quaternion and back.
    const std::array<Ps2Vec, 3> rows{fct_v(0, 1, 0), fct_v(-1, 0, 0), fct_v(0, 0, 1)};
    const std::array<Ps2Vec, 3> back = quaternion_to_rows(matrix_to_quaternion(rows));
    for (size_t r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(fct_h(back[r][i]), fct_h(rows[r][i]), 1e-6f);
}

// Rows of a unit quaternion written plainly in double precision, and back:
// rotations that take each of the four ways through the conversion (trace
// positive, or the largest diagonal entry first, second or third).
TEST(CameraBlend, QuaternionsAndRowsAgainstAPlainModel) {
    auto rows_of = [](const std::array<double, 4>& q) {
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        return std::array<std::array<double, 3>, 3>{{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                                                     {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                                                     {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}}};
    };
    auto about = [](double ax, double ay, double az, double angle) {
        const double n = std::sqrt(ax * ax + ay * ay + az * az), s = std::sin(angle / 2) / n;
        return std::array<double, 4>{ax * s, ay * s, az * s, std::cos(angle / 2)};
    };
    const std::array<double, 4> qs[] = {
        about(1, 2, 3, 0.7),      // trace positive
        about(1, 0.3, 0.2, 3.0),  // first diagonal entry largest
        about(0.2, 1, 0.3, 3.0),  // second
        about(0.3, 0.2, 1, 3.0),  // third
        about(-0.4, 0.9, -0.6, 2.2),
    };
    for (const auto& q : qs) {
        const auto want = rows_of(q);
        std::array<Ps2Vec, 3> rows;
        for (size_t r = 0; r < 3; ++r)
            rows[r] = fct_v(float(want[r][0]), float(want[r][1]), float(want[r][2]));
        const Ps2Vec got = matrix_to_quaternion(rows);
        // q and -q are the same rotation.
        double dot = 0;
        for (int i = 0; i < 4; ++i) dot += fct_h(got[i]) * q[static_cast<size_t>(i)];
        const double sign = dot < 0 ? -1.0 : 1.0;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(fct_h(got[i]), sign * q[static_cast<size_t>(i)], 2e-6) << q[0] << " " << i;
        const std::array<Ps2Vec, 3> back =
            quaternion_to_rows(fct_v(float(q[0]), float(q[1]), float(q[2]), float(q[3])));
        for (size_t r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(fct_h(back[r][i]), want[r][static_cast<size_t>(i)], 2e-6) << q[0] << " " << r << i;
    }
}

TEST(FollowCameraStep, ProbeDecayAndCameraMoby) {
    FctRig rig;
    FollowCamera c = rig.make();
    c.probe.probe_armed = 1;
    c.probe.probe_fade = fct_f(0.02f);
    c.spawn_result = {true, 77};
    follow_camera_step(c, rig.context(), rig.classes);
    EXPECT_EQ(c.probe.probe_armed, 0);
    EXPECT_EQ(c.probe.probe_distance, fct_f(10000.0f));
    EXPECT_EQ(c.probe.probe_fade, ps2::kZero);  // not below 0
    // The main camera runs: a camera moby that exists stays.
    EXPECT_EQ(c.spawn.tag, 2u);
    // An override removes it.
    c.swing_active = 1;
    follow_camera_step(c, rig.context(), rig.classes);
    EXPECT_EQ(c.spawn.tag, 1u);
    EXPECT_EQ(c.spawn.row, 77u);
    EXPECT_FALSE(c.spawn_result.first);
}

}  // namespace
}  // namespace qz::game
