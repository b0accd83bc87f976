// What the class cameras hand to the tick and back to the main camera: the
// end of a class-20 fly-by places the rider of its group on the hero's path
// and puts the camera on that path, a class-19 fly-by asks for the hero's
// hold when it starts, and a rail camera lets go when the hero stops asking
// for it or leaves the rail's moby.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/flyby/flyby_camera.hpp"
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


// A class-20 fly-by over first-list path 0 (two points, so it ends on its
// second tick), its group hand-over flag and moby 9.
RawLevelCamera cho_flyby(uint32_t class_id, uint8_t group_set, int32_t group_moby) {
    CameraBlob b = camera_blob(6, 0);
    b.word(32, 1).index(36, 0).index(40, -1).index(44, -1).index(48, -1).index(52, -1).real(60, 600.0f);
    b.word(72, group_set).index(80, group_moby).size(88);
    return raw_camera(class_id, b);
}

struct ChoRig {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    std::shared_ptr<formats::LevelShapes> shapes = std::make_shared<formats::LevelShapes>();

    explicit ChoRig(const RawLevelCamera& raw) {
        record.position = v4(0, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(std::vector<RawLevelCamera>{raw});
        shapes->paths = {{v4(0, 0, 8), v4(4, 0, 8)}};
        // The hero's rail: along x then turning to +y at x = 40.
        shapes->grind_paths.resize(2);
        for (int i = 0; i <= 8; ++i) shapes->grind_paths[1].points.push_back(v4(5.0f * static_cast<float>(i), 0, 0));
        for (int i = 1; i <= 4; ++i) shapes->grind_paths[1].points.push_back(v4(40, 5.0f * static_cast<float>(i), 0));
        camera.level_views = shapes;
    }
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    void enter(uint32_t class_id) {
        const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
        class_camera_enter(camera, context(), class_id, 0, {{m[0], m[1], m[2]}, m[3]});
    }
    // Steps until the fly-by hands back; the requests of that tick.
    CameraRequestBlock run_to_end() {
        for (int n = 0; n < 10; ++n) {
            camera.requests = CameraRequestBlock{};
            class_camera_step(camera, context());
            if (camera.class_exit == 4) return camera.requests;
        }
        ADD_FAILURE() << "the fly-by did not end";
        return {};
    }
};

TEST(FlybyHandOver, TheGroupsRiderIsPlacedOnTheHerosPath) {
    struct Case {
        const char* what;
        uint8_t group_set;
        int32_t group_moby;
        bool in_map;
        bool rider;
        uint32_t tag;
    };
    const Case cases[] = {
        {"a rider on the hero's path", 1, 9, true, true, 1},
        {"no rider of the group on it", 1, 9, true, false, 0},
        {"the group not listed", 1, 9, false, true, 0},
        {"no hand-over asked for", 0, 9, true, true, 2},
        {"no group moby", 1, -1, true, true, 2},
    };
    for (const Case& c : cases) {
        ChoRig rig(cho_flyby(20, c.group_set, c.group_moby));
        rig.record.grind_path = 1;
        rig.record.grind_path_position = {2, 1.0f};
        if (c.in_map) rig.camera.focus_groups[9] = {3, 4};
        rig.camera.path_riders[3] = PathRider{1, v4(50, 0, 0), 0};  // rides another path
        if (c.rider) rig.camera.path_riders[4] = PathRider{1, v4(21, 0.5f, 0), 1};
        rig.enter(20);
        const CameraRequestBlock q = rig.run_to_end();
        EXPECT_EQ(q.path_place.tag, c.tag) << c.what;
        if (c.tag != 1) continue;
        // Nearest to (21, 0.5): segment 4; P0 = point 4, P3 = point 7, both on
        // the x axis: yaw atan2(0, 15) - pi/2.
        EXPECT_EQ(q.path_place.segment, 4) << c.what;
        EXPECT_EQ(q.path_place.point, v4(20, 0, 0)) << c.what;
        EXPECT_EQ(q.path_place.yaw.to_host(), host::atan2_f32(0.0f, 15.0f) - 1.5707964f);
        EXPECT_EQ(q.path_place.ticks, 40u);
        EXPECT_EQ(q.path_place.moby, 9u);
        // The camera 10 ahead of the rider's segment start, 2 up, looking at
        // the path 1.5 above it.
        EXPECT_EQ(rig.camera.class_pose.position, (Ps2Vec{f(30), f(0), f(2), {}})) << c.what;
    }
}

TEST(FlybyHandOver, YawAcrossTheTurnAndAtThePathsEnd) {
    struct Case {
        float rider_x, rider_y;
        int32_t segment;
        float yaw;
    };
    // Segment 7 (x 35 to 40): P3 is point 10 at (40, 10): atan2(10, 5) - pi/2.
    // Segment 11 (the last): P3 is held at the last point.
    const Case cases[] = {
        {36, 0, 7, host::atan2_f32(10.0f, 5.0f) - 1.5707964f},
        {40, 18, 11, host::atan2_f32(5.0f, 0.0f) - 1.5707964f},
    };
    for (const Case& c : cases) {
        ChoRig rig(cho_flyby(20, 1, 9));
        rig.record.grind_path = 1;
        rig.camera.focus_groups[9] = {4};
        rig.camera.path_riders[4] = PathRider{1, v4(c.rider_x, c.rider_y, 0), 1};
        rig.enter(20);
        const CameraRequestBlock q = rig.run_to_end();
        ASSERT_EQ(q.path_place.tag, 1u);
        EXPECT_EQ(q.path_place.segment, c.segment);
        EXPECT_EQ(q.path_place.yaw.to_host(), c.yaw) << c.segment;
    }
}

TEST(FlybyHandOver, WithoutAUsablePathTheCameraStaysWhereTheFlyByLeftIt) {
    for (const bool riding : {false, true}) {
        ChoRig rig(cho_flyby(20, 1, 9));
        if (riding) rig.record.grind_path = 7;  // past the rails' list
        rig.camera.focus_groups[9] = {4};
        rig.camera.path_riders[4] = PathRider{1, v4(20, 0, 0), 7};
        rig.enter(20);
        const CameraRequestBlock q = rig.run_to_end();
        EXPECT_EQ(q.path_place.tag, 0u) << riding;
        EXPECT_EQ(rig.camera.class_pose.position, (Ps2Vec{f(4), f(0), f(8), {}})) << riding;
    }
    // On a path without a rider: the hero's own cursor places the camera.
    ChoRig rig(cho_flyby(20, 0, -1));
    rig.record.grind_path = 1;
    rig.record.grind_path_position = {1, 2.0f};
    rig.enter(20);
    rig.run_to_end();
    EXPECT_EQ(rig.camera.class_pose.position, (Ps2Vec{f(17), f(0), f(2), {}}));
}

TEST(FlybyStart, Class19AsksForTheHerosHold) {
    for (const uint32_t class_id : {19u, 20u}) {
        ChoRig rig(cho_flyby(class_id, 0, -1));
        rig.enter(class_id);
        const CameraRecordPart& first = rig.camera.requests.request.first;
        EXPECT_EQ(first.tag, class_id == 19 ? 1u : 2u) << class_id;
        if (class_id == 19) {
            EXPECT_EQ(first.bytes[16], 114);
        }
    }
    // A record whose fly-by is switched off starts nothing and asks for nothing.
    RawLevelCamera off = cho_flyby(19, 0, -1);
    (*off.pvar)[32] = 0;
    ChoRig rig(off);
    rig.enter(19);
    EXPECT_EQ(rig.camera.requests.request.first.tag, 2u);
}

TEST(RailCameraExit, LetsGoWhenTheHeroStopsAskingOrLeavesTheRailsMoby) {
    struct Case {
        const char* what;
        int32_t request_row;
        uint32_t request;
        uint32_t attach_flag;
        uint64_t attached_row;
        float release;
        uint8_t transition;
        uint8_t exit;
    };
    const Case cases[] = {
        {"asking, any moby", -1, 3, 0, 0, 0.0f, 0, 0},
        {"not asking", -1, 0, 0, 0, 0.0f, 0, 3},
        {"not asking, exit byte 3", -1, 0, 0, 0, 0.0f, 3, 5},
        {"on the rail's moby", 6, 3, 1, 6, 0.0f, 0, 0},
        {"on another moby", 6, 3, 1, 5, 0.0f, 0, 3},
        {"not attached", 6, 3, 0, 6, 0.0f, 0, 3},
        {"letting go", 6, 3, 1, 6, 0.5f, 0, 3},
    };
    for (const Case& c : cases) {
        CameraBlob b = camera_blob(6, 7).transition(c.transition);
        b.word(32, 0).index(36, c.request_row).index(40, -1).index(44, -1).index(48, -1).size(64);
        ChoRig rig(raw_camera(3, b));
        rig.enter(3);
        rig.camera.class_exit = 0;
        rig.record.activity_code = c.request;
        // The hero record keeps no rail attachment yet: it is set on the
        // cameras' view of the hero.
        CameraHero view = camera_hero_of(rig.record);
        view.attach_flag = c.attach_flag;
        view.attached_row = c.attached_row;
        view.attach_release = f(c.release);
        class_camera_exit_tests_for(rig.camera, view);
        EXPECT_EQ(rig.camera.class_exit, c.exit) << c.what;
    }
}

}  // namespace
}  // namespace qz::game
