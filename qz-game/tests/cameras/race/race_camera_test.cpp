// The race camera (class 21): the orbit it settles on at the keyframes of
// each variant and between them, the variant and the progress, the turn and
// event marks of each variant, the event's mobys and rider, the orbit
// turned with the hero's heading, the keyframe that advances one step a tick
// and holds at 27, the orbit springs worked by hand, and a race path of no
// length.
#include "qz-game/src/cameras/race/race_camera.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

using test::camera_blob;
using test::CameraBlob;
using test::raw_camera;

uint32_t rcx_bits(float v) { return std::bit_cast<uint32_t>(v); }

// Race paths 0, 1 and 2 of the rails' list; path 0 has 1000 points 0.1
// apart (length 99.9), path 1 ten points.
RawLevelCamera rcx_record(std::array<int32_t, 3> mobys = {5, -1, 7}) {
    CameraBlob b = camera_blob(6, 0);
    b.word(32, 1).index(36, mobys[0]).index(40, mobys[1]).index(44, mobys[2]);
    b.index(52, 0).index(56, 1).index(60, 2).size(64);
    return raw_camera(21, b);
}

struct RcxRig {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    std::shared_ptr<formats::LevelShapes> shapes = std::make_shared<formats::LevelShapes>();

    explicit RcxRig(uint32_t flags = 1, std::array<int32_t, 3> mobys = {5, -1, 7}) {
        record.position = v4(0, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        record.rotation_matrix[0] = v4(1, 0, 0);
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(std::vector<RawLevelCamera>{rcx_record(mobys)});
        camera.level_cameras[0].kind21->present = flags;
        camera.level_cameras[0].kind21->first_word = 1;
        shapes->grind_paths.resize(3);
        for (int i = 0; i < 1000; ++i)
            shapes->grind_paths[0].points.push_back(v4(0.1f * static_cast<float>(i), 0, 0, 0.1f));
        for (int i = 0; i < 10; ++i) shapes->grind_paths[1].points.push_back(v4(0, 0, 0, 1.0f));
        camera.level_views = shapes;
    }
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    // The hero on path p at a progress of the race path's length.
    void at_progress(float progress, uint64_t p = 0) {
        const float along = progress * camera.class_state.race_lengths[0][999];
        const int32_t seg = static_cast<int32_t>(along / 0.1f);
        record.grind_path = p;
        record.grind_path_position = {seg, along - camera.class_state.race_lengths[0][static_cast<size_t>(seg)]};
        record.position = v4(along, 0, 0, 1);
    }
    void enter() {
        const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
        class_camera_enter(camera, context(), 21, 0, {{m[0], m[1], m[2]}, m[3]});
    }
    void step() {
        camera.requests = CameraRequestBlock{};
        class_camera_step(camera, context());
    }
    const CameraKind21Part& block() const { return *camera.level_cameras[0].kind21; }
};

// The least distance along a race path of 1000 points 0.1 apart (segment 0)
// whose progress reaches p.
float race_distance_at(float p, float total) {
    float d = p * total;
    while (d / total < p) d = std::nextafter(d, 1e9f);
    while (std::nextafter(d, 0.0f) / total >= p) d = std::nextafter(d, 0.0f);
    return d;
}

// The rig with the three race paths alike, the hero on path k at distance d.
struct RaceVariantRig : RcxRig {
    RaceVariantRig() {
        for (auto& path : shapes->grind_paths) path.points = shapes->grind_paths[0].points;
        enter();
    }
    float total() const { return camera.class_state.race_lengths[0][999]; }
    void ride(uint64_t k, float d) {
        record.grind_path = k;
        record.grind_path_position = {0, d};
        record.position = v4(d, 0, 0, 1);
    }
    // Where the camera sits round the hero (heading +x): `distance` away,
    // `pitch` radians up, at `yaw` radians (compared round the circle, 180
    // degrees either way).
    void expect_orbit(float distance, float pitch, float yaw, const std::string& what) const {
        const Ps2Vec& cam = camera.class_pose.position;
        const float dx = cam.x.to_host() - record.position.x.to_host();
        const float dy = cam.y.to_host() - record.position.y.to_host();
        const float dz = cam.z.to_host() - record.position.z.to_host();
        const float across = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(std::sqrt(across * across + dz * dz), distance, 1e-3f) << what;
        EXPECT_NEAR(std::atan2(dz, across), pitch, 1e-4f) << what;
        EXPECT_NEAR(std::remainder(std::atan2(dy, dx) - yaw, 6.2831853f), 0.0f, 1e-3f) << what;
    }
};

TEST(RaceCamera, HeldAtAKeyframesProgressTheCameraSettlesOnItsOrbit) {
    // Where the camera sits round the hero once the springs have settled
    // with the hero held at the progress keyframe `key` is reached at:
    // `distance` away, `pitch` degrees up, at `yaw` radians (the orbit yaw,
    // or the fixed yaw of the stretch the keyframe leads into).
    struct Case {
        uint64_t variant;
        uint32_t key;
        float yaw, pitch, distance;
    };
    const float deg = 0.017453292f;
    const Case cases[] = {
        {0, 1, 0.0f, 15, 6},          {0, 3, 0.0f, 35, 6},           {0, 6, 0.0f, 70, 9},
        {0, 8, 0.0f, 20, 11},         {0, 10, -45 * deg, 20, 6},     {0, 11, -90 * deg, 20, 8},
        {0, 12, -135 * deg, 20, 9},   {0, 15, -1.3f, 20, 9},         {0, 16, -1.3f, 50, 18},
        {0, 18, 3.1415927f, 20, 9},   {0, 21, 160 * deg, 40, 16},    {0, 23, 3.1415927f, 20, 9},
        {0, 24, -2.5f, 20, 9},        {0, 27, 3.1415927f, 20, 9},    {1, 5, 0.0f, 40, 6},
        {1, 16, 3.1415927f, 50, 18},  {1, 25, 3.1415927f, 40, 16},   {2, 10, -45 * deg, 20, 6},
        {2, 16, -1.97f, 50, 18},      {2, 20, -1.8f, 40, 16},        {2, 21, 160 * deg, 40, 16},
    };
    for (const Case& c : cases) {
        RaceVariantRig rig;
        rig.ride(c.variant, race_distance_at(kRaceScript[c.key].progress[c.variant], rig.total()));
        for (int n = 0; n < 3000; ++n) rig.step();
        rig.expect_orbit(c.distance, c.pitch * deg, c.yaw, std::to_string(c.variant) + " " + std::to_string(c.key));
    }
}

TEST(RaceCamera, BetweenKeyframesTheOrbitBlendsByTheProgress) {
    // Held between two keyframes, on stretches with no fixed yaw, the camera
    // settles on the orbit blended by how far the progress is from the one
    // to the next. The progress figures are the variant's marks of the two
    // keyframes, worked to the midpoint or a quarter or three quarters.
    struct Case {
        const char* what;
        uint64_t variant;
        float progress;
        float yaw, pitch, distance;  // degrees, units
    };
    const Case cases[] = {
        {"0: half way from 0 (0) to 1 (0.104794)", 0, 0.052397f, 0, 12.5f, 6},
        {"0: half way from 2 (0.139389) to 3 (0.174067)", 0, 0.156728f, 0, 30, 6},
        {"1: a quarter from 5 (0.260856) to 6 (0.319625)", 1, 0.27554825f, 0, 47.5f, 6.75f},
        {"2: half way from 7 (0.331016) to 8 (0.36268)", 2, 0.346848f, 0, 45, 10.5f},
        {"0: half way from 9 (0.452219) to 10 (0.477756)", 0, 0.4649875f, -22.5f, 20, 6},
        {"1: three quarters from 11 (0.509603) to 12 (0.529653)", 1, 0.5246405f, -123.75f, 20, 8.75f},
        {"2: half way from 14 (0.570421) to 15 (0.5796)", 2, 0.5750105f, -157.5f, 20, 9},
        {"1: half way from 19 (0.751) to 20 (0.7623), no fixed yaw", 1, 0.75665f, 180, 30, 12.5f},
        {"0: half way from 22 (0.819) to 23 (0.869247)", 0, 0.8441235f, 170, 20, 9},
    };
    const float deg = 0.017453292f;
    for (const Case& c : cases) {
        RaceVariantRig rig;
        rig.ride(c.variant, race_distance_at(c.progress, rig.total()));
        for (int n = 0; n < 3000; ++n) rig.step();
        rig.expect_orbit(c.distance, c.pitch * deg, c.yaw * deg, c.what);
    }
    // Every variant's progress rises through keyframes 1 to 27.
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 1; i < 27; ++i) EXPECT_LT(kRaceScript[i].progress[k], kRaceScript[i + 1].progress[k]) << i;
}

TEST(RaceCamera, EachVariantSendsItsTurnAndEventsAtItsOwnMarks) {
    // Per variant, in the order the marks fall: the first turn mark, the
    // first event, the second turn mark (counted, no request), the second
    // and third events. Just short of a mark nothing is sent.
    struct Mark {
        std::array<float, 3> progress;
        bool turn;
        int16_t turns, events;  // the counters once it is passed
    };
    const Mark marks[] = {
        {{0.1f, 0.1098f, 0.1161f}, true, 1, 0},       {{0.1371f, 0.1475f, 0.1531f}, false, 1, 1},
        {{0.1377f, 0.1481f, 0.1536f}, true, 2, 1},    {{0.2404f, 0.2508f, 0.2526f}, false, 2, 2},
        {{0.3467f, 0.3575f, 0.3563f}, false, 2, 3},
    };
    for (uint64_t k = 0; k < 3; ++k) {
        RaceVariantRig rig;
        int16_t turns = 0, events = 0;
        for (const Mark& m : marks) {
            const float d = race_distance_at(m.progress[k], rig.total());
            rig.ride(k, std::nextafter(d, 0.0f));
            rig.step();
            EXPECT_EQ(rig.camera.requests.turn.tag, 0u) << k << " " << m.progress[k];
            EXPECT_EQ(rig.camera.requests.race_event.tag, 2u) << k << " " << m.progress[k];
            EXPECT_EQ(std::bit_cast<int16_t>(rig.block().half_50), turns) << k << " " << m.progress[k];
            EXPECT_EQ(std::bit_cast<int16_t>(rig.block().half_48), events) << k << " " << m.progress[k];
            rig.ride(k, d);
            rig.step();
            const bool event = m.events != events;
            EXPECT_EQ(rig.camera.requests.turn.tag, m.turn && m.turns == 1 ? 1u : 0u) << k << " " << m.progress[k];
            EXPECT_EQ(rig.camera.requests.race_event.tag, event ? 1u : 2u) << k << " " << m.progress[k];
            if (event) {
                EXPECT_EQ(rig.camera.requests.race_event.event, uint16_t(events)) << k;
            }
            turns = m.turns;
            events = m.events;
            EXPECT_EQ(std::bit_cast<int16_t>(rig.block().half_50), turns) << k << " " << m.progress[k];
            EXPECT_EQ(std::bit_cast<int16_t>(rig.block().half_48), events) << k << " " << m.progress[k];
        }
    }
}

TEST(RaceCamera, EachVariantReachesEachKeyframeAtItsProgress) {
    // On each race path the keyframe steps to i exactly when the progress
    // reaches the script's figure for that path.
    for (uint64_t k = 0; k < 3; ++k) {
        RcxRig rig;
        for (auto& path : rig.shapes->grind_paths) path.points = rig.shapes->grind_paths[0].points;
        rig.enter();
        for (uint32_t i = 1; i <= 26; ++i) {
            const float p = kRaceScript[i].progress[k];
            const float total = rig.camera.class_state.race_lengths[k][999];
            rig.record.grind_path = k;
            rig.record.grind_path_position = {0, std::nextafter(p, 0.0f) * total};
            rig.step();
            if (rig.camera.class_state.race_progress < p) {
                EXPECT_EQ(rig.camera.class_state.race_key, i - 1) << k << " " << i;
            }
            rig.record.grind_path_position = {0, p * total};
            while (rig.camera.class_state.race_progress < p) {
                rig.record.grind_path_position.distance = std::nextafter(rig.record.grind_path_position.distance, 1e9f);
                rig.step();
            }
            rig.step();
            EXPECT_EQ(rig.camera.class_state.race_key, i) << k << " " << i;
        }
    }
}

TEST(RaceCamera, EntersOnKeyframeZerosOrbitWithoutAJump) {
    RcxRig rig;
    rig.enter();
    const ClassCameraState& s = rig.camera.class_state;
    EXPECT_EQ(rig.block().first_word, 2u);  // armed: not started again
    EXPECT_EQ(s.race_lengths[0].size(), 1000u);
    EXPECT_EQ(s.race_lengths[0][999], s.race_lengths[0][998] + 0.1f);
    EXPECT_EQ(s.race_ticks, 2u);  // 1 at the entry, then its first step
    EXPECT_EQ(rcx_bits(s.race_pitch), rcx_bits(0.17453292f));
    EXPECT_EQ(s.race_distance, 6.0f);
    // Out along the hero's heading, 6 away at 10 degrees up.
    const Ps2Vec& p = rig.camera.class_pose.position;
    EXPECT_EQ(rcx_bits(p.x.to_host()), rcx_bits(6.0f * host::cos_f32(0.17453292f)));
    EXPECT_EQ(rcx_bits(p.z.to_host()), rcx_bits(6.0f * host::sin_f32(0.17453292f)));
    // Its flags other than 1: nothing is seeded.
    RcxRig off(3);
    off.enter();
    EXPECT_TRUE(off.camera.class_state.race_lengths[0].empty());
    EXPECT_EQ(off.block().first_word, 1u);
}

TEST(RaceCamera, TheVariantIsThePathHeRides) {
    struct Case {
        bool rides;
        uint64_t path;
        float expect_total;  // of the variant's length list
    };
    RcxRig probe;
    probe.enter();
    const float total0 = probe.camera.class_state.race_lengths[0][999];
    for (const Case c : {Case{true, 0, total0}, Case{true, 1, 0.0f}, Case{true, 2, 0.0f}, Case{false, 0, 0.0f}}) {
        RcxRig rig;
        rig.enter();
        rig.record.grind_path_position = {10, 0.05f};
        if (c.rides) rig.record.grind_path = c.path;
        else rig.record.grind_path.reset();
        rig.step();
        const float progress = rig.camera.class_state.race_progress;
        if (c.expect_total != 0.0f) {
            const float base = rig.camera.class_state.race_lengths[0][10];
            EXPECT_EQ(rcx_bits(progress), rcx_bits((base + 0.05f) / c.expect_total));
        } else {
            EXPECT_FALSE(std::isfinite(progress)) << c.path;  // paths 1 and 2 total 0 at entry 999
        }
    }
}

TEST(RaceCamera, TurnAndEventMarks) {
    RcxRig rig;
    rig.enter();
    rig.camera.path_riders[5] = PathRider{1, {}, 0};
    struct Tick {
        float progress;
        uint32_t turn_tag;
        uint64_t event_tag;  // 2 none
        uint16_t event;
        int16_t turns, events;
    };
    const Tick ticks[] = {
        {0.05f, 0, 2, 0, 0, 0},    {0.1f, 1, 2, 0, 1, 0},     {0.11f, 0, 2, 0, 1, 0},
        {0.1371f, 0, 1, 0, 1, 1},  {0.1377f, 0, 2, 0, 2, 1},  {0.2404f, 0, 1, 1, 2, 2},
        {0.3467f, 0, 1, 2, 2, 3},  {0.9f, 0, 2, 0, 2, 3},
    };
    for (const Tick& t : ticks) {
        rig.at_progress(t.progress);
        rig.step();
        const CameraRequestBlock& q = rig.camera.requests;
        EXPECT_EQ(q.turn.tag, t.turn_tag) << t.progress;
        if (t.turn_tag == 1) {
            EXPECT_EQ(q.turn.first.to_host(), 0.34906584f);
            EXPECT_EQ(q.turn.second.to_host(), -2.0943952f);
        }
        EXPECT_EQ(q.race_event.tag, t.event_tag) << t.progress;
        if (t.event_tag != 2) {
            EXPECT_EQ(q.race_event.event, t.event) << t.progress;
            EXPECT_EQ(q.race_event.moby_a, 5u);
            EXPECT_EQ(q.race_event.flag_b, 0u);
            EXPECT_EQ(q.race_event.flag_c, 1u);
            EXPECT_EQ(q.race_event.moby_c, 7u);
            EXPECT_EQ(q.race_event.rider, 0);  // moby A rides the hero's path
        }
        EXPECT_EQ(std::bit_cast<int16_t>(rig.block().half_50), t.turns) << t.progress;
        EXPECT_EQ(std::bit_cast<int16_t>(rig.block().half_48), t.events) << t.progress;
    }
}

TEST(RaceCamera, TheOrbitTurnsWithTheHerosHeading) {
    // Half way from keyframe 9 to 10 the orbit's yaw is -22.5 degrees from
    // the hero's heading, the heading being his first row's direction in
    // the plane; a row with no part in the plane heads along +x.
    struct Case {
        const char* what;
        float x, y, z;  // the first row
        float heading;  // degrees
    };
    const Case cases[] = {
        {"+x", 1, 0, 0, 0},
        {"+y", 0, 1, 0, 90},
        {"-x", -1, 0, 0, 180},
        {"-y, longer", 0, -2, 0, -90},
        {"straight up", 0, 0, 1, 0},
        {"no row", 0, 0, 0, 0},
    };
    const float deg = 0.017453292f;
    for (const Case& c : cases) {
        RaceVariantRig rig;
        rig.record.rotation_matrix[0] = v4(c.x, c.y, c.z);
        rig.ride(0, race_distance_at(0.4649875f, rig.total()));
        for (int n = 0; n < 3000; ++n) rig.step();
        rig.expect_orbit(6, 20 * deg, (c.heading - 22.5f) * deg, c.what);
    }
}

TEST(RaceCamera, TheEventNamesItsMobysAndWhichOfThemRidesThePath) {
    // The block names mobys 0, 4 and none: the request's first flag is set
    // for moby 0, the second for 4, the third clear with the row of -1; the
    // rider is the first named moby on the hero's path (0, 1) or none (2).
    struct Case {
        const char* what;
        std::vector<uint64_t> riders;
        int rider;
    };
    const Case cases[] = {
        {"no rider", {}, 2},
        {"moby 4 rides", {4}, 1},
        {"both ride: the first", {0, 4}, 0},
    };
    for (const Case& c : cases) {
        RcxRig rig(1, {0, 4, -1});
        rig.enter();
        for (uint64_t row : c.riders) rig.camera.path_riders[row] = PathRider{1, {}, 0};
        rig.at_progress(0.1371f);
        rig.step();
        const RaceEventRequest& e = rig.camera.requests.race_event;
        ASSERT_EQ(e.tag, 1u) << c.what;
        EXPECT_EQ(e.moby_a, 0u) << c.what;
        EXPECT_EQ(e.flag_b, 1u) << c.what;
        EXPECT_EQ(e.moby_b, 4u) << c.what;
        EXPECT_EQ(e.flag_c, 0u) << c.what;
        EXPECT_EQ(e.moby_c, ~uint64_t{0}) << c.what;
        EXPECT_EQ(e.event, 0u) << c.what;
        EXPECT_EQ(e.rider, c.rider) << c.what;
    }
}

TEST(RaceCamera, FlagsOtherThanOneKeepNoCountersSoAMarkSendsAgain) {
    RcxRig rig(3, {-1, 4, -1});
    rig.camera.level_cameras[0].kind21->present = 1;
    rig.enter();
    rig.camera.level_cameras[0].kind21->present = 3;
    rig.camera.path_riders[4] = PathRider{1, {}, 0};
    for (int n = 0; n < 3; ++n) {
        rig.at_progress(0.15f);
        rig.step();
        EXPECT_EQ(rig.camera.requests.turn.tag, 1u) << n;
        EXPECT_EQ(rig.camera.requests.race_event.tag, 0u) << n;  // moby A not named
        EXPECT_EQ(rig.camera.requests.race_event.event, 0) << n;
        EXPECT_EQ(rig.camera.requests.race_event.rider, 1) << n;  // moby B rides
        EXPECT_EQ(rig.block().half_48, 0u);
    }
}

TEST(RaceCamera, TheKeyframeAdvancesOneStepATickAndHoldsAt27) {
    RcxRig rig;
    rig.enter();
    rig.at_progress(0.51f);  // past keyframes 1 to 11 at once
    for (uint32_t n = 1; n <= 11; ++n) {
        rig.step();
        EXPECT_EQ(rig.camera.class_state.race_key, n);
    }
    rig.step();
    EXPECT_EQ(rig.camera.class_state.race_key, 11u);
    rig.at_progress(0.99f);
    for (int n = 0; n < 40; ++n) rig.step();
    EXPECT_EQ(rig.camera.class_state.race_key, 26u);
    // Held there: the orbit settles on keyframe 27's yaw 180, pitch 20, distance 9.
    for (int n = 0; n < 3000; ++n) rig.step();
    const ClassCameraState& s = rig.camera.class_state;
    EXPECT_NEAR(std::fabs(s.race_yaw), 3.1415927f, 1e-3f);
    EXPECT_NEAR(s.race_pitch, 20.0f * 0.017453292f, 1e-4f);
    EXPECT_NEAR(s.race_distance, 9.0f, 1e-3f);
}

TEST(RaceCamera, TheOrbitSpringsWorkedByHand) {
    // Each tick a spring's speed keeps four fifths of itself and gains the
    // gap to its target times the gain (0.005 for the angles, 0.01 for the
    // distance), no faster than the gap; the value moves by the speed.
    RaceVariantRig rig;
    // Half way from keyframe 0 to 1: the pitch from 10 degrees towards 12.5.
    rig.ride(0, race_distance_at(0.052397f, rig.total()));
    const ClassCameraState& s = rig.camera.class_state;
    const float pitch[] = {0.17475109f, 0.17514269f, 0.17567110f};
    for (float want : pitch) {
        rig.step();
        EXPECT_NEAR(s.race_pitch, want, 2e-7f);
        EXPECT_EQ(s.race_yaw, 0.0f);
        EXPECT_EQ(s.race_distance, 6.0f);
    }
    // Settled on keyframe 6 (distance 9), then half way from 7 (distance 10)
    // to 8 (distance 11): the distance from 9 towards 10.5.
    rig.ride(0, race_distance_at(0.309251f, rig.total()));
    for (int n = 0; n < 3000; ++n) rig.step();
    EXPECT_EQ(s.race_key, 6u);
    EXPECT_NEAR(s.race_distance, 9.0f, 1e-5f);
    rig.ride(0, race_distance_at(0.337346f, rig.total()));
    const float distance[] = {9.015f, 9.04185f, 9.0779115f};
    for (float want : distance) {
        rig.step();
        EXPECT_EQ(s.race_key, 7u);
        EXPECT_NEAR(s.race_distance, want, 1e-5f);
    }
    // Back to 0.92 of the stretch short of keyframe 7 (the keyframe stays):
    // the target 9.08 is 0.0020885 away, less than the speed of 0.0289 the
    // spring would take, so it moves by the gap and stops there.
    rig.ride(0, race_distance_at(0.292474f, rig.total()));
    for (int n = 0; n < 2; ++n) {
        rig.step();
        EXPECT_EQ(s.race_key, 7u);
        EXPECT_NEAR(s.race_distance, 9.08f, 1e-5f) << n;
    }
}

TEST(RaceCamera, ARacePathOfNoLengthHoldsTheOrbit) {
    RcxRig rig;
    rig.shapes->grind_paths[0].points.assign(1000, v4(3, 3, 3, 0));
    rig.enter();
    rig.record.grind_path = 0;
    rig.record.grind_path_position = {5, 0.0f};
    for (int n = 0; n < 30; ++n) rig.step();
    const ClassCameraState& s = rig.camera.class_state;
    EXPECT_TRUE(std::isnan(s.race_progress));
    EXPECT_EQ(s.race_key, 0u);
    EXPECT_EQ(rcx_bits(s.race_pitch), rcx_bits(0.17453292f));
    EXPECT_EQ(s.race_distance, 6.0f);
    for (const Ps2Vec& row : rig.camera.class_pose.rows) EXPECT_TRUE(std::isfinite(row.x.to_host()));
    EXPECT_TRUE(std::isfinite(rig.camera.class_pose.position.x.to_host()));
    // A moving hero with progress infinite (base + distance over 0) too.
    rig.record.grind_path_position = {5, 1.0f};
    rig.step();
    EXPECT_TRUE(std::isinf(s.race_progress));
    EXPECT_EQ(rig.camera.requests.turn.tag, 1u);  // the marks still compare as passed
    EXPECT_EQ(s.race_key, 0u);
}

}  // namespace
}  // namespace qz::game
