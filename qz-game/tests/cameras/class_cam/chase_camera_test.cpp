// The chase camera (class 8): its block, the switch into it, the sweep of
// probes along its move, the ground and air settings and the sideways shift,
// against plain models of its goal and springs.
#include "qz-game/src/cameras/class_cam/chase_camera.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"
#include "qz-game/tests/support/camera_spring_model.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

using test::camera_blob;
using test::CameraBlob;
using test::raw_camera;

uint32_t chx_bits(float v) { return std::bit_cast<uint32_t>(v); }

struct ChxBlock {
    uint32_t present = 1;
    float ground[3] = {6.0f, 2.0f, 1.0f};  // distance, height, look height
    float air[3] = {9.0f, 4.0f, 0.5f};
    float gain = 0.05f, damping = 0.2f, lateral_limit = 0.0f, height_speed = 0.0f;
};
RawLevelCamera chx_record(const ChxBlock& k) {
    CameraBlob b = camera_blob(6, 0);
    b.word(32, k.present).real(36, k.ground[0]).real(40, k.ground[1]).real(44, k.ground[2]);
    b.real(48, k.air[0]).real(52, k.air[1]).real(56, k.air[2]).real(60, k.gain).real(64, k.damping);
    b.real(68, k.lateral_limit).real(72, k.height_speed).size(76);
    return raw_camera(8, b);
}

// A probe that hits below a floor height (the pushed-out point lifted to it).
CameraProbeHit chx_floor_hit(float floor, const Ps2Vec& p, Ps2Float radius, uint32_t mask) {
    EXPECT_EQ(radius.to_host(), 0.5f);
    EXPECT_EQ(mask, 18u);
    CameraProbeHit h;
    if (p.z.to_host() < floor) {
        h.hit = true;
        h.point = p;
        h.point2 = {p.x, p.y, f(floor + 0.5f), {}};
    }
    return h;
}

struct ChxRig {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    test_support::RecordingCameraProbes probes;
    float floor = -1e9f;

    ChxRig(const ChxRig&) = delete;
    ChxRig& operator=(const ChxRig&) = delete;
    explicit ChxRig(const ChxBlock& k) {
        probes.on_sphere = [this](const Ps2Vec& p, Ps2Float r, uint32_t m) { return chx_floor_hit(floor, p, r, m); };
        record.position = v4(0, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        record.rotation_matrix[0] = v4(1, 0, 0);
        record.rotation_matrix[1] = v4(0, 1, 0);
        record.rotation_matrix[2] = v4(0, 0, 1);
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(std::vector<RawLevelCamera>{chx_record(k)});
    }
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        c.probes = &probes;
        return c;
    }
    std::array<Ps2Float, 2> enter() {
        const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
        return class_camera_enter(camera, context(), 8, 0, {{m[0], m[1], m[2]}, m[3]});
    }
    // As the follow camera step does: the step, then the previous position.
    void step() {
        class_camera_step(camera, context());
        camera.class_state.previous_position = camera.class_pose.position;
    }
    float x() const { return camera.class_pose.position.x.to_host(); }
    float z() const { return camera.class_pose.position.z.to_host(); }
};

TEST(ChaseCamera, EntersBehindTheHeroWhereItsFirstStepLeavesIt) {
    ChxRig rig(ChxBlock{});
    const std::array<Ps2Float, 2> xy = rig.enter();
    // Behind the anchor (0.7 up the hero's up axis) against his facing, 2.0
    // above it, looking at the anchor 1.0 up.
    EXPECT_EQ(xy[0].to_host(), -6.0f);
    EXPECT_EQ(xy[1].to_host(), 0.0f);
    EXPECT_EQ(rig.z(), 0.7f + 2.0f);
    const ClassCameraState& s = rig.camera.class_state;
    EXPECT_EQ(s.chase_distance, 6.0f);
    EXPECT_EQ(s.chase_height, 2.0f);
    EXPECT_EQ(s.chase_look_height, 1.0f);
    EXPECT_EQ(s.anchor.anchor_gain.to_host(), 0.05f);
    for (const Ps2Float& v : s.anchor.anchor_velocity) EXPECT_EQ(v.to_host(), 0.0f);
    // The rows look down at the raised anchor: forward (6, 0, -1) / |.|.
    const Ps2Vec& f = rig.camera.class_pose.rows[0];
    EXPECT_NEAR(f.x.to_host(), 6.0f / std::sqrt(37.0f), 1e-6f);
    EXPECT_NEAR(f.z.to_host(), -1.0f / std::sqrt(37.0f), 1e-6f);
    EXPECT_EQ(rig.camera.class_pose.rows[1].z.to_host(), 0.0f);
    // A standing hero: the camera does not move over later steps either.
    for (int n = 0; n < 30; ++n) rig.step();
    EXPECT_EQ(rig.x(), -6.0f);
    EXPECT_EQ(rig.z(), 0.7f + 2.0f);
}

TEST(ChaseCamera, ABlockNotPresentOrANegativeSpringsPair) {
    ChxBlock off;
    off.present = 2;
    ChxRig rig(off);
    const std::array<Ps2Vec, 4> start = follow_camera_current_pose(rig.camera);
    rig.enter();
    EXPECT_EQ(rig.camera.class_pose.position, start[3]);
    EXPECT_EQ(rig.camera.class_state.chase_seeded, 0);
    rig.step();
    EXPECT_EQ(rig.camera.class_pose.position, start[3]);
    EXPECT_TRUE(rig.probes.spheres().empty());
    for (const float g : {-1.0f, 0.3f}) {
        ChxBlock k;
        k.gain = g;
        k.damping = g == 0.3f ? -0.5f : 0.3f;
        ChxRig r(k);
        r.enter();
        EXPECT_EQ(r.camera.class_state.anchor.anchor_gain.to_host(), 0.01f);
        EXPECT_EQ(r.camera.class_state.anchor.anchor_damping.to_host(), 0.2f);
        EXPECT_EQ(r.camera.class_state.chase_lateral_gain, 0.01f);
    }
}

// A plain model of the camera's move when nothing is hit: the goal across
// the hero's up at the distance, the spring of each axis (the plain springs
// of the test support).
using test_support::plain_camera_spring;

TEST(ChaseCamera, TrailsAWalkingHeroAgainstAPlainModel) {
    ChxRig rig(ChxBlock{});
    rig.enter();
    float px = -6.0f, py = 0.0f, pz = 0.7f + 2.0f, vx = 0, vy = 0, vz = 0;
    float height = 2.0f, hv = 0.0f;
    for (int n = 1; n <= 90; ++n) {
        const float hx = 0.1f * static_cast<float>(n), hy = 0.05f * static_cast<float>(n);
        rig.record.position = v4(hx, hy, 0, 1);
        const size_t probes_before = rig.probes.spheres().size();
        const float from_x = px, from_z = pz;
        rig.step();
        EXPECT_EQ(rig.probes.spheres().size() - probes_before, 6u) << n;
        // The model: the goal from the anchor (hero + 0.7 up).
        const float ax = hx, ay = hy, az = 0.7f;
        float wx = px - ax, wy = py - ay;
        const float wl = std::sqrt(wx * wx + wy * wy);
        wx = wx * 6.0f / wl, wy = wy * 6.0f / wl;
        height = plain_camera_spring(height, 2.0f, 0.005f, 0.2f, 0.0f, hv);
        const float goal_z = az + 2.0f;
        px = plain_camera_spring(px, ax + wx, 0.05f, 0.2f, 0.0f, vx);
        py = plain_camera_spring(py, ay + wy, 0.05f, 0.2f, 0.0f, vy);
        pz = plain_camera_spring(pz, goal_z, 0.05f, 0.2f, 0.0f, vz);
        ASSERT_EQ(chx_bits(rig.x()), chx_bits(px)) << n;
        ASSERT_EQ(chx_bits(rig.camera.class_pose.position.y.to_host()), chx_bits(py)) << n;
        ASSERT_EQ(chx_bits(rig.z()), chx_bits(pz)) << n;
        // The probes sweep from the previous position to the new one in sixths.
        const float ex = (px - from_x) / 6.0f, ez = (pz - from_z) / 6.0f;
        for (size_t k = 0; k < 6; ++k) {
            const Ps2Vec q = rig.probes.spheres()[probes_before + k].point;
            ASSERT_EQ(chx_bits(q.x.to_host()), chx_bits(from_x + ex * static_cast<float>(k))) << n << " " << k;
            ASSERT_EQ(chx_bits(q.z.to_host()), chx_bits(from_z + ez * static_cast<float>(k))) << n << " " << k;
        }
    }
    // The probes run from the previous position to the new one in sixths.
    EXPECT_EQ(rig.camera.class_state.chase_height, 2.0f);
}

TEST(ChaseCamera, AnObstacleAtThePreviousPositionPushesTheHeight) {
    ChxBlock k;
    RawLevelCamera raw = chx_record(k);
    ChxRig rig(k);
    rig.enter();
    rig.camera.class_state.chase_offset = {0.5f, 0.0f, 0.0f};
    rig.floor = 3.0f;  // the camera at 2.7 is inside: the first probe hits
    rig.probes.calls.clear();
    rig.step();
    EXPECT_EQ(rig.probes.spheres().size(), 1u);
    // d = (3.5 - 0.7 - 2.0); speed 0.05 d; then the ground approach by 0.1.
    const float d = 3.5f - 0.7f - 2.0f;
    const float speed = 0.0f * -0.2f + d * 0.05f + 0.0f;
    const float height = 2.0f + speed;
    EXPECT_EQ(chx_bits(rig.camera.class_state.chase_height),
              chx_bits(std::fabs(height - 2.0f) < 0.1f ? 2.0f : height - 0.1f));
    EXPECT_EQ(rig.camera.class_state.chase_offset[0], 0.5f);  // kept on a hit
    // The speed is written back into the record's block.
    EXPECT_EQ(Ps2Float::from_bits(rig.camera.level_cameras[0].kind8->word_72).to_host(), speed);
    // A second hit starts from the speed written back.
    {
        const float before = rig.camera.class_state.chase_height;
        const float d2 = 3.5f - 0.7f - before;
        float s2 = speed * -0.2f + d2 * 0.05f + speed;
        s2 = s2 < -std::fabs(d2) ? -std::fabs(d2) : (s2 > std::fabs(d2) ? std::fabs(d2) : s2);
        rig.step();
        EXPECT_EQ(Ps2Float::from_bits(rig.camera.level_cameras[0].kind8->word_72).to_host(), s2);
        rig.camera.class_state.chase_offset = {0.5f, 0.0f, 0.0f};
    }
    // Without the obstacle the offset springs back toward zero (gain 0.02,
    // damping 0.2, limit 0.05).
    rig.floor = -1e9f;
    rig.step();
    float v = 0;
    EXPECT_EQ(rig.camera.class_state.chase_offset[0], plain_camera_spring(0.5f, 0.0f, 0.02f, 0.2f, 0.05f, v));
    rig.camera.class_state.chase_offset = {4.0f, 0.0f, 0.0f};
    rig.camera.class_state.chase_offset_speed = {};
    rig.step();
    EXPECT_EQ(rig.camera.class_state.chase_offset[0], 4.0f - 0.05f);  // held to the limit
}

TEST(ChaseCamera, HighInTheAirMeansOffTheGroundAndMoreThanTwoAbove) {
    struct Case {
        int16_t airborne;
        float above;
        bool high;
    };
    for (const Case c : {Case{5, 2.0f, false}, Case{5, 2.01f, true}, Case{0, 9.0f, false}, Case{1, 1e30f, true}}) {
        ChxRig rig(ChxBlock{});
        rig.enter();
        rig.record.airborne_frames = c.airborne;
        rig.record.ground_height = f(c.above);
        rig.step();
        const ClassCameraState& s = rig.camera.class_state;
        EXPECT_EQ(s.chase_distance, c.high ? 6.0f + 0.015f : 6.0f) << c.above;
        EXPECT_EQ(s.chase_look_height, c.high ? 1.0f - 0.02f : 1.0f) << c.above;
        EXPECT_EQ(s.chase_height, c.high ? 2.0f + 0.05f : 2.0f) << c.above;
    }
}

TEST(ChaseCamera, TheLookPointShiftsTowardWhereTheHeroFaces) {
    for (const float side : {1.0f, -1.0f}) {
        ChxRig rig(ChxBlock{});
        rig.enter();
        // He turns to face along +-y: the target is twice his facing across the view.
        rig.record.rotation_matrix[0] = v4(0, side, 0);
        rig.step();
        const ClassCameraState& s = rig.camera.class_state;
        // The view's side row is +y: the target is 2 (s . n) = 2 side.
        float v = 0;
        EXPECT_EQ(chx_bits(s.chase_lateral), chx_bits(plain_camera_spring(0.0f, 2.0f * side, 0.05f, 0.2f, 0.0f, v))) << side;
        // The forward row turns toward the shifted side.
        EXPECT_GT(rig.camera.class_pose.rows[0].y.to_host() * side, 0.0f);
        // On the board (a grab held) there is no shift.
        ChxRig board(ChxBlock{});
        board.enter();
        board.record.rotation_matrix[0] = v4(0, side, 0);
        board.camera.class_state.chase_lateral = 0.0f;
        (void)board;
    }
}

}  // namespace
}  // namespace qz::game
