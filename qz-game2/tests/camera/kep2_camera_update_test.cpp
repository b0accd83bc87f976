#include "qz-game2/src/camera/kep2_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game2/tests/support/kep2_collision_world.hpp"

namespace {

using qz::game2::Kep2Camera;
using qz::game2::Kep2CameraInput;
using qz::game2::Kep2Hero;
using qz::game2::Kep2Vec3;
namespace fx = qz::game2::test;

uint64_t cam_update_digest(const Kep2Camera& c) {
    qz::game::Digest d;
    d.add(c);
    return d.finish();
}

bool cam_update_finite(const Kep2Camera& c) {
    for (const Kep2Vec3* v : {&c.axis_forward, &c.axis_left, &c.axis_up, &c.position, &c.arm, &c.view_offset,
                              &c.base})
        for (const float x : *v)
            if (!std::isfinite(x)) return false;
    return std::isfinite(c.slack) && std::isfinite(c.distance) && std::isfinite(c.focus_lift);
}

float cam_update_dist(const Kep2Vec3& a, const Kep2Vec3& b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// The hero of one scripted tick: the fields the camera reads, set the way
// the movement would leave them.
struct CamScriptHero {
    Kep2Hero hero = qz::game2::kep2_hero_new({14.0f, 22.0f, fx::kKep2FloorZ}, 0.0f);
    float stick_x = 0.0f, stick_y = 0.0f;

    void ground(uint32_t state, int32_t group) {
        hero.state = state;
        hero.group = group;
        hero.ground_ticks += 1;
        hero.airborne_probe_ticks = 0;
        hero.past_apex = 0;
        hero.velocity[2] = 0.0f;
        hero.ground_height = fx::kKep2FloorZ;
        hero.position[2] = fx::kKep2FloorZ;
        hero.height_above_ground = 0.0f;
    }
    void face(float yaw) {
        const Kep2Vec3 p = hero.position;
        const Kep2Hero turned = qz::game2::kep2_hero_new(p, yaw);
        hero.rows = turned.rows;
    }
    void walk(float dx, float dy) {
        hero.position[0] += dx;
        hero.position[1] += dy;
    }
};

// 600 ticks: walk east, a jump (air group 4, past the apex halfway), walk
// back toward the camera, turn the camera with both sticks, a carried
// stretch (state 11), the lift of state 20, a walk through the wall (the
// eye left behind it), then the stick swings the eye round. The start is
// under the low roof.
void cam_script_tick(CamScriptHero& s, int t) {
    s.stick_x = 0.0f;
    s.stick_y = 0.0f;
    if (t < 120) {
        s.face(0.0f);
        s.ground(2, 1);
        s.walk(0.08f, 0.0f);
    } else if (t < 170) {
        const int k = t - 120;
        Kep2Hero& h = s.hero;
        h.state = 9;
        h.group = 4;
        h.ground_ticks = 0;
        h.airborne_probe_ticks = static_cast<int16_t>(k + 1);
        h.jump_gravity = 0.02f;
        h.velocity[2] = 0.5f - 0.02f * float(k);
        h.past_apex = h.velocity[2] < 0.0f ? 1 : 0;
        const float height = 0.5f * float(k + 1) - 0.01f * float(k + 1) * float(k + 1);
        h.position[2] = fx::kKep2FloorZ + (height > 0.0f ? height : 0.0f);
        h.height_above_ground = h.position[2] - fx::kKep2FloorZ;
        s.walk(0.1f, 0.0f);
    } else if (t < 260) {
        s.face(3.14159274f);
        s.ground(2, 1);
        s.walk(-0.07f, 0.0f);
    } else if (t < 330) {
        s.ground(0, 1);
        s.stick_x = 1.0f;
        s.stick_y = t < 300 ? 0.9f : -0.9f;
    } else if (t < 380) {
        s.ground(11, 1);
        s.walk(0.0f, 0.05f);
    } else if (t < 440) {
        s.ground(20, 4);
    } else if (t < 540) {
        s.face(0.0f);
        s.ground(2, 1);
        if (s.hero.position[0] < 42.5f) s.walk(0.25f, 0.0f);
    } else {
        s.ground(0, 1);
        s.stick_x = 1.0f;
    }
}

std::vector<uint64_t> cam_scripted_run(const qz::game::CollisionWorld* world) {
    CamScriptHero s;
    s.ground(0, 1);
    Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{world, 0.0f, 0.0f, s.hero});
    std::vector<uint64_t> out;
    for (int t = 0; t < 600; ++t) {
        cam_script_tick(s, t);
        qz::game2::kep2_camera_update(cam, Kep2CameraInput{world, s.stick_x, s.stick_y, s.hero});
        EXPECT_TRUE(cam_update_finite(cam)) << "tick " << t;
        // The eye stays within reach of the hero.
        EXPECT_LT(cam_update_dist(cam.position, s.hero.position), 9.0f) << "tick " << t;
        if (world == nullptr) {
            EXPECT_EQ(cam.contact_side, 0) << "tick " << t;
            EXPECT_EQ(cam.blocked_frames, 0) << "tick " << t;
        }
        out.push_back(cam_update_digest(cam));
    }
    return out;
}

TEST(Kep2CameraUpdate, ScriptedRunIsRepeatableAndPinned) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    const std::vector<uint64_t> a = cam_scripted_run(&world);
    const std::vector<uint64_t> b = cam_scripted_run(&world);
    ASSERT_EQ(a, b);
    const uint64_t pinned[] = {0x676db41d58ddeb47ull, 0x37d3fef6e70a396eull, 0xe4cd0cacaa6f7390ull,
                               0x24b28cfbbaa07286ull, 0xc8e965b171b3f36eull, 0xbe85a06d6b48218dull,
                               0xf675b2dc10b07c02ull, 0x98e8c7fe04d462eeull, 0x1a0927c41e41cff0ull,
                               0xbd03fbbaf12905beull};
    for (size_t k = 0; k < std::size(pinned); ++k)
        EXPECT_EQ(a[60 * k], pinned[k]) << "tick " << 60 * k << std::hex << " got 0x" << a[60 * k];
    EXPECT_EQ(a.back(), 0xa3bce14f79ed1dc0ull) << std::hex << a.back();
    const std::vector<uint64_t> none = cam_scripted_run(nullptr);
    EXPECT_EQ(none, cam_scripted_run(nullptr));
    EXPECT_EQ(none.back(), 0xe36049e7c16c4a1cull) << std::hex << none.back();
}

// A hero just east of the wall with the eye left behind it (built without
// a world), the look line blocked.
struct CamBehindWall {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    Kep2Hero hero = qz::game2::kep2_hero_new({42.5f, 22.0f, fx::kKep2FloorZ}, 0.0f);
    Kep2Camera cam{};
    CamBehindWall() {
        hero.ground_ticks = 10;
        cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
    }
};

TEST(Kep2CameraUpdate, ThirtyBlockedUpdatesRebuildTheCamera) {
    {
        SCOPED_TRACE("the 30th blocked update");
        CamBehindWall r;
        r.cam.blocked_frames = 29;
        const Kep2CameraInput in{&r.world, 0.0f, 0.0f, r.hero};
        qz::game2::kep2_camera_update(r.cam, in);
        EXPECT_EQ(cam_update_digest(r.cam), cam_update_digest(qz::game2::kep2_camera_new(in)));
        // Rebuilt with the world: the eye sits short of the wall.
        EXPECT_GT(r.cam.position[0], fx::kKep2WallX);
    }
    {
        SCOPED_TRACE("the 29th counts on");
        CamBehindWall r;
        r.cam.blocked_frames = 28;
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{&r.world, 0.0f, 0.0f, r.hero});
        EXPECT_EQ(r.cam.blocked_frames, 29);
        EXPECT_LT(r.cam.position[0], fx::kKep2WallX);
    }
    // State 49 never counts as blocked; 120 and 124 switch collision off.
    for (const uint32_t state : {49u, 120u, 124u}) {
        SCOPED_TRACE(state);
        CamBehindWall r;
        r.hero.state = state;
        r.cam.blocked_frames = 29;
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{&r.world, 0.0f, 0.0f, r.hero});
        EXPECT_EQ(r.cam.blocked_frames, 0);
        EXPECT_LT(r.cam.position[0], fx::kKep2WallX);
    }
}

float cam_update_azimuth(const Kep2Vec3& v) { return std::atan2(v[1], v[0]); }

TEST(Kep2CameraUpdate, StickTurnsTheArmOneDegreeAFrame) {
    struct StickCase {
        const char* name;
        float stick;
        uint8_t invert;
        float want_turn;  // radians after 90 frames
    };
    const float quarter = 3.14159265f / 2.0f;
    const StickCase cases[] = {
        {"full right", 1.0f, 0, quarter},
        {"full right inverted", 1.0f, 1, -quarter},
        {"half left", -0.5f, 0, -quarter / 2.0f},
        {"released", 0.0f, 1, 0.0f},
    };
    for (const StickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Hero hero = qz::game2::kep2_hero_new({20.0f, 22.0f, fx::kKep2FloorZ}, 0.0f);
        hero.ground_ticks = 5;
        Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        const float before = cam_update_azimuth(cam.arm);
        Kep2CameraInput in{nullptr, c.stick, 0.0f, hero};
        in.invert_x = c.invert;
        for (int t = 0; t < 90; ++t) qz::game2::kep2_camera_update(cam, in);
        const float turned = qz::game2::kep2_wrap_angle(cam_update_azimuth(cam.arm) - before);
        EXPECT_NEAR(turned, c.want_turn, 0.01f);
        // The arm keeps its length; the eye follows it round.
        EXPECT_NEAR(cam_update_dist(cam.arm, {}), 4.64f, 0.01f);
        EXPECT_NEAR(qz::game2::kep2_wrap_angle(cam_update_azimuth(cam.view_offset) - cam_update_azimuth(cam.arm)),
                    0.0f, 0.35f);
    }
}

TEST(Kep2CameraUpdate, HeroComingTowardTheCameraPullsItBack) {
    Kep2Hero hero = qz::game2::kep2_hero_new({30.0f, 22.0f, fx::kKep2FloorZ}, 0.0f);
    hero.ground_ticks = 5;
    Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
    // The eye is west of a hero facing east: backing west, it comes at it.
    for (int t = 0; t < 60; ++t) {
        hero.position[0] -= 0.07f;
        qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
    }
    EXPECT_EQ(cam.pullback_hold, 120);
    // 0.07 a frame is 0.07 x 14.2857 of the full pull-back: 4.64 + 1.36 x 1.0.
    EXPECT_NEAR(cam.pullback_distance, 6.0f, 1e-3f);
    EXPECT_GT(cam.distance, 5.0f);
    EXPECT_GT(cam_update_dist(cam.arm, {}), 5.0f);
    // Standing still, turned to face the camera: the latch holds.
    hero.rows = qz::game2::kep2_hero_new(hero.position, 3.14159274f).rows;
    qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
    EXPECT_EQ(cam.pullback_hold, 120);
    // Turned away, standing still: released, the spring turns back toward
    // the rest distance (its speed drops at once, the length follows).
    hero.rows = qz::game2::kep2_hero_new(hero.position, 0.0f).rows;
    const float before = cam.distance_speed;
    qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
    EXPECT_EQ(cam.pullback_hold, 0);
    EXPECT_EQ(cam.pullback_distance, 4.64f);
    EXPECT_LT(cam.distance_speed, before);
}

// A still hero on open ground (no world), the camera settled for 30
// updates, then the slack and its timer set as the case says (the arm and
// the eye's last position shortened to match).
struct CamSlackRig {
    Kep2Hero hero;
    Kep2Camera cam{};
    CamSlackRig(float slack, int16_t timer, const Kep2Vec3& at = {20.0f, 22.0f, fx::kKep2FloorZ})
        : hero(qz::game2::kep2_hero_new(at, 0.0f)) {
        hero.ground_ticks = 5;
        cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        for (int t = 0; t < 30; ++t) qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        cam.slack = slack;
        cam.slack_timer = timer;
        const float keep = (cam.distance - slack) / cam.distance;
        for (size_t k = 0; k < 3; ++k) {
            const float shorter = cam.arm[k] * keep;
            cam.desired_position[k] -= cam.arm[k] - shorter;
            cam.arm[k] = shorter;
        }
    }
    void run(int updates, float stick_x, float stick_y) {
        for (int t = 0; t < updates; ++t)
            qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, stick_x, stick_y, hero});
    }
};

TEST(Kep2CameraUpdate, SlackRecoversAlongTheCosineCurveOnlyWithTheStickReleased) {
    struct SlackCase {
        const char* name;
        int16_t timer;
        float stick_x, stick_y;
        int updates;
        int16_t want_timer;
        float want_ratio;  // slack after / before, within 0.01
    };
    const SlackCase cases[] = {
        // The curve from 2000: 100 updates keep 0.81 of it, 2000 reach 0.
        {"released, 100 updates", 2000, 0.0f, 0.0f, 100, 1900, 0.8115f},
        {"released, to the end", 2000, 0.0f, 0.0f, 2000, 0, 0.0f},
        {"pulled hard back and left still recovers", 2000, -1.0f, -1.0f, 100, 1900, 0.8115f},
        {"stick up at 0.3 holds", 2000, 0.0f, 0.3f, 100, 2000, 1.0f},
        {"stick right at 0.3 holds", 2000, 0.3f, 0.0f, 100, 2000, 1.0f},
        // After a sideways contact: released, the count from 2180 already
        // eases (to about 0.3); held, it only counts down.
        {"2180 released", 2180, 0.0f, 0.0f, 180, 2000, 0.3037f},
        {"2180 held", 2180, 0.5f, 0.0f, 180, 2000, 1.0f},
        // Inside the curve the stick does not matter.
        {"inside the curve, held", 1999, 0.5f, 0.5f, 99, 1900, 0.8115f},
    };
    for (const SlackCase& c : cases) {
        SCOPED_TRACE(c.name);
        CamSlackRig r(1.0f, c.timer);
        r.run(c.updates, c.stick_x, c.stick_y);
        EXPECT_EQ(r.cam.slack_timer, c.want_timer);
        EXPECT_NEAR(r.cam.slack, c.want_ratio, 0.01f);
        EXPECT_NEAR(cam_update_dist(r.cam.arm, {}), r.cam.distance - r.cam.slack, 1e-3f);
    }
}

TEST(Kep2CameraUpdate, FarStartRecoversTwiceAsFastWhateverTheStick) {
    Kep2Hero hero = qz::game2::kep2_hero_new({20.0f, 22.0f, fx::kKep2FloorZ}, 0.0f);
    hero.ground_ticks = 5;
    for (float& v : hero.rows[0]) v *= 2.0f;
    Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
    ASSERT_EQ(cam.far_start, 1);
    qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.9f, 0.9f, hero});
    EXPECT_EQ(cam.slack_timer, 1998);
    for (int t = 0; t < 998; ++t) qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.9f, 0.9f, hero});
    EXPECT_EQ(cam.slack_timer, 2);
    EXPECT_EQ(cam.far_start, 1);
    qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.9f, 0.9f, hero});
    EXPECT_EQ(cam.slack_timer, 0);
    EXPECT_EQ(cam.far_start, 0);
    EXPECT_EQ(cam.slack, 0.0f);
    // Recovered: now the held stick keeps the timer.
    qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.9f, 0.9f, hero});
    EXPECT_EQ(cam.slack_timer, 2000);
}

TEST(Kep2CameraUpdate, PitchStickIsBoundedTo40DegreesAndTheViewTo70) {
    for (const float stick : {1.0f, -1.0f}) {
        SCOPED_TRACE(stick);
        CamSlackRig r(0.0f, 2000);
        float most_pitch = 0.0f;
        for (int t = 0; t < 300; ++t) {
            r.run(1, 0.0f, stick);
            EXPECT_LE(std::fabs(r.cam.pitch_input), 1.0f);
            const float view_pitch = std::asin(-r.cam.axis_forward[2]);
            EXPECT_LE(std::fabs(view_pitch), 1.22173059f + 1e-5f);
            most_pitch = std::fmax(most_pitch, std::fabs(view_pitch));
        }
        // The camera measures elevation as atan2(height, whole length), so
        // its 40 degrees is a steeper arm (asin(tan 40) = 57 degrees).
        const float length = cam_update_dist(r.cam.arm, {});
        EXPECT_NEAR(std::atan2(r.cam.arm[2], length), stick * 0.69813168f, 0.01f);
        EXPECT_NEAR(std::asin(r.cam.arm[2] / length), stick * 0.99558f, 0.01f);
        EXPECT_EQ(std::fabs(r.cam.pitch_input), 1.0f);
        EXPECT_GT(most_pitch, 0.2f);
    }
}

// Mode 2 (in the air): a camera built over a hero standing at z 46 (no
// world), its held base height then set to 38; the hero is airborne past
// the apex, the floor given 6 below him unless the case says otherwise.
struct CamAirRig {
    Kep2Hero hero = qz::game2::kep2_hero_new({20.0f, 22.0f, 46.0f}, 0.0f);
    Kep2Camera cam{};
    CamAirRig() {
        cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        cam.mode = 2;
        cam.base_height = {0.0f, 0.0f, 38.0f};
        hero.state = 9;
        hero.group = 4;
        hero.ground_ticks = 0;
        hero.airborne_probe_ticks = 20;
        hero.past_apex = 1;
        hero.jump_gravity = 0.02f;
        hero.velocity[2] = -0.1f;
        set_height(6.0f);
    }
    void set_height(float above) {
        hero.height_above_ground = above;
        hero.ground_height = hero.position[2] - above;
    }
};

TEST(Kep2CameraUpdate, InTheAirTheBaseRisesToTheLandingOnlyWhenItIsNear) {
    struct AirCase {
        const char* name;
        float above;
        float gravity;
        uint8_t past_apex;
        int16_t airborne;
        float want_height;
    };
    // Falling at 0.1 under 0.02: from 3 up the touchdown is 13 ticks away,
    // from 6 it is 20 (16 or more: the height is held).
    const AirCase cases[] = {
        {"3 above: lands soon", 3.0f, 0.02f, 1, 20, 43.0f},
        {"6 above: held", 6.0f, 0.02f, 1, 20, 38.0f},
        {"6 above, no gravity", 6.0f, 0.0f, 1, 20, 40.0f},
        {"3 above, still rising", 3.0f, 0.02f, 0, 20, 38.0f},
        {"on the ground", 0.0f, 0.02f, 0, 0, 46.0f},
    };
    for (const AirCase& c : cases) {
        SCOPED_TRACE(c.name);
        CamAirRig r;
        r.set_height(c.above);
        r.hero.jump_gravity = c.gravity;
        r.hero.past_apex = c.past_apex;
        r.hero.airborne_probe_ticks = c.airborne;
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, r.hero});
        EXPECT_EQ(r.cam.mode, 2);
        EXPECT_FLOAT_EQ(r.cam.base_height[2], c.want_height);
    }
    {
        SCOPED_TRACE("a base already above the landing stays");
        CamAirRig r;
        r.set_height(3.0f);
        r.cam.base_height = {0.0f, 0.0f, 44.0f};
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, r.hero});
        EXPECT_EQ(r.cam.base_height[2], 44.0f);
    }
}

TEST(Kep2CameraUpdate, InTheAirStateSeventeenOrAHeadOutOfViewFollowsTheHero) {
    {
        SCOPED_TRACE("state 17");
        CamAirRig r;
        r.hero.state = 17;
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, r.hero});
        EXPECT_EQ(r.cam.mode, 1);
    }
    {
        SCOPED_TRACE("head below the view axis");
        CamAirRig r;
        r.hero.position[2] = 41.0f;
        r.set_height(6.0f);
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, r.hero});
        EXPECT_EQ(r.cam.mode, 1);
    }
    {
        SCOPED_TRACE("head below the view axis but only 0.2 up");
        CamAirRig r;
        r.hero.position[2] = 41.0f;
        r.set_height(0.2f);
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, r.hero});
        EXPECT_EQ(r.cam.mode, 2);
    }
}

// The hero 1.5 past the wall, the arm slack by 1 (so 3.64 long) reaching
// back through it, the stick turning: the sweep pushes with a short arm
// (each sideways push while turning lets out 0.075 more slack, down to the
// 1.5 minimum).
std::vector<uint64_t> cam_sweep_run() {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    CamSlackRig r(1.0f, 2000, {41.5f, 22.0f, fx::kKep2FloorZ});
    std::vector<uint64_t> out;
    for (int t = 0; t < 40; ++t) {
        qz::game2::kep2_camera_update(r.cam, Kep2CameraInput{&world, 0.6f, 0.0f, r.hero});
        out.push_back(cam_update_digest(r.cam));
    }
    return out;
}

TEST(Kep2CameraUpdate, SweepWithAShortArmIsRepeatableAndPinned) {
    const std::vector<uint64_t> a = cam_sweep_run();
    EXPECT_EQ(a, cam_sweep_run());
    EXPECT_EQ(a[10], 0x25dad83a2792bf25ull) << std::hex << a[10];
    EXPECT_EQ(a.back(), 0x5e946864a6a4100cull) << std::hex << a.back();
}

TEST(Kep2CameraUpdate, HeightTransitionsRunTheirLengthAndEnd) {
    struct LiftCase {
        const char* name;
        uint32_t state;
        int32_t group;
        int updates;       // from the update that starts it
        uint8_t want_mode;
        int16_t want_frames;
        float want_height;  // base height z after the updates
    };
    const float z = fx::kKep2FloorZ;
    const LiftCase cases[] = {
        // 45 frames up 3.5, then mode 4 follows the hero again. The height
        // is worked out before the count goes down, so the last frame of a
        // transition stops one step short of its end.
        {"state 13 halfway", 13, 4, 23, 5, 22, z + 3.5f * (22.0f / 45.0f)},
        {"state 13 to the end", 13, 4, 45, 4, 0, z + 3.5f * (44.0f / 45.0f)},
        {"state 15 to the end", 15, 4, 85, 4, 0, z + 3.0f * (84.0f / 85.0f)},
        // 35 frames up 1.0, then 35 back down (mode 7).
        {"state 11 up", 11, 4, 35, 7, 35, z + 1.0f * (34.0f / 35.0f)},
    };
    for (const LiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Hero hero = qz::game2::kep2_hero_new({20.0f, 22.0f, z}, 0.0f);
        hero.ground_ticks = 5;
        Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        hero.state = c.state;
        hero.group = c.group;
        for (int t = 0; t < c.updates; ++t)
            qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        EXPECT_EQ(cam.mode, c.want_mode);
        EXPECT_EQ(cam.lift_frames, c.want_frames);
        EXPECT_NEAR(cam.base_height[2], c.want_height, 1e-4f);
    }
}

TEST(Kep2CameraUpdate, StatesElevenAndTwelveCarryTheBaseWithTheHero) {
    for (const uint32_t state : {11u, 12u, 2u}) {
        SCOPED_TRACE(state);
        Kep2Hero hero = qz::game2::kep2_hero_new({20.0f, 22.0f, fx::kKep2FloorZ}, 0.0f);
        hero.ground_ticks = 5;
        Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        const Kep2Vec3 base = cam.base;
        hero.state = state;
        hero.position[0] += 1.0f;
        qz::game2::kep2_camera_update(cam, Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        const bool carried = state != 2;
        // Carried, the base moves with the hero; else the spring takes 0.015 of the way.
        EXPECT_NEAR(cam.base[0] - base[0], carried ? 1.0f : 0.015f, 1e-4f);
        EXPECT_EQ(cam.follow_arm, 1);
    }
}

TEST(Kep2CameraUpdate, EyeProbesTellFloorCeilingAndWall) {
    struct EyeCase {
        const char* name;
        Kep2Vec3 hero;
        Kep2Vec3 arm;
        int16_t want_side;
        bool touched;  // a touch holds the slack timer at 2000; free, it starts to count down
    };
    const float z = fx::kKep2FloorZ;
    const EyeCase cases[] = {
        {"free", {30, 22, z}, {-4.64f, 0, 0}, 0, false},
        {"eye down in the floor", {20, 22, z}, {-4.0f, 0, -1.8f}, -1, true},
        {"eye up under the low roof", {12, 22, z}, {-3.0f, 0, 0.5f}, 1, true},
        {"eye against the wall's back", {41.5f, 22, z}, {-2.0f, 0, 0}, 0, true},
    };
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    for (const EyeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Hero hero = qz::game2::kep2_hero_new(c.hero, 0.0f);
        hero.ground_ticks = 5;
        hero.state = 120;  // no sweep: the eye probes alone
        Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        cam.arm = c.arm;
        cam.follow_arm = 0;
        cam.slack = cam.distance - cam_update_dist(c.arm, {});
        qz::game2::kep2_camera_update(cam, Kep2CameraInput{&world, 0.0f, 0.0f, hero});
        EXPECT_EQ(cam.contact_side, c.want_side);
        EXPECT_EQ(cam.slack_timer, c.touched ? 2000 : 1999);
    }
}

// The hero 1 short of the wall, facing it, the arm reaching 0.9 toward it:
// the eye is pushed back to 0.05 from the focus. Turning the stick takes
// 0.075 more off, leaving nothing: the arm is rebuilt behind the hero's
// facing. Either way the 1.5 minimum then sets the length.
TEST(Kep2CameraUpdate, SideContactAtTheFocusRebuildsTheArmBehindTheHero) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    struct AtFocusCase {
        const char* name;
        float stick_x;
        float want_arm_x;
    };
    const AtFocusCase cases[] = {
        {"stick turning: behind the facing", 0.5f, -1.5f},
        {"stick still: along the short reach", 0.0f, 1.5f},
        {"stick at 0.05 counts as still", 0.05f, 1.5f},
    };
    for (const AtFocusCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kep2Hero hero = qz::game2::kep2_hero_new({fx::kKep2WallX - 1.0f, 22.0f, fx::kKep2FloorZ}, 0.0f);
        hero.ground_ticks = 5;
        hero.state = 120;
        Kep2Camera cam = qz::game2::kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
        cam.arm = {0.9f, 0.0f, 0.0f};
        cam.follow_arm = 0;
        qz::game2::kep2_camera_update(cam, Kep2CameraInput{&world, c.stick_x, 0.0f, hero});
        EXPECT_EQ(cam.contact_side, 0);
        // (A turning stick also swings the short reach a little sideways.)
        EXPECT_NEAR(cam.arm[0], c.want_arm_x, 1e-3f);
        EXPECT_NEAR(cam.arm[1], 0.0f, 0.03f);
        EXPECT_NEAR(cam.arm[2], 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(cam.slack, cam.distance - 1.5f);
        EXPECT_EQ(cam.slack_timer, 2000);
    }
}

}  // namespace
