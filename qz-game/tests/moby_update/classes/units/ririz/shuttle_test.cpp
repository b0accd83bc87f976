// The level-6 shuttle: its start-up, the boarding and the route it offers,
// the moves between its stops, the ride along its paths with the camera's
// requests, the arrival, the automatic ride's exit sequence, and a whole
// ride pinned.
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace dock_pv = shuttle_pvar;
namespace dock_st = shuttle_state;

// Both are row numbers in the moby table, and row 4 is also the value stored in the exit-moby
// word. The group's rows 2 and 3 lie between them, so the constructor's loop over k = 2..3 must
// not grow to reach the exit's row.
constexpr uint64_t kDockShuttle = 1, kDockExit = 4;
// These are indexes into the constructor's cuboid list, so they depend on the order of its
// `centres` rows: 4 is (90, 130, 8), 5 is (170, 130, 8), 6 is (130, 130, 8) and 7 is (140, 140,
// 8).
constexpr int32_t kDockToStop2 = 4, kDockToStop0 = 5, kDockToStop1 = 6, kDockAuto = 7;

// The fourth component matters on path points, where it carries the event code. The default of 0
// is itself a live code, so a spent point has to pass -1 explicitly.
Ps2Vec dockv(float x, float y, float z, float w = 0.0f) {
    return {test::f32(x), test::f32(y), test::f32(z), test::f32(w)};
}

// The shuttle in row 1 resting at stop 0 (cuboid 0 at (100, 100, 9)); stops
// 1 and 2 are cuboids 1 and 2 at x = 130 and 160, the hero goes aboard at
// cuboid 3, cuboids 4, 5 and 6 call it to stops 2, 0 and 1 and cuboid 7
// starts the automatic ride. Group 3 (rows 2 and 3) is its event group, the
// exit moby is row 4 at (150, 150). Route 0 flies paths 0 (camera), 1 (looked
// at) and 2 (flown), five points each; route 2 paths 3, 4 and 5, one point
// each. Every event code is spent (-1) except point 2 of path 0, code 0,
// whose cuboid is 8.
struct ShuttleDock : test::BotRoom {
    // A member rather than a local of the constructor, because ctx.level_groups keeps its address
    // for as long as the room is used.
    LevelGroupRecords group_records;  // no group done
    ShuttleDock() : BotRoom(8, 40) {
        group_records.level = game().current_level;
        ctx.level_groups = &group_records;
        MobyRecord& m = moby(kDockShuttle);
        m.class_id = kRirizShuttleClass;
        m.state = dock_st::kStartUp;
        m.position = dockv(100, 100, 9);
        m.pvars.assign(dock_pv::kBlock, 0);
        // A template scale of 1 makes the later readings plain: 2.2 while docked and 1.0 in the
        // arrival tick.
        level.level.classes->templates[kRirizShuttleClass].scale = test::f32(1.0f);
        // The three tables are indexed by route, with 4 bytes a word. Routes 1, 3 and 4 hold -1
        // throughout; the tests choose them but stop in the tick that starts the ride, before a
        // path is followed.
        for (uint64_t v = 0; v < 5; ++v) {
            set_i32(dock_pv::kCameraPaths + 4 * v, v == 0 ? 0 : v == 2 ? 3 : -1);
            set_i32(dock_pv::kLookPaths + 4 * v, v == 0 ? 1 : v == 2 ? 4 : -1);
            set_i32(dock_pv::kFlightPaths + 4 * v, v == 0 ? 2 : v == 2 ? 5 : -1);
        }
        for (uint64_t s = 0; s < 3; ++s) set_i32(dock_pv::kStops + 4 * s, int32_t(s));
        set_i32(dock_pv::kHeroCuboid, 3);
        set_i32(dock_pv::kToStop2, kDockToStop2);
        set_i32(dock_pv::kToStop0, kDockToStop0);
        set_i32(dock_pv::kToStop1, kDockToStop1);
        set_i32(dock_pv::kAutoCuboid, kDockAuto);
        set_i32(dock_pv::kEventGroup, 3);
        // With all eight words naming cuboid 8, the code 0 on path 0 sets off its blast at (120,
        // 90, 12), away from the stops.
        for (uint64_t k = 0; k < 8; ++k) set_i32(dock_pv::kCuboids + 4 * k, 8);
        // These two are group numbers used as gates. No group is done in group_records, so a test
        // opens a gate by queuing a flow request {2, 5, 0} or {2, 6, 0} instead.
        set_i32(dock_pv::kDoneGroup, 5);
        set_i32(dock_pv::kLaterGroup, 6);
        set_i32(dock_pv::kExitMoby, int32_t(kDockExit));

        formats::LevelShapes shapes;
        // The row position is the cuboid's index. Cuboids 0 and 3 share x and y and differ by one
        // in z, which lets a test tell the hero's boarding place (z = 10) from the shuttle's stop
        // (z = 9).
        const float centres[9][3] = {{100, 100, 9}, {130, 100, 9}, {160, 100, 9}, {100, 100, 10}, {90, 130, 8},
                                     {170, 130, 8}, {130, 130, 8}, {140, 140, 8}, {120, 90, 12}};
        for (const auto& c : centres) shapes.cuboids.push_back(test::cuboid_at(c[0], c[1], c[2]));
        // Byte 120 of the record is read back as a heading in radians: 1.5 becomes the shuttle's
        // rotation at stop 1, and the 0.25 below becomes the hero's heading at cuboid 3.
        test::put_shape_float(shapes.cuboids[1], 120, 1.5f);  // stop 1 faces up the y axis
        test::put_shape_float(shapes.cuboids[3], 120, 0.25f);
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);

        // State 1 marks a live member here. The start-up test takes a change from 1 as the sign
        // that the member was despawned.
        for (uint64_t k = 2; k < 4; ++k) {
            moby(k).class_id = 1410;
            moby(k).state = 1;
            moby(k).position = dockv(110.0f + float(k), 110, 8);
        }
        game().groups.groups.resize(4);
        game().groups.groups[3] = std::vector<uint16_t>{2, 3};
        moby(kDockExit).class_id = 1411;
        moby(kDockExit).state = 1;
        moby(kDockExit).position = dockv(150, 150, 8);
        // A heading other than zero, so that the half turn given to the hero at the exit shows in
        // the result.
        moby(kDockExit).rotation = dockv(0, 0, 0.5f);

        game().path_table.resize(6);
        for (int k = 0; k < 5; ++k) {
            const float x = float(k);
            // Path 0 leaves one unspent code, 0 at point 2. Path 2 runs through x = 100, 108, 116,
            // 124 and 132 and y = 100, 102, 108, 118 and 132. It ends at x = 132 while stop 1 is
            // at 130, so an arrival at 130 proves the shuttle was placed at the stop and not left
            // at the path's end.
            game().path_table[0].push_back(dockv(100 + 10 * x, 80, 20, k == 2 ? 0.0f : -1.0f));
            game().path_table[1].push_back(dockv(100 + 10 * x, 130, 10 + x, -1));
            game().path_table[2].push_back(dockv(100 + 8 * x, 100 + 2 * x * x, 9 + x, -1));
        }
        // With one point each, route 2's paths have no second point to head for, which is the case
        // ShortAndEmptyPathsReadZeros rides.
        game().path_table[3].push_back(dockv(60, 60, 30, -1));
        game().path_table[4].push_back(dockv(70, 60, 30, -1));
        game().path_table[5].push_back(dockv(80, 70, 12, -1));
        hero_at(50, 50, 8);
        ctx.hero.health = 4;
    }
    // The cast keeps the bit pattern, so -1 is stored as 0xffffffff and i32() reads it back as -1.
    void set_i32(uint64_t at, int32_t v) { set_u32(kDockShuttle, at, uint32_t(v)); }
    int32_t i32(uint64_t at) { return int32_t(u32(kDockShuttle, at)); }
    void hero_at(float x, float y, float z) { ctx.hero.position = dockv(x, y, z, 1); }
    // Going off board clears the hit kind but leaves the moby naming the shuttle. The off-board
    // cases therefore fail if the update looks at the moby alone.
    void aboard(bool on) {
        ctx.hero.ground_hit_kind = on ? 1 : 0;
        ctx.hero.ground_hit_moby = kDockShuttle;
    }
    // The frame moves on before the update. The shuttle's is the one update called, so the hero,
    // the pad and the flow mode stay as the test set them unless the shuttle changes them.
    void tick() {
        ctx.frame += 1;
        ririz_shuttle_update(ctx, kDockShuttle);
    }
    MobyRecord& shuttle() { return moby(kDockShuttle); }
    uint8_t state() { return shuttle().state; }
    // The kind-1 camera requests: (position valid, angles valid) each.
    std::vector<std::pair<uint32_t, uint32_t>> camera_moves() {
        // Everything still queued is gathered, so a test that wants one tick's moves clears
        // scene_requests first. The flags are the first four bytes of each record: {1, 0} is a
        // camera move without a look, {1, 1} sets both.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const SceneRequest& r : game().scene_requests) {
            if (r.code != scene_kind::kRecords) continue;
            const auto& pair = std::get<SceneRecordPair>(r.body).records;
            uint32_t a = 0, b = 0;
            std::memcpy(&a, pair[0].data(), 4);
            std::memcpy(&b, pair[1].data(), 4);
            out.emplace_back(a, b);
        }
        return out;
    }
    std::vector<uint32_t> flows() {
        // Kinds come out in queue order, so back() is the latest request.
        std::vector<uint32_t> out;
        for (const FlowRequest& r : game().flow_requests) out.push_back(r.kind);
        return out;
    }
};

TEST(Shuttle, StartUpClearsTheGroupOnceItsGateIsDone) {
    for (const bool done : {false, true}) {
        ShuttleDock r;
        // The request must be queued before the first tick, since start-up reads the gate in that
        // tick and then leaves for kDocked.
        if (done) r.game().flow_requests.push_back({2, 5, 0});
        // Filling with 7 tells a byte cleared to 0 from one left alone; a zero fill would pass
        // both ways.
        r.game().level_bytes.assign(128, 7);
        r.tick();
        EXPECT_EQ(r.state(), dock_st::kDocked);
        EXPECT_EQ(r.shuttle().activation_distance, 255);
        EXPECT_EQ(r.shuttle().spawn_mark, 128);
        EXPECT_EQ(r.shuttle().scale.to_host(), 2.2f) << "2.2 times the template's";
        EXPECT_EQ(r.moby(2).state != 1, done) << "despawned: " << done;
        EXPECT_EQ(r.moby(3).state != 1, done) << "despawned: " << done;
        EXPECT_EQ(r.game().level_bytes[36], done ? 7 : 0) << "progress byte 36 cleared while the gate is open";
        EXPECT_FALSE(shuttle_at_stop_1(r.game()));
    }
}

// Boarding and the route offered: stop, gates, help desk, the hero aboard
// or not, the board word.
TEST(Shuttle, TheRouteOfferedAndWhetherTheRideStarts) {
    struct Case {
        // The last three members are expectations after one docked tick. An offer of -1 means
        // nothing to offer, while 7 is the marker written beforehand and means the offer was not
        // touched.
        const char* name;
        int32_t stop;
        bool aboard, placed, press, board_word, gate_done, later_done, help_desk;
        int32_t offered;
        uint8_t state_after;
        int32_t route;
    };
    // With no gate done the stop picks the route: 0 gives 0, 1 gives 1 and 2 gives 4. A done first
    // gate gives 3 at stop 0, and the board word gives 2 without the hero. In the docked rows
    // route 0 is just the zeroed block's value.
    const Case cases[] = {
        {"stop 0 aboard, no press", 0, true, false, false, false, false, false, false, 0, dock_st::kDocked, 0},
        {"stop 0 aboard, pressed", 0, true, false, true, false, false, false, false, 0, dock_st::kRiding, 0},
        {"stop 1 aboard, pressed", 1, true, false, true, false, false, false, false, 1, dock_st::kRiding, 1},
        {"stop 2 aboard, pressed", 2, true, false, true, false, false, false, false, 4, dock_st::kRiding, 4},
        {"gate done: route 3", 0, true, false, true, false, true, false, false, 3, dock_st::kRiding, 3},
        {"both gates done: nothing", 0, true, false, true, false, true, true, false, -1, dock_st::kDocked, 0},
        {"help desk's first help", 0, true, false, true, false, false, false, true, -1, dock_st::kDocked, 0},
        {"just placed aboard", 0, true, true, true, false, false, false, false, 7, dock_st::kDocked, 0},
        {"pressed off board", 0, false, false, true, false, false, false, false, 7, dock_st::kDocked, 0},
        {"board word, hero away", 1, false, false, false, true, false, false, false, 2, dock_st::kRiding, 2},
    };
    for (const Case& c : cases) {
        ShuttleDock r;
        // This tick is start-up's. The case is set up after it, so the second tick is the first
        // one to run docked with these values.
        r.tick();
        r.set_i32(dock_pv::kStop, c.stop);
        r.set_i32(dock_pv::kOffered, 7);
        r.aboard(c.aboard);
        r.ctx.hero.ground_hold = c.placed ? 1 : 0;
        r.ctx.hero.input.pad.pressed = c.press ? 0x10u : 0u;
        if (c.board_word) r.game().console_globals[kShuttleBoardRequest] = 1;
        if (c.gate_done) r.game().flow_requests.push_back({2, 5, 0});
        if (c.later_done) r.game().flow_requests.push_back({2, 6, 0});
        if (c.help_desk) r.game().help_state.progress.options = {1, 0};
        // The box is the shuttle's from the frame before.
        r.game().message_box_owner = 10;
        r.tick();
        EXPECT_EQ(r.i32(dock_pv::kOffered), c.offered) << c.name;
        EXPECT_EQ(r.state(), c.state_after) << c.name;
        EXPECT_EQ(r.i32(dock_pv::kRoute), c.route) << c.name;
        // The word reads 0 in each case, so the request that started a ride cannot start another
        // at the next stop.
        EXPECT_EQ(r.game().console_globals[kShuttleBoardRequest], 0u) << c.name;
        if (c.state_after == dock_st::kRiding) {
            EXPECT_EQ(r.flows().back(), 3u) << c.name;
            EXPECT_EQ(r.i32(dock_pv::kStartRide), 0) << c.name;
        }
    }
}

TEST(Shuttle, TheRideStartsWithTheCameraCutAndTheHeroAboard) {
    ShuttleDock r;
    r.tick();
    r.aboard(true);
    r.ctx.hero.input.pad.pressed = 0x10u;
    r.game().message_box_owner = 10;
    // Clearing here makes indexes 0 to 2 below the requests of the boarding tick alone.
    r.game().scene_requests.clear();
    r.tick();
    ASSERT_EQ(r.state(), dock_st::kRiding);
    ASSERT_EQ(r.game().scene_requests.size(), 3u);
    const SceneRequest& cut = r.game().scene_requests[0];
    // Asserted rather than expected, because std::get on the next line throws if the body holds
    // another alternative.
    ASSERT_EQ(cut.code, scene_kind::kPoints);
    const ScenePoints& p = std::get<ScenePoints>(cut.body);
    EXPECT_EQ(p.sub_kind, 2);
    EXPECT_EQ(p.word, 300u);
    EXPECT_EQ(p.point[0].to_host(), 100.0f);
    EXPECT_EQ(p.point[2].to_host(), 20.0f);
    // From (100, 80, 20) toward (100, 130, 10): up the y axis, looking down.
    EXPECT_FLOAT_EQ(p.second[2].to_host(), 1.5707964f);
    // The look drops 10 over a run of 50, a rise of about -0.197 radians. A positive angle
    // therefore means looking down, the same flipped sign as the shuttle's own pitch.
    EXPECT_GT(p.second[1].to_host(), 0.0f);
    EXPECT_EQ(r.ctx.view_position.y.to_host(), 80.0f) << "later mobys see the camera's point";
    EXPECT_EQ(r.game().scene_requests[1].code, scene_kind::kVectorPair);
    EXPECT_EQ(r.camera_moves(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
    const HeroSnapshot& s = r.game().hero_snapshot_cache->second;
    EXPECT_EQ(s.pose_position[2].to_host(), 10.0f) << "put at cuboid 3";
    EXPECT_EQ(s.pose_heading[0].to_host(), 0.25f);
}

// The ride of route 0 tick by tick: the first tick moves the camera only,
// the look follows from the second point on, t reaches 1.0 exactly and the
// arrival runs in that tick.
TEST(Shuttle, ARideAlongItsPathsArrivesAtItsEndStop) {
    ShuttleDock r;
    r.tick();
    r.aboard(true);
    r.ctx.hero.input.pad.pressed = 0x10u;
    r.game().message_box_owner = 10;
    r.tick();
    // The button is released and the hero taken off board, so what follows shows that a ride under
    // way needs neither.
    r.ctx.hero.input.pad.pressed = 0;
    r.aboard(false);
    r.game().scene_requests.clear();
    r.tick();
    // Progress grows by 1/1200 a tick and the path spans 32 in x, so the first tick moves the
    // shuttle about 0.027. The heading expected below is that of the first leg, (8, 2).
    EXPECT_FLOAT_EQ(r.shuttle().position.x.to_host(), 100.0f + 32.0f / 1200.0f);
    EXPECT_EQ(r.camera_moves(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}})) << "no look at iA = 0";
    EXPECT_FLOAT_EQ(r.shuttle().rotation.z.to_host(), std::atan2(2.0f, 8.0f));
    // Starts at 1 because the first riding tick has already run above. The bound of 1300 turns a
    // ride that never ends into a failed check instead of a hang.
    int ticks = 1;
    bool looked = false;
    while (r.state() == dock_st::kRiding && ticks < 1300) {
        // Without this the moves would pile up over the ticks, and a count of two would no longer
        // mean a move and a look in the same tick.
        r.game().scene_requests.clear();
        r.tick();
        ++ticks;
        if (r.state() == dock_st::kRiding && r.camera_moves().size() == 2) looked = true;
    }
    EXPECT_TRUE(looked);
    EXPECT_NEAR(ticks, 1200, 2);
    EXPECT_EQ(r.state(), dock_st::kSettling);
    EXPECT_EQ(r.shuttle().position.x.to_host(), 130.0f) << "placed at stop 1";
    EXPECT_EQ(r.shuttle().rotation.z.to_host(), 1.5f);
    EXPECT_TRUE(shuttle_at_stop_1(r.game()));
    EXPECT_EQ(r.game().level_bytes.at(33), 1);
    EXPECT_EQ(r.f(kDockShuttle, dock_pv::kProgress), 0.0f);
    EXPECT_EQ(r.shuttle().scale.to_host(), 1.0f) << "the template's own scale on arrival";
    EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kLevel);
    const HeroSnapshot& behind = r.game().hero_snapshot_cache->second;
    // Its rows rebuilt at the stop's heading 1.5: two units behind along
    // the forward axis, one up along the up axis.
    EXPECT_FLOAT_EQ(behind.pose_position[0].to_host(), 130.0f - 2.0f * std::cos(1.5f));
    // At heading 1.5 the two units behind come to about (0.14, 1.99), which puts the hero near
    // (129.86, 98.0).
    EXPECT_FLOAT_EQ(behind.pose_position[1].to_host(), 100.0f - 2.0f * std::sin(1.5f));
    EXPECT_FLOAT_EQ(behind.pose_position[2].to_host(), 10.0f);
    // The hero faces opposite to the stop's heading: 1.5 plus a half turn is about 4.64, past pi,
    // so a full turn comes off and leaves about -1.64.
    EXPECT_FLOAT_EQ(behind.pose_heading[0].to_host(), 1.5f + 3.1415927f - 2.0f * 3.1415927f);
    EXPECT_GT(std::fabs(r.f(kDockShuttle, dock_pv::kTurn)), 3.0f) << "turned round near the end";
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kDocked);
    EXPECT_EQ(r.shuttle().scale.to_host(), 2.2f);
}

// One-point paths (route 2, boarded by the console word): the shuttle stays
// at the first point and faces the missing second point, read as zero; an
// empty path set at t = 1 reads zeros too.
TEST(Shuttle, ShortAndEmptyPathsReadZeros) {
    ShuttleDock r;
    r.tick();
    // The shuttle is still at stop 0 here, so the console word picks route 2 whatever the stop
    // would offer.
    r.game().console_globals[kShuttleBoardRequest] = 1;
    r.tick();
    ASSERT_EQ(r.state(), dock_st::kRiding);
    r.tick();
    EXPECT_EQ(r.shuttle().position.x.to_host(), 80.0f);
    EXPECT_EQ(r.shuttle().position.y.to_host(), 70.0f);
    // From (80, 70, 12) toward a second point read as (0, 0, 0) the direction is (-80, -70, -12),
    // a heading of about -2.42.
    EXPECT_FLOAT_EQ(r.shuttle().rotation.z.to_host(), std::atan2(-70.0f, -80.0f));
    EXPECT_FLOAT_EQ(r.shuttle().rotation.y.to_host(), -std::atan2(-12.0f, std::hypot(80.0f, 70.0f)))
        << "minus the rise toward the origin";

    ShuttleDock e;
    e.tick();
    // Offset 8 is route 2's word in each table. Index 40 is past the six paths and -3 is negative,
    // so both ways of naming no path are ridden.
    e.set_i32(dock_pv::kCameraPaths + 8, 40);
    e.set_i32(dock_pv::kLookPaths + 8, -3);
    e.set_i32(dock_pv::kFlightPaths + 8, 40);
    e.game().console_globals[kShuttleBoardRequest] = 1;
    e.tick();
    ASSERT_EQ(e.state(), dock_st::kRiding);
    // The 1/4096 left is less than one step of 1/1200, so the next tick arrives. It is written
    // after the ride has started, so that the start cannot overwrite it.
    pvar_write_f32(e.ctx.table, kDockShuttle, dock_pv::kProgress, test::f32(1.0f - 1.0f / 4096.0f));
    e.tick();
    EXPECT_EQ(e.state(), dock_st::kSettling);
    EXPECT_FALSE(std::isnan(e.shuttle().rotation.z.to_host()));
}

// Moving idle between the stops with the hero.
TEST(Shuttle, TheIdleShuttleFollowsTheHeroBetweenItsStops) {
    struct Case {
        int32_t stop;
        int32_t cuboid;
        int32_t stop_after;
        float x_after;
        bool at_stop_1;
    };
    // In the fifth row the shuttle is at stop 1 and the call to stop 0 does not move it; the 100
    // is where the fixture left it, since only its stop word was changed. The last row calls it to
    // the stop it already has.
    const Case cases[] = {
        {0, kDockToStop2, 2, 160.0f, false}, {2, kDockToStop0, 0, 100.0f, false},
        {0, kDockToStop1, 1, 130.0f, true},  {2, kDockToStop1, 1, 130.0f, true},
        {1, kDockToStop0, 1, 100.0f, true},  {0, kDockToStop0, 0, 100.0f, false},
    };
    for (const Case& c : cases) {
        ShuttleDock r;
        r.tick();
        r.set_i32(dock_pv::kStop, c.stop);
        // The game's own flag has to agree with the stop word, or the fifth row could not show
        // that the flag stays set.
        if (c.stop == 1) set_shuttle_at_stop_1(r.game(), true);
        const formats::LevelShape& cub = r.game().shared_level_record->shapes->cuboids[size_t(c.cuboid)];
        const auto centre = formats::shape_centre(cub);
        r.hero_at(centre[0], centre[1], centre[2]);
        r.tick();
        EXPECT_EQ(r.i32(dock_pv::kStop), c.stop_after) << c.stop << " " << c.cuboid;
        EXPECT_EQ(r.shuttle().position.x.to_host(), c.x_after) << c.stop << " " << c.cuboid;
        EXPECT_EQ(shuttle_at_stop_1(r.game()), c.at_stop_1) << c.stop << " " << c.cuboid;
        EXPECT_EQ(r.state(), dock_st::kDocked);
    }
}

// The automatic ride and its exit sequence, the flow waits while a scene
// plays (mode 2).
TEST(Shuttle, TheAutomaticRideEndsInTheExitSequence) {
    ShuttleDock r;
    r.tick();
    // Set by hand, so the sequence can be followed from its wait without what leads up to it.
    r.shuttle().state = dock_st::kAutoWait;
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kAutoWait) << "the hero is not in cuboid 7";
    r.hero_at(140, 140, 8);
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kDocked);
    EXPECT_EQ(r.i32(dock_pv::kAutoRide), 1);
    EXPECT_EQ(r.i32(dock_pv::kRoute), 2);
    // The hero leaves cuboid 7 before the ride begins: once the automatic ride is set, the start
    // needs neither a button nor the hero aboard.
    r.hero_at(50, 50, 8);
    r.tick();
    ASSERT_EQ(r.state(), dock_st::kRiding);
    while (r.state() == dock_st::kRiding) r.tick();
    EXPECT_EQ(r.state(), dock_st::kAtExit);
    EXPECT_EQ(r.game().level_bytes.at(36), 1);
    EXPECT_EQ(r.i32(dock_pv::kAutoRide), 0) << "the next ride is an ordinary one";
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kAtExit) << "the hero is far from the exit moby";
    // -1 and an index far past the table both count as no moby. The hero stands at x = y = 0,
    // where a missing moby read as zeros would lie, so such a read would be likely to show up as a
    // false meeting.
    for (const int32_t none : {-1, 100000}) {
        r.set_i32(dock_pv::kExitMoby, none);
        r.hero_at(0, 0, 8);
        r.tick();
        EXPECT_EQ(r.state(), dock_st::kAtExit) << "no exit moby: it waits";
    }
    r.set_i32(dock_pv::kExitMoby, int32_t(kDockExit));
    r.hero_at(152, 151, 8);
    // Clears what the ride queued, so the two kinds and the first request's extra word below
    // belong to this tick.
    r.game().flow_requests.clear();
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kExitFlow);
    EXPECT_NE(r.moby(kDockExit).state, 1) << "despawned";
    EXPECT_EQ(r.flows(), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(r.game().flow_requests[0].extra, 12u);
    const HeroSnapshot& s = r.game().hero_snapshot_cache->second;
    // The half turn is 3.14159 here, almost 3e-6 short of the 3.1415927 in the wrap.
    // EXPECT_FLOAT_EQ allows about 1e-6 at this size, so the two constants are not
    // interchangeable. The result is about -2.64.
    EXPECT_FLOAT_EQ(s.pose_heading[0].to_host(), 0.5f + 3.14159f - 2.0f * 3.1415927f);
    EXPECT_EQ(r.game().flow_mode, 2u);
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kExitFlow) << "waits while the scene plays";
    // Nothing in this room plays the scene, so the test ends it by setting the mode to 0. The
    // shuttle then asks for mode 1 and moves on one state.
    r.game().flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kExitItem);
    EXPECT_EQ(r.game().flow_mode, 1u);
    r.game().flow_mode = 2;
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kExitItem);
    r.game().flow_mode = 0;
    // Saved because the message counter may have moved earlier in the run; the check is for
    // exactly one more message.
    const int32_t seq = r.game().message_seq;
    r.tick();
    EXPECT_EQ(r.state(), dock_st::kDocked);
    EXPECT_EQ(r.game().message_seq, seq + 1);
    EXPECT_EQ(r.game().message_id, 6011);
    EXPECT_EQ(r.game().message_frames, 1180u);
    EXPECT_EQ(r.flows().back(), 5u);
}

TEST(Shuttle, TheFlashWordFlashesAtTheHeroOnce) {
    ShuttleDock r;
    r.tick();
    const auto flashes = [&r] {
        int n = 0;
        // The state is tested along with the class, so a freed row that still holds the class
        // number is not counted.
        for (const MobyRecord& m : r.ctx.table.records) n += m.class_id == 1898 && m.state != moby_state::kFree;
        return n;
    };
    // A value of 3 shows that the word need not be 1 to ask for a flash.
    r.game().console_globals[kShuttleFlashRequest] = 3;
    r.tick();
    EXPECT_EQ(r.game().console_globals[kShuttleFlashRequest], 0u);
    EXPECT_EQ(flashes(), 1);
    // The flash row is not updated in this room, so it is still counted; a second flash would make
    // two.
    r.tick();
    EXPECT_EQ(flashes(), 1) << "once";
}

// Route 0 ridden and docked again, twice, pinned.
struct ShuttleRun {
    ShuttleDock r;
    void tick(uint64_t k) {
        // Tick 0 is start-up. The hero is aboard for ticks 6 to 11 and the button is down in tick
        // 10 alone, so the ride takes up about ticks 11 to 1210 and the rest of the 1240 cover the
        // settling and the docked shuttle.
        r.aboard(k > 5 && k < 12);
        r.ctx.hero.input.pad.pressed = k == 10 ? 0x10u : 0u;
        r.game().message_box_owner = 10;
        r.tick();
    }
};

void shuttle_run_digest(Digest& d, const std::unique_ptr<ShuttleRun>& run) {
    ShuttleDock& r = run->r;
    const MobyRecord& m = r.shuttle();
    // The whole pvar block goes in, but of the request queues only the lengths. Adding, dropping
    // or reordering a field here changes the digests and so the pinned values below.
    d.add(m.state, m.position, m.rotation, m.scale, m.pvars, r.ctx.seed, r.game().scene_requests.size(),
          r.game().flow_requests.size(), int32_t{shuttle_at_stop_1(r.game())});
}

const test::GoldenDigests kShuttleRunGoldens[] = {
    {"ShuttleRoute0", 1240, 0xec15ba6c79635ca2,
     {0xd1a9061486dc2790, 0x81299e9258787b85, 0xdffbf5bc03428ef4, 0x93b0d500b0931221, 0x1cf102fb39f5ac04,
      0x841f7b324abe4055, 0x84d5c0ce88853148, 0x1b671aa7842db71f, 0x57087a19f46f7a99, 0x2ccb21aa23729bfc,
      0xed73f3ca14ece316, 0xb3d8cd978300ca5b, 0x631484a0927ffc7d, 0x3c5d7b346cfb9dcc, 0x901c66fcba2b9976,
      0x62755085a6d5cab0, 0xbbe545dc48badada, 0x2bbc04c51787547b, 0x7392f815d8bcccac, 0xef77e2448774fee1,
      0xa699ee558afca806, 0x8a656d1b76c9d393}},
};

TEST(Shuttle, ARideIsPinned) {
    const auto build = [] { return std::make_unique<ShuttleRun>(); };
    const auto tick = [](std::unique_ptr<ShuttleRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, shuttle_run_digest, 1240);
    // Two fresh runs are compared with each other before the pinned values, which separates a run
    // that does not repeat itself from one whose behaviour has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shuttle_run_digest, 1240)));
    EXPECT_TRUE(test::matches_golden(kShuttleRunGoldens, "ShuttleRoute0", digests));
    // The digests give no access to the rooms they came from, so a further ride is made to read
    // its end state directly.
    ShuttleRun ride;
    for (uint64_t k = 0; k < 1240; ++k) ride.tick(k);
    EXPECT_EQ(ride.r.state(), dock_st::kDocked);
    EXPECT_EQ(ride.r.i32(dock_pv::kStop), 1) << "rode route 0 to stop 1";
    EXPECT_EQ(ride.r.game().path_table[0][2].w.to_host(), -1.0f) << "its event point fired";
}

}  // namespace
}  // namespace qz::game
