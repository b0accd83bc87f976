// The class cameras: the paths they walk, the switch into them, the fixed
// and hero-following cameras, both fly-bys and their exit tests.
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/class_cam/aiming.hpp"
#include "qz-game/src/cameras/flyby/flyby_camera.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/cameras/rail/class_camera_paths.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

using test::camera_blob;
using test::CameraBlob;
using test::raw_camera;

// Expected values here are host floats, so Ps2Float results pass through this before they are
// compared or printed.
float ccx_h(Ps2Float v) { return v.to_host(); }

// Each quad is x, y, z, w, and the meaning of w depends on the reader: the length table sums it as
// a segment length, the fly-by takes it as a key angle, and path_with_lengths ignores it and
// measures the positions.
formats::PathPoints ccx_path(const std::vector<std::array<float, 4>>& points) {
    formats::PathPoints p;
    for (const auto& q : points) p.push_back(v4(q[0], q[1], q[2], q[3]));
    return p;
}

// A camera made behind a hero at the origin, with the given level cameras,
// cuboid 0 around the origin (half-size 2), cuboid 1 at x = 100 and the
// given paths.
struct CcxRig {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    // The rig keeps its own reference beside camera.level_views, so a test that resets the
    // camera's pointer takes the volume table away from the camera without destroying the shapes.
    std::shared_ptr<formats::LevelShapes> shapes = std::make_shared<formats::LevelShapes>();

    explicit CcxRig(const std::vector<RawLevelCamera>& raws = {}, std::vector<formats::PathPoints> paths = {}) {
        // The hero's place and gravity have to be set before the camera is made, because
        // follow_camera_new is handed a context that points at this record.
        record.position = v4(0, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(raws);
        shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(100, 0, 0)};
        shapes->paths = std::move(paths);
        camera.level_views = shapes;
    }
    // Built afresh on each call because it holds the addresses of record and pad. A stored context
    // would point into the old object once a rig is moved, as happens to the ones returned by
    // value in FromARunningClassCamera.
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    // Repacks the four vectors of the current pose: the first three are the rows, the fourth is
    // the position.
    CameraPoseRows pose() const {
        const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
        return {{m[0], m[1], m[2]}, m[3]};
    }
    // The row is the record's place in the list given to the constructor, so enter(20, 1) takes
    // the second record. The pose is read at the moment of the call, which makes the camera's
    // present view the one the class camera starts from.
    void enter(uint32_t class_id, uint64_t row = 0) { class_camera_enter(camera, context(), class_id, row, pose()); }
    void step() { class_camera_step(camera, context()); }
};

// The second volume entry names cuboid 0, the one around the origin, which the exit test checks
// the hero against. The yaw goes into word 6 as the bits of a float in radians: pi turns the
// camera to face -x.
RawLevelCamera ccx_fixed_record(std::array<float, 3> at, float yaw, uint8_t transition = 0) {
    RawLevelCamera r = raw_camera(1, camera_blob(6, 4).volumes(-1, 0, -1, -1).transition(transition), at);
    r.words[6] = std::bit_cast<uint32_t>(yaw);
    return r;
}

// A fly-by record of the class over path `path` looking along `look`.
CameraBlob ccx_flyby_blob(uint32_t flags, int32_t path, int32_t look, float speed) {
    CameraBlob b = camera_blob(6, 0);
    // Offset 36 is the path flown, 40 the row of a looked-at moby with -1 for none, 44 the look
    // path and 60 the speed in units a second, so 6.0 moves the camera 0.1 a tick. In the flags,
    // bit 0 lets the fly-by start; with bit 1 clear, class 19 disables its record once it has
    // played.
    b.word(32, flags).index(36, path).index(40, -1).index(44, look).index(48, -1).index(52, -1).real(60, speed);
    return b.size(88);
}

// A point's length is the distance to the next point, and the last point measures back to the
// first, but the path's total leaves that closing segment out. For (0,0,0), (3,0,0), (3,4,0) the
// lengths are 3, 4 and 5 and the total is 7.
TEST(ClassCameraPaths, PathWithLengthsAgainstAPlainModel) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    std::vector<formats::PathPoints> paths;
    for (int n = 0; n < 40; ++n) {
        formats::PathPoints p;
        // The sizes run from 0 to 8 points, so empty and single-point paths are among the random
        // ones. The w values are random too, which shows that the lengths do not come from them.
        for (int i = 0; i < n % 9; ++i) p.push_back(v4(u(rng), u(rng), u(rng), u(rng)));
        paths.push_back(p);
    }
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->paths = paths;
    for (size_t n = 0; n < paths.size(); ++n) {
        const PathWithLengths got = path_with_lengths(shapes.get(), static_cast<int64_t>(n));
        const formats::PathPoints& p = paths[n];
        ASSERT_EQ(got.points.size(), p.size());
        float total = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const Ps2Vec& a = p[i];
            // The modulo closes the loop: the last point's neighbour is the first. An empty path
            // does not reach this line, so there is no modulo by zero.
            const Ps2Vec& b = p[(i + 1) % p.size()];
            const float dx = ccx_h(b.x) - ccx_h(a.x), dy = ccx_h(b.y) - ccx_h(a.y), dz = ccx_h(b.z) - ccx_h(a.z);
            const float w = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Comparing bits asks for the same rounding, not just a close value. A changed order
            // of additions or a different square root in path_with_lengths would show up here.
            EXPECT_EQ(std::bit_cast<uint32_t>(got.points[i].length), std::bit_cast<uint32_t>(w)) << n << " " << i;
            EXPECT_EQ(got.points[i].x, ccx_h(a.x));
            if (i + 1 < p.size()) total += w;
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(got.length), std::bit_cast<uint32_t>(total)) << n;
    }
    // One point: its segment back to itself has no length.
    shapes->paths = {ccx_path({{3, 4, 5, 9}})};
    const PathWithLengths one = path_with_lengths(shapes.get(), 0);
    ASSERT_EQ(one.points.size(), 1u);
    EXPECT_EQ(one.points[0].length, 0.0f);
    EXPECT_EQ(one.length, 0.0f);
    // One below the list, one past its single path, and a large index whose low 32 bits are 0:
    // narrowed to 32 bits, that last one would wrongly find path 0.
    for (int64_t bad : {int64_t{-1}, int64_t{1}, int64_t{1} << 40})
        EXPECT_EQ(path_with_lengths(shapes.get(), bad), PathWithLengths{}) << bad;
    EXPECT_EQ(path_with_lengths(nullptr, 0), PathWithLengths{});
}

// The table holds running sums of the w values of a grind path, starting at 0, so entry i is the
// distance from the start to point i. It has at least 1000 entries and grows with a longer path.
TEST(ClassCameraPaths, LengthTableOfTheRailsList) {
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->grind_paths.resize(2);
    shapes->grind_paths[0].points = ccx_path({{0, 0, 0, 2.5f}, {0, 0, 0, 4.0f}, {0, 0, 0, 7.0f}});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 9.0f);
    // 1200 points go past the 1000-entry minimum, so a table cut to the fixed size would fail
    // below.
    for (int i = 0; i < 1200; ++i) shapes->grind_paths[1].points.push_back(v4(0, 0, 0, u(rng)));
    // Three points: 0, w0, w0 + w1, then zeros to 1000 entries.
    const std::vector<float> three = path_length_table(shapes.get(), 0);
    // The sums are 0, 2.5 and 2.5 + 4.0 = 6.5. The last point's own 7.0 appears nowhere, since no
    // point follows it.
    ASSERT_EQ(three.size(), 1000u);
    EXPECT_EQ(three[0], 0.0f);
    EXPECT_EQ(three[1], 2.5f);
    EXPECT_EQ(three[2], 6.5f);
    for (size_t i = 3; i < three.size(); ++i) ASSERT_EQ(three[i], 0.0f) << i;
    // A long path keeps all its entries, each the running sum of the ones before.
    const std::vector<float> long_one = path_length_table(shapes.get(), 1);
    ASSERT_EQ(long_one.size(), 1200u);
    float sum = 0;
    for (size_t i = 1; i < 1200; ++i) {
        // The sum is built in the same order and in float, because the comparison is exact and
        // adding in another order could round differently.
        sum += ccx_h(shapes->grind_paths[1].points[i - 1].w);
        ASSERT_EQ(long_one[i], sum) << i;
    }
    // The first list is not the one read; a missing path gives zeros.
    shapes->paths = {ccx_path({{0, 0, 0, 1}, {0, 0, 0, 1}})};
    for (int64_t bad : {int64_t{-1}, int64_t{2}}) {
        const std::vector<float> none = path_length_table(shapes.get(), bad);
        ASSERT_EQ(none.size(), 1000u);
        EXPECT_EQ(none[0], 0.0f);
        EXPECT_EQ(none[999], 0.0f);
    }
}

// Entry weighs two transition bytes, one left by the camera being replaced and one in the chosen
// record. A record byte of 1 gives a rate of 0.018 and 5 gives a kind 2 blend of length 40, with a
// fallback byte of 0 or 2 alike. A fallback of 4 overrides the record and cuts.
TEST(ClassCameraEnter, TheBlendOfEachTransition) {
    struct Case {
        const char* what;
        uint8_t fallback;  // the transition byte read from the main camera
        uint8_t record;    // the chosen record's transition byte
        uint32_t level_class;
        float rate;
        uint8_t kind;
        uint32_t length;
        uint8_t state;  // from a blend state of 0
    };
    const Case cases[] = {
        {"t 2, h 1", 2, 1, 0, 0.018f, 0, 0, 1},
        {"t 2, h 5", 2, 5, 0, 0.0f, 2, 40, 1},
        {"t 2, h 6: a blend with the rates it had", 2, 6, 0, 0.0f, 0, 0, 1},
        {"t 0, h 1", 0, 1, 0, 0.018f, 0, 0, 1},
        {"t 0, h 5", 0, 5, 0, 0.0f, 2, 40, 1},
        {"t 5, h 0: class rate", 5, 0, 0, 0.018f, 0, 0, 1},
        {"t 0, h 6: class rate of class 1", 0, 6, 1, 0.01f, 0, 0, 1},
        {"t 0, h 0: no blend", 0, 0, 0, 0.0f, 0, 0, 0},
        {"t 4: a cut whatever the record says", 4, 1, 0, 0.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CcxRig rig({ccx_fixed_record({5, 0, 0}, 0, c.record)});
        rig.camera.fallback_transition = c.fallback;
        // The level class picks the class rate: 0.018 for class 0 and 0.01 for class 1 in the rows
        // that use it.
        rig.camera.level_camera_class = c.level_class;
        // Starting from a zeroed blend lets a rate of 0 in the table mean that the entry did not
        // write one, as in the row for t 2, h 6.
        rig.camera.blend = BlendState{};
        rig.enter(1);
        EXPECT_EQ(ccx_h(rig.camera.blend.rate_a), c.rate) << c.what;
        EXPECT_EQ(ccx_h(rig.camera.blend.rate_b), c.rate) << c.what;
        EXPECT_EQ(rig.camera.blend.blend_kind, c.kind) << c.what;
        EXPECT_EQ(rig.camera.blend.blend_length, c.length) << c.what;
        EXPECT_EQ(rig.camera.blend.blend_state, c.state) << c.what;
        // The byte is used up by the entry, even when it led to a cut, so it cannot influence the
        // next switch.
        EXPECT_EQ(rig.camera.fallback_transition, 0) << c.what;
        EXPECT_EQ(rig.camera.class_active, 1) << c.what;
        EXPECT_EQ(rig.camera.class_id, 1u) << c.what;
    }
    // A blend already started restarts.
    CcxRig rig({ccx_fixed_record({5, 0, 0}, 0, 1)});
    // With the swing camera active, the byte read is swing_exit instead of the fallback. The blend
    // goes from state 3 to 2, where a blend at state 0 goes to 1, so restarting and starting can
    // be told apart.
    rig.camera.blend.blend_state = 3;
    rig.camera.swing_active = 1;
    rig.camera.swing_exit = 2;
    rig.enter(1);
    EXPECT_EQ(rig.camera.blend.blend_state, 2);
    EXPECT_EQ(rig.camera.swing_exit, 0) << "the byte read is cleared";
    EXPECT_EQ(rig.camera.swing_active, 0);
    EXPECT_EQ(rig.camera.ticks_in_mode, 0u);
}

// The fixed camera's tick in plain floats, for the differential test.
struct CcxFixedModel {
    // The model keeps a fixed position, the forward row f, the look direction and the turning
    // speed. A tick finds the angle from f to the hero, runs a damped spring on it, and turns look
    // toward the hero by a fraction of the angle left. Results are compared exactly, so the order
    // of the float operations is part of the model and must not be rearranged.
    float px, py, pz;
    float f[3];
    float look[3];
    float speed;
    void tick(float hx, float hy, float hz) {
        float n[3] = {hx - px, hy - py, hz - pz};
        const float nl2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // With the hero exactly at the camera the difference stays a zero vector instead of being
        // divided by zero. The dot product is then 0 and the angle a quarter turn.
        if (nl2 != 0.0f) {
            const float l = std::sqrt(nl2);
            for (float& c : n) c /= l;
        }
        // Rounding can push the dot of two unit vectors just past 1, and the arc sine of that is
        // NaN.
        auto clampu = [](float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); };
        // The angle is taken as pi/2 minus the arc sine. An arc cosine is the same in mathematics
        // but may differ in the last bit, which the exact comparison would reject.
        const float a = 1.5707964f - std::asin(clampu(f[0] * n[0] + f[1] * n[1] + f[2] * n[2]));
        float d = a;  // target a from angle 0
        // Wraps into the range from -pi up to but not including pi. It matters for a hero straight
        // behind: the angle comes out as pi and becomes -pi.
        if (d >= 3.14159265f) d -= 2.0f * 3.14159265f;
        // Spring gain 0.02 and damping 0.1. From an angle of 0.5 and a speed of 0.25 this gives
        // 0.01 - 0.025 + 0.25 = 0.235.
        float v = 0.02f * d - 0.1f * speed + speed;
        const float m = std::fabs(d);
        // The step is held to the size of the angle, so a large leftover speed cannot carry
        // through: at an angle of 0 the speed becomes 0 at once.
        v = v < -m ? -m : (v > m ? m : v);
        speed = v;
        float s = v;
        if (s >= 3.14159265f) s -= 2.0f * 3.14159265f;
        // The spring's value scales the angle between look and the hero instead of being the turn
        // itself: an angle of 0.5 and a step of 0.235 turn the camera by 0.1175 radians.
        const float theta = (1.5707964f - std::asin(clampu(n[0] * look[0] + n[1] * look[1] + n[2] * look[2]))) * s;
        float g[3] = {look[0], look[1], look[2]};
        // Below this the direction is left alone, since a tiny turn goes with nearly parallel
        // vectors, whose cross product gives a poor axis.
        if (std::fabs(theta) >= 1e-5f) {
            // The axis is look cross hero direction, so a positive turn about it brings look
            // toward the hero.
            float ax[3] = {g[1] * n[2] - g[2] * n[1], g[2] * n[0] - g[0] * n[2], g[0] * n[1] - g[1] * n[0]};
            const float al2 = ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2];
            // Look and the hero direction on one line leave a zero axis. The rotation below then
            // only scales the vector by the cosine, and the normalising that follows restores its
            // length.
            if (al2 != 0.0f) {
                const float l = std::sqrt(al2);
                for (float& c : ax) c /= l;
            }
            const float co = std::cos(theta), si = std::sin(theta);
            const float cr[3] = {ax[1] * g[2] - ax[2] * g[1], ax[2] * g[0] - ax[0] * g[2], ax[0] * g[1] - ax[1] * g[0]};
            const float dp = ax[0] * g[0] + ax[1] * g[1] + ax[2] * g[2];
            // Rodrigues' rotation formula. The last term is close to zero, because the axis is
            // perpendicular to look, but it stays in so that the rounding matches.
            for (int i = 0; i < 3; ++i) g[i] = g[i] * co + cr[i] * si + ax[i] * (dp * (1.0f - co));
        }
        const float gl2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
        if (gl2 != 0.0f) {
            const float l = std::sqrt(gl2);
            for (float& c : g) c /= l;
        }
        // Forward row and look direction are both set to the result, so the next tick measures its
        // angle from where this one ended.
        for (int i = 0; i < 3; ++i) look[i] = f[i] = g[i];
    }
};

TEST(ClassCameraFixed, TurnsTowardTheHeroAgainstAPlainModel) {
    // The camera at (6, 0, 3) facing -x (yaw pi), the hero walking past.
    CcxRig rig({ccx_fixed_record({6, 0, 3}, 3.14159265f)});
    // On entry from the main camera the x of its last position becomes the starting turning speed,
    // which is why the model below starts at 0.25.
    rig.camera.main.last_position = v4(0.25f, 0, 0);
    rig.record.position = v4(0, 0, 0, 1);
    rig.enter(1);
    const ClassCameraState& s = rig.camera.class_state;
    EXPECT_EQ(rig.camera.class_pose.position, v4(6, 0, 3)) << "the record's point";
    EXPECT_EQ(ccx_h(s.fixed_turn_gain), 0.02f);
    EXPECT_EQ(ccx_h(s.fixed_turn_damping), 0.1f);
    EXPECT_EQ(s.previous_position, rig.camera.class_pose.position);
    // The model from the record's rows, with the main camera's last x as speed.
    const float c = std::cos(3.14159265f), sn = std::sin(3.14159265f);
    // The sine of the float nearest pi is a tiny non-zero number, so the model takes the computed
    // cosine and sine instead of a plain (-1, 0, 0). Otherwise the two would differ from the first
    // tick.
    CcxFixedModel m{6, 0, 3, {c, sn, -0.0f}, {c, sn, -0.0f}, 0.25f};
    // Entering already turns the camera once, so the model takes one tick with the hero at the
    // origin before the first comparison.
    m.tick(0, 0, 0);
    for (int tick = 0; tick < 60; ++tick) {
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ccx_h(rig.camera.class_pose.rows[0][i]), m.f[i]) << tick << " " << i;
        ASSERT_EQ(ccx_h(s.fixed_turn_speed), m.speed) << tick;
        ASSERT_EQ(rig.camera.class_pose.position, v4(6, 0, 3)) << "the fixed camera does not move";
        // The hero jumps from y = 0 to -3 and then walks to 2.9, so the turn changes sign along
        // the way and the spring is tested in both directions.
        const float hy = -3.0f + 0.1f * static_cast<float>(tick);
        rig.record.position = v4(0, hy, 0, 1);
        rig.step();
        m.tick(0, hy, 0);
    }
}

TEST(ClassCameraFixed, TurnsTowardTheRecordsAimHeightAboveTheHero) {
    // The record's f32 at byte 32 lifts the point the camera turns toward:
    // the model aims at the hero's feet plus 1.5; a block too short for the
    // word aims at his feet.
    for (const bool with_height : {true, false}) {
        CameraBlob blob = camera_blob(6, 4).volumes(-1, 0, -1, -1);
        // The float covers bytes 32 to 35 and so needs a block of at least 36 bytes. A size of 35
        // is the longest block that still lacks it, which pins the limit exactly.
        if (with_height) blob.real(32, 1.5f).size(36);
        else blob.size(35);
        RawLevelCamera raw = raw_camera(1, blob, {6, 0, 3});
        raw.words[6] = std::bit_cast<uint32_t>(3.14159265f);
        CcxRig rig({raw});
        rig.camera.main.last_position = v4(0.25f, 0, 0);
        rig.enter(1);
        const float lift = with_height ? 1.5f : 0.0f;
        EXPECT_EQ(ccx_h(rig.camera.class_state.fixed_look_height), lift);
        const float c = std::cos(3.14159265f), sn = std::sin(3.14159265f);
        CcxFixedModel m{6, 0, 3, {c, sn, -0.0f}, {c, sn, -0.0f}, 0.25f};
        // The model has no height of its own; the lift is passed as the hero's z. As in the test
        // above, this first tick matches the turn done on entry.
        m.tick(0, 0, lift);
        for (int tick = 0; tick < 30; ++tick) {
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(ccx_h(rig.camera.class_pose.rows[0][i]), m.f[i]) << with_height << " " << tick << " " << i;
            const float hy = -3.0f + 0.2f * static_cast<float>(tick);
            rig.record.position = v4(0, hy, 0, 1);
            rig.step();
            m.tick(0, hy, lift);
        }
    }
}

TEST(ClassCameraFixed, TheHeroStraightAheadTurnsNothing) {
    CcxRig rig({ccx_fixed_record({6, 0, 0}, 3.14159265f)});
    // Without the limit a speed of 0.5 would give a step of 0.45 here, a visible swing away from a
    // hero who is already in view.
    rig.camera.main.last_position = v4(0.5f, 0, 0);
    rig.enter(1);
    // a = 0 (up to the arc sine's rounding): the spring's step is held to |a|.
    const ClassCameraState& s = rig.camera.class_state;
    // The tolerance allows for the arc sine near 1: a dot one rounding step below 1 already reads
    // as an angle of about 3.5e-4.
    EXPECT_LE(std::fabs(ccx_h(s.fixed_turn_speed)), 1e-3f);
    EXPECT_NEAR(ccx_h(rig.camera.class_pose.rows[0].x), -1.0f, 1e-6f);
    EXPECT_NEAR(ccx_h(rig.camera.class_pose.rows[2].z), 1.0f, 1e-6f) << "up stays up";
}

TEST(ClassCameraFixed, ADotRoundedPastOneIsHeldToOne) {
    // A direction to the hero whose unit vector's dot with itself rounds
    // above 1, taken as the forward row too: the arc sine is taken of 1.
    std::array<float, 3> u{};
    bool found = false;
    // Searches small whole-number vectors for one whose normalised form has a squared length above
    // 1 after rounding. The search asks for no particular vector, and the assertion below fails if
    // there is none.
    for (int a = 1; a < 10 && !found; ++a)
        for (int b = 1; b < 10 && !found; ++b)
            for (int c = 1; c < 10 && !found; ++c) {
                const float x = float(a), y = float(b), z = float(c);
                const float l = std::sqrt(x * x + y * y + z * z);
                u = {x / l, y / l, z / l};
                found = u[0] * u[0] + u[1] * u[1] + u[2] * u[2] > 1.0f;
                // The unnormalised vector is kept, because it becomes the hero's position. With
                // the camera at the origin, normalising it again gives the same unit vector.
                if (found) u = {x, y, z};
            }
    ASSERT_TRUE(found);
    CcxRig rig({ccx_fixed_record({0, 0, 0}, 0)});
    rig.record.position = v4(u[0], u[1], u[2], 1);
    rig.enter(1);
    const float l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const Ps2Vec n = v4(u[0] / l, u[1] / l, u[2] / l);
    // Set after the entry, because entering turns the camera and would overwrite these. Forward,
    // look and hero direction now coincide, and with no speed the limit on the arc sine is the
    // thing under test.
    rig.camera.class_pose.rows[0] = n;
    rig.camera.class_state.look_dir = n;
    rig.camera.class_state.fixed_turn_speed = f(0.0f);
    rig.step();
    EXPECT_FALSE(std::isnan(ccx_h(rig.camera.class_state.fixed_turn_speed)));
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(std::isnan(ccx_h(rig.camera.class_pose.rows[0][k]))) << k;
    EXPECT_LT(std::fabs(ccx_h(rig.camera.class_state.fixed_turn_speed)), 1e-3f);
}

TEST(ClassCameraEnter, FromARunningClassCamera) {
    // The byte read is the class camera's exit byte, and the fixed camera's
    // turning speed carries over as the main camera's last x would.
    auto entered = [](bool from_class) {
        // The records differ in their transition byte, and the one entered is row 1 with byte 0. A
        // blend can therefore come only from the byte left by the old camera.
        CcxRig rig({ccx_fixed_record({6, 0, 3}, 3.14159265f, 1), ccx_fixed_record({6, 1, 3}, 3.14159265f)});
        if (from_class) {
            rig.camera.class_active = 1;
            rig.camera.class_id = 1;
            rig.camera.class_exit = 2;
            rig.camera.class_state.fixed_turn_speed = f(0.3f);
            // Zeroed so that the speed of 0.3 cannot have come from here; it has to be the running
            // class camera's own.
            rig.camera.main.last_position = v4(0, 0, 0);
        } else {
            rig.camera.main.last_position = v4(0.3f, 0, 0);
        }
        rig.camera.fallback_transition = 5;
        rig.enter(1, 1);
        return rig;
    };
    const CcxRig a = entered(true), b = entered(false);
    // Both routes start with a speed of 0.3 and the same record, so the first turn ends at the
    // same value.
    EXPECT_EQ(a.camera.class_state.fixed_turn_speed, b.camera.class_state.fixed_turn_speed);
    EXPECT_EQ(a.camera.class_exit, 0);
    EXPECT_EQ(a.camera.fallback_transition, 5) << "not the byte read from a class camera";
    EXPECT_EQ(a.camera.blend.blend_state, 1) << "t 2: a blend";
    EXPECT_EQ(b.camera.fallback_transition, 0);
    EXPECT_EQ(a.camera.class_row, 1u);
}

TEST(FlybyCamera, AnEmptyPathLooksFromTheLookPathsStart) {
    // One point: no length; the fly-by ends on its first move and, following
    // on, still aims at the look path's start.
    CameraBlob b = ccx_flyby_blob(3, 0, 1, 6.0f);
    // The word at 64 is the follow-on setting, which here keeps the camera aiming after the flight
    // has ended.
    b.index(64, 1);
    CcxRig rig({raw_camera(19, b)}, {ccx_path({{0, 0, 5, 0}}), ccx_path({{0, 0, 0, 0}, {0, 10, 0, 0}})});
    // A fade level already at 1 skips the fade ticks, so the entry goes straight into the flight
    // and the next step is its first move.
    rig.camera.fade_pair[0] = f(1.0f);
    rig.enter(19);
    rig.step();
    EXPECT_EQ(rig.camera.class_extra, 2);
    // From (0, 0, 5) to the look path's start at the origin the direction is straight down. Any
    // progress along the look path would show as a positive y.
    EXPECT_EQ(ccx_h(rig.camera.class_pose.rows[0].y), 0.0f);
    EXPECT_EQ(ccx_h(rig.camera.class_pose.rows[0].z), -1.0f);
}

// The follow point moves toward the hero by a spring, and its height target follows his z except
// while the activity code is 80. State kind 17 lifts that exception.
TEST(ClassCameraFollow, TheHeightHoldsOnRequest80) {
    struct Case {
        uint32_t request, kind;
        bool follows;
    };
    for (const Case c : {Case{0, 0, true}, Case{80, 0, false}, Case{80, 17, true}}) {
        CcxRig rig({raw_camera(14, camera_blob(6, 0))});
        rig.enter(14);
        EXPECT_EQ(rig.camera.blend.blend_length, 120u);
        rig.record.activity_code = c.request;
        rig.record.state_kind = c.kind;
        // The hero moves from the origin to (1, 2, 4) in one go, so a single step shows the gain:
        // 0.01 in x, and 0.04 in z or 0 when the height holds.
        rig.record.position = v4(1, 2, 4, 1);
        rig.step();
        const ClassCameraState& s = rig.camera.class_state;
        EXPECT_EQ(ccx_h(s.follow_height_target), c.follows ? 4.0f : 0.0f) << c.request << " " << c.kind;
        // One spring step of gain 0.01 toward the hero from where he stood.
        EXPECT_EQ(ccx_h(s.follow_point.x), 0.01f) << c.request;
        EXPECT_EQ(ccx_h(s.follow_point.z), c.follows ? 0.04f : 0.0f) << c.request;
        // The camera sits 1.5 above the follow point, so a held height gives 1.5 and a followed
        // one 1.54.
        EXPECT_EQ(ccx_h(rig.camera.class_pose.position.z), ccx_h(s.follow_point.z) + 1.5f);
    }
}

// Cuboid 0 has a half-size of 2, so x = 2.0 lies on its face and still counts as inside. Without a
// volume table the camera leaves even though the hero stands at the centre.
TEST(ClassCameraExit, TheFixedCameraLeavesWhenTheHeroLeavesItsCuboid) {
    struct Case {
        const char* what;
        float hero_x;
        bool table;
        uint8_t want;
    };
    const Case cases[] = {
        {"inside", 1.5f, true, 0},
        {"on the face", 2.0f, true, 0},
        {"outside", 2.5f, true, 3},
        {"no volume table", 0.0f, false, 3},
    };
    for (const Case& c : cases) {
        CcxRig rig({ccx_fixed_record({6, 0, 3}, 0)});
        rig.enter(1);
        // Taken away after the entry, so the camera is entered with its volumes present and loses
        // them before the exit test.
        if (!c.table) rig.camera.level_views.reset();
        rig.record.position = v4(c.hero_x, 0, 0, 1);
        class_camera_exit_tests(rig.camera, rig.context());
        EXPECT_EQ(rig.camera.class_exit, c.want) << c.what;
    }
    // Class 21 leaves when the hero no longer grinds.
    CcxRig rig({ccx_fixed_record({6, 0, 3}, 0)});
    rig.camera.class_active = 1;
    rig.camera.class_id = 21;
    // State kind 15 is grinding. The class and its active flag are set by hand, without an entry,
    // because the exit test is all that runs here.
    rig.record.state_kind = 15;
    class_camera_exit_tests(rig.camera, rig.context());
    EXPECT_EQ(rig.camera.class_exit, 0);
    rig.record.state_kind = 0;
    class_camera_exit_tests(rig.camera, rig.context());
    EXPECT_EQ(rig.camera.class_exit, 3);
}

// A straight path along x of n points 10 apart at height 5, key angles in w.
formats::PathPoints ccx_line(int n, std::vector<float> keys = {}) {
    formats::PathPoints p;
    // Points beyond the given keys get w = 0, which makes no view angle key. Four points span x =
    // 0 to 30, a length of 30.
    for (int i = 0; i < n; ++i)
        p.push_back(v4(10.0f * static_cast<float>(i), 0, 5, static_cast<size_t>(i) < keys.size() ? keys[i] : 0));
    return p;
}

TEST(FlybyCamera, TwentyTicksOfFadeThenTheFirstPoint) {
    CcxRig rig({raw_camera(19, ccx_flyby_blob(3, 0, 1, 6.0f))}, {ccx_line(4), ccx_path({{40, 0, 5, 0}, {0, 40, 5, 0}})});
    const Ps2Vec before = rig.pose().position;
    rig.enter(19);
    float want = 0;
    for (int tick = 1; tick <= 20; ++tick) {
        // Summed step by step, since the fade level also grows by repeated addition; tick times
        // 0.05 can round differently. The twentieth level is expected as exactly 1, whatever the
        // running sum gives.
        want += 0.05f;
        const float level = tick == 20 ? 1.0f : want;
        // The entry makes the first request itself, so the loop takes 19 steps for 20 levels.
        EXPECT_EQ(rig.camera.requests.fade_flag, 1u) << tick;
        EXPECT_EQ(ccx_h(rig.camera.requests.fade), level) << tick;
        // The tick hands the level back as the engine's.
        rig.camera.fade_pair[0] = rig.camera.requests.fade;
        // Cleared so that the flag checked on the next pass must come from a new request.
        rig.camera.requests = CameraRequestBlock{};
        if (tick < 20) {
            EXPECT_EQ(rig.camera.class_extra, 0) << tick;
            EXPECT_EQ(rig.camera.class_pose.position, before) << tick;
            rig.step();
        }
    }
    EXPECT_EQ(rig.camera.class_extra, 1);
    EXPECT_EQ(rig.camera.class_pose.position, v4(0, 0, 5)) << "the first point of the path";
    EXPECT_EQ(ccx_h(rig.camera.class_pose.rows[0].x), 1.0f) << "looking at the look path's first point";
    EXPECT_EQ(ccx_h(rig.camera.class_pose.rows[0].y), 0.0f);
    // Flying: the fade clears by 0.05 a tick and the camera moves 0.1 a tick.
    rig.step();
    EXPECT_EQ(ccx_h(rig.camera.requests.fade), 0.95f);
    // Written as speed times a sixtieth because the comparison is exact, and 0.1 or 6.0 / 60.0
    // need not round to the same float.
    EXPECT_EQ(ccx_h(rig.camera.class_pose.position.x), 6.0f * (1.0f / 60.0f));
}

// The flight covers 30 units at 0.1 a tick, so it takes 300 ticks if nothing stops it. A budget of
// 30 ends it after 30 ticks, about 3 units along; with follow-on, a budget of 100 ends it when it
// reaches 19, after 81 ticks.
TEST(FlybyCamera, EndRulesOfClass19) {
    struct Case {
        const char* what;
        int16_t ticks_left;
        int32_t follow_on;
        int ticks;  // ticks of flight to the end
        int16_t left_after;
    };
    const Case cases[] = {
        {"the budget runs out", 30, 0, 30, 0},
        {"follow-on ends on the tick that takes 20 to 19", 100, 1, 81, 19},
        {"no budget: the path's end", 0, 0, 300, 0},
    };
    for (const Case& c : cases) {
        CameraBlob b = ccx_flyby_blob(3, 0, -1, 6.0f);
        b.index(64, c.follow_on).index(68, 1);
        CcxRig rig({raw_camera(19, b)}, {ccx_line(4)});
        rig.camera.fade_pair[0] = f(1.0f);
        rig.enter(19);
        ASSERT_EQ(rig.camera.class_extra, 1) << c.what;
        // Written after the entry, which sets the budget from the record and would overwrite it.
        rig.camera.class_state.flyby_ticks_left = c.ticks_left;
        int n = 0;
        // The cap turns a flight that does not end into a failed count instead of a hung test.
        while (rig.camera.class_extra == 1 && n < 1000) {
            rig.step();
            ++n;
        }
        EXPECT_EQ(n, c.ticks) << c.what;
        EXPECT_EQ(rig.camera.class_extra, 2) << c.what;
        EXPECT_EQ(rig.camera.class_state.flyby_ticks_left, c.left_after) << c.what;
    }
}

// The record's duration seeds the tick budget: a 60-tick flight over a
// 30-unit path with follow-on hands over on the tick that takes the budget
// from 20 to 19 (41 ticks in), still 10 units short of the end; without
// follow-on the budget ends the flight on its 60th tick. A duration of 0 or
// below leaves no budget.
TEST(FlybyCamera, TheDurationIsTheTickBudget) {
    struct Case {
        int16_t duration;
        int32_t follow_on;
        int16_t budget;  // at the start
        int ticks;       // ticks of flight to the end
    };
    const Case cases[] = {{60, 1, 60, 41}, {60, 0, 60, 60}, {0, 1, 0, 300}, {-5, 1, 0, 300}};
    for (const Case& c : cases) {
        CameraBlob b = ccx_flyby_blob(3, 0, -1, 6.0f);
        b.index(64, c.follow_on).index(68, 1);
        // The duration is a signed 16-bit value stored low byte first: 60 becomes 3C 00 and -5
        // becomes FB FF. The casts go through unsigned so that the shift of a negative value is
        // well defined.
        b.bytes[58] = static_cast<uint8_t>(static_cast<uint16_t>(c.duration) & 0xFFu);
        b.bytes[59] = static_cast<uint8_t>(static_cast<uint16_t>(c.duration) >> 8);
        CcxRig rig({raw_camera(19, b)}, {ccx_line(4)});
        rig.camera.fade_pair[0] = f(1.0f);
        rig.enter(19);
        ASSERT_EQ(rig.camera.class_extra, 1) << c.duration;
        EXPECT_EQ(rig.camera.class_state.flyby_ticks_left, c.budget) << c.duration;
        int n = 0;
        while (rig.camera.class_extra == 1 && n < 1000) {
            rig.step();
            ++n;
        }
        EXPECT_EQ(n, c.ticks) << c.duration << " " << c.follow_on;
        if (c.duration == 60 && c.follow_on == 1) {
            EXPECT_EQ(rig.camera.class_state.flyby_ticks_left, 19);
            // The duration also sets the pace: 30 units in 60 ticks is 0.5 a tick, not the 0.1 of
            // the record's speed, and 41 ticks make 20.5.
            EXPECT_NEAR(ccx_h(rig.camera.class_pose.position.x), 20.5f, 1e-3f) << "10 short of the end";
        }
    }
}

// After the flight the fade rises again to 1. On that tick class 19 asks for its exit, starts the
// countdown that clears the fade and returns the view angle it took over.
TEST(FlybyCamera, Class19FadesOutAgainAndHandsBack) {
    for (const uint32_t flags : {1u, 3u}) {
        for (const int32_t quiet : {0, 1}) {
            // A speed of 60 moves one unit a tick, so the 10-unit path ends well within the 40
            // steps allowed below.
            CameraBlob b = ccx_flyby_blob(flags, 0, -1, 60.0f);
            b.index(68, quiet);
            CcxRig rig({raw_camera(19, b)}, {ccx_line(2)});
            rig.camera.fade_pair = {f(1.0f), f(0.5f)};
            rig.enter(19);
            for (int i = 0; i < 40 && rig.camera.class_extra == 1; ++i) rig.step();
            ASSERT_EQ(rig.camera.class_extra, 2);
            rig.camera.fade_pair[0] = f(0.9f);
            // Requests left over from the flight are dropped, so the flags checked below belong to
            // the fade-out.
            rig.camera.requests = CameraRequestBlock{};
            rig.step();
            EXPECT_EQ(ccx_h(rig.camera.requests.fade), 0.95f);
            EXPECT_EQ(rig.camera.class_exit, 0);
            // The 0.95 is not handed back to fade_pair here, and the second step must still build
            // on it.
            rig.step();  // 0.95 + 0.05 reaches 1.0
            EXPECT_EQ(rig.camera.class_extra, 3);
            EXPECT_EQ(ccx_h(rig.camera.requests.fade), 1.0f);
            EXPECT_EQ(rig.camera.class_exit, 4);
            EXPECT_EQ(rig.camera.requests.camera_word, 0);
            EXPECT_EQ(rig.camera.requests.countdown_flag, 1u);
            EXPECT_EQ(ccx_h(rig.camera.requests.countdown), 0.05f);
            EXPECT_EQ(rig.camera.requests.hud_flag, 1u);
            EXPECT_NEAR(ccx_h(rig.camera.requests.hud), 0.5f, 1e-6f) << "the camera's own view angle back";
            // The word at 68 decides this: 0 sends the scene request along with the exit, 1 leaves
            // it out.
            EXPECT_EQ(rig.camera.requests.scene_flag, quiet == 0 ? 1u : 0u);
            EXPECT_EQ(rig.camera.level_cameras[0].kind19_20->disabled(), flags == 1 ? 1 : 0) << "plays once";
            const CameraPoseRows held = rig.camera.class_pose;
            rig.step();
            EXPECT_EQ(rig.camera.class_pose, held) << "phase 3 does nothing";
        }
    }
}

// The key interpolation in plain floats.
float ccx_key_model(const std::vector<float>& w, int k0, int k1, float g0, float g1, int seg, float d) {
    float a = 0, b = 0;
    // A point past the end of the path counts as a segment of no length, so a key beyond the last
    // point reads nothing out of bounds.
    for (int i = k0; i < seg; ++i) a += i < static_cast<int>(w.size()) ? w[static_cast<size_t>(i)] : 0.0f;
    for (int i = seg; i < k1; ++i) b += i < static_cast<int>(w.size()) ? w[static_cast<size_t>(i)] : 0.0f;
    // The share of the way between two keys is the length flown since the first key over the
    // length between them. Segments without length would give 0/0, so they count as the start.
    const float t = a + b == 0.0f ? 0.0f : (d + a) / (a + b);
    if (t == 0.0f) return g0;
    if (t == 1.0f) return g1;
    // A cosine ease between the two angles: from 40 to 70 degrees, a quarter of the way gives
    // about 44.4 and half gives 55. The share is not capped at 1, so a distance beyond the segment
    // must match in the real function as well.
    return g0 + (g1 - g0) * 0.5f * (1.0f - std::cos(3.14159265f * t));
}

TEST(FlybyCamera, ViewAngleKeysAgainstAPlainModel) {
    ClassCameraState s;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 12.0f);
    std::vector<float> w;
    for (int i = 0; i < 12; ++i) {
        // One segment of zero length sits in the middle, inside the span from key 3 to key 6.
        w.push_back(i == 5 ? 0.0f : u(rng));
        s.flyby_path.push_back({0, 0, 0, w.back()});
    }
    // The doubled 6 makes a span that holds no segment, 14 lies past the 12 points, and -1 ends
    // the list.
    s.fov_key_points = {0, 3, 6, 6, 11, 14, -1, -1};
    s.fov_key_degrees = {40, 70, 55, 90, 30, 60, 0, 0};
    // Runs from before the first key to past the last, so segments -1, 14 and 15 must give no
    // angle.
    for (int seg = -1; seg < 16; ++seg) {
        for (float d : {0.0f, 0.3f, 2.5f, 11.0f}) {
            std::optional<float> want;
            for (size_t j = 0; j + 1 < 6; ++j) {
                const int k0 = s.fov_key_points[j], k1 = s.fov_key_points[j + 1];
                // A span includes its first key and excludes its second, so a segment that starts
                // on a key belongs to the span after it: segment 3 uses 70 to 55, not 40 to 70.
                if (k0 <= seg && seg < k1)
                    want = ccx_key_model(w, k0, k1, s.fov_key_degrees[j], s.fov_key_degrees[j + 1], seg, d);
            }
            const std::optional<float> got = flyby_key_angle(s, {seg, d});
            ASSERT_EQ(got.has_value(), want.has_value()) << seg << " " << d;
            if (want) {
                ASSERT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(*want)) << seg << " " << d;
            }
        }
    }
    // Keys over segments of no length give the first key's angle, never NaN.
    ClassCameraState flat;
    flat.flyby_path = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    flat.fov_key_points = {0, 2, -1, -1, -1, -1, -1, -1};
    flat.fov_key_degrees = {45, 80, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(flyby_key_angle(flat, {1, 0.0f}), std::optional<float>(45.0f));
    // An empty key list sets nothing.
    ClassCameraState none;
    none.flyby_path = flat.flyby_path;
    EXPECT_EQ(flyby_key_angle(none, {0, 0.0f}), std::nullopt);
}

TEST(FlybyCamera, StartFromTheRecord) {
    // Keys from the path's positive w; with substitution a key above 180
    // stands for the camera's own view angle (2 atan 0.63).
    CameraBlob b = ccx_flyby_blob(1, 0, -1, 4.0f);
    b.word(56, 0).size(88);
    // The duration shares the word at 56 that was just cleared, so it has to be written after it.
    b.bytes[58] = 120;  // duration 120 ticks
    CcxRig rig({raw_camera(19, b), raw_camera(20, b)}, {ccx_line(4, {0, 50, 200, 70})});
    rig.enter(19);
    const ClassCameraState& s = rig.camera.class_state;
    // The first point's w is 0 and makes no key, so the list starts at point 1 and ends with -1
    // after three keys.
    EXPECT_EQ(s.fov_key_points[0], 1);
    EXPECT_EQ(s.fov_key_points[1], 2);
    EXPECT_EQ(s.fov_key_points[2], 3);
    EXPECT_EQ(s.fov_key_points[3], -1);
    EXPECT_EQ(s.fov_key_degrees[0], 50.0f);
    // This is the 200 replaced by the camera's own angle, about 64.4 degrees.
    EXPECT_NEAR(s.fov_key_degrees[1], 2.0f * std::atan(0.63f) * 57.295776f, 1e-4f);
    EXPECT_EQ(s.fov_key_degrees[2], 70.0f);
    // Duration 120 and length 30: 15 units a second.
    EXPECT_EQ(s.flyby_path_length, 30.0f);
    // 30 units in 120 ticks is 0.25 a tick, or 15 a second at 60 ticks. The record's own 4.0 gives
    // way to the duration.
    EXPECT_EQ(s.flyby_speed, 15.0f);
    CcxRig twenty({raw_camera(19, b), raw_camera(20, b)}, {ccx_line(4, {0, 50, 200, 70})});
    twenty.enter(20, 1);
    EXPECT_EQ(twenty.camera.class_state.fov_key_degrees[1], 200.0f) << "class 20 takes the figure as it is";
    EXPECT_EQ(twenty.camera.class_extra, 1) << "class 20 cuts in at once";
    EXPECT_EQ(twenty.camera.requests.camera_word, 1);
    // A path index past the list: an empty path without keys.
    CcxRig past({raw_camera(20, ccx_flyby_blob(1, 2, 7, 4.0f))}, {ccx_line(4, {0, 50, 200, 70})});
    past.enter(20);
    EXPECT_TRUE(past.camera.class_state.flyby_path.empty());
    EXPECT_EQ(past.camera.class_state.fov_key_points[0], -1);
    EXPECT_EQ(past.camera.class_extra, 1);
    // Without bit 0 the record starts no fly-by and its step does nothing.
    CcxRig off({raw_camera(19, ccx_flyby_blob(2, 0, -1, 4.0f))}, {ccx_line(4)});
    const CameraPoseRows start = off.pose();
    off.enter(19);
    EXPECT_EQ(off.camera.requests.fade_flag, 0u);
    EXPECT_EQ(off.camera.class_pose.position, camera_load(start.position));
}

TEST(FlybyCamera, Class20HoldsTheHeroAtItsVolume) {
    // Byte 73 asks for the hold, the word at 76 names the cuboid: the second
    // request takes tag 1, the cuboid's position, 0 and 114. Without the
    // flag, with a volume past the list or a negative one, or without the
    // fly-by bit, no request; class 19 never reads these bytes.
    struct Case {
        uint8_t flag;
        int32_t volume;
        uint32_t flags;
        uint32_t class_id;
        bool held;
    };
    // Any non-zero flag asks for the hold, as the 7 shows. The rig has two cuboids, so volume 2 is
    // the first index past the list.
    for (const Case& k : {Case{1, 1, 1, 20, true}, Case{7, 0, 1, 20, true}, Case{0, 1, 1, 20, false},
                          Case{1, 2, 1, 20, false}, Case{1, -1, 1, 20, false}, Case{1, 1, 2, 20, false},
                          Case{1, 1, 1, 19, false}}) {
        CameraBlob b = ccx_flyby_blob(k.flags, 0, 1, 6.0f);
        b.byte(73, k.flag).index(76, k.volume);
        CcxRig rig({raw_camera(k.class_id, b)}, {ccx_line(4), ccx_line(3)});
        rig.enter(k.class_id);
        const CameraRecordPart& r = rig.camera.requests.request.second;
        if (!k.held) {
            // Tag 2 marks a request part that carries nothing.
            EXPECT_EQ(r.tag, 2u) << int(k.flag) << " " << k.volume << " " << k.flags << " " << k.class_id;
            continue;
        }
        const float centre = k.volume == 1 ? 100.0f : 0.0f;
        ASSERT_EQ(r.tag, 1u) << k.volume;
        std::array<uint8_t, 32> want{};
        // Lays out the x of the position as a float, low byte first: 100 is 0x42C80000 and gives
        // 00 00 C8 42. The other coordinates and the word after them stay zero, and 114 follows at
        // byte 16.
        for (size_t i = 0; i < 4; ++i) want[i] = uint8_t(std::bit_cast<uint32_t>(centre) >> (8 * i));
        want[16] = 114;
        EXPECT_EQ(r.bytes, want) << "x " << centre << ", y and z 0, then 0 and 114";
        EXPECT_EQ(rig.camera.requests.request.first.tag, 2u) << "the first request is class 19's";
    }
}

TEST(FlybyCamera, Class20OnAPathOfNoLengthStaysFinite) {
    // No points and one point both give a path of length 0, where dividing by the length would
    // spread NaN into the pose.
    for (const size_t points : {size_t{0}, size_t{1}}) {
        CcxRig rig({raw_camera(20, ccx_flyby_blob(1, 0, 1, 6.0f))}, {ccx_line(static_cast<int>(points)), ccx_line(3)});
        rig.enter(20);
        for (int i = 0; i < 3; ++i) rig.step();
        for (const Ps2Vec& r : rig.camera.class_pose.rows)
            for (int k = 0; k < 3; ++k) EXPECT_FALSE(std::isnan(ccx_h(r[k]))) << points;
        EXPECT_EQ(rig.camera.class_exit, 4) << "the path's end ends it";
        // Class 20 asks for a countdown of 0.25, where class 19 asks for 0.05.
        EXPECT_EQ(ccx_h(rig.camera.requests.countdown), 0.25f);
    }
}

TEST(FlybyCamera, AMissingLookedAtMobyLooksAtItself) {
    CameraBlob b = ccx_flyby_blob(1, 0, -1, 6.0f);
    // No point is listed for moby 7 yet, so the camera's own position stands in for it and the
    // look direction has zero length.
    b.index(40, 7);
    CcxRig rig({raw_camera(20, b)}, {ccx_line(3)});
    rig.enter(20);
    for (const Ps2Vec& r : rig.camera.class_pose.rows) EXPECT_EQ(r, Ps2Vec{}) << "rows of a zero look";
    // The point is level with the path and 10 units to the side. The camera has moved just 0.1
    // along x by then, so the forward row is almost exactly +y.
    rig.camera.watch_positions[7] = {f(0), f(10), f(5)};
    rig.step();
    EXPECT_NEAR(ccx_h(rig.camera.class_pose.rows[0].y), 1.0f, 1e-3f) << "toward the moby";
}

// The looked-at moby's row: 0 is a moby like any other; a negative row names
// none, even when the tick lists a point under the same bits.
TEST(FlybyCamera, TheLookedAtMobyOfEachRow) {
    struct Case {
        int32_t row;
        bool looks;
    };
    for (const Case c : {Case{0, true}, Case{7, true}, Case{-1, false}}) {
        CameraBlob b = ccx_flyby_blob(1, 0, -1, 6.0f);
        b.index(40, c.row);
        CcxRig rig({raw_camera(20, b)}, {ccx_line(3)});
        // The row is sign-extended before it becomes a key, so -1 is listed under the key with all
        // bits set. A lookup that skipped the sign test would find this point and turn the camera.
        rig.camera.watch_positions[static_cast<uint64_t>(static_cast<int64_t>(c.row))] = {f(0), f(10), f(5)};
        rig.enter(20);
        rig.step();
        if (c.looks) {
            EXPECT_NEAR(ccx_h(rig.camera.class_pose.rows[0].y), 1.0f, 1e-3f) << c.row;
        } else {
            for (const Ps2Vec& r : rig.camera.class_pose.rows) EXPECT_EQ(r, Ps2Vec{}) << c.row;
        }
    }
}

}  // namespace
}  // namespace qz::game
