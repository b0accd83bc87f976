#include "qz-game/src/tick/camera_stage.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

RawLevelCamera raw_camera(uint32_t kind, size_t length, std::initializer_list<std::pair<size_t, uint32_t>> words) {
    RawLevelCamera raw;
    raw.words[0] = kind;
    raw.pvar = std::vector<uint8_t>(length, 0);
    for (const auto& [at, v] : words)
        for (size_t i = 0; i < 4; ++i) (*raw.pvar)[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return raw;
}

LevelCamera watching(int32_t row, int32_t group) {
    return level_camera_of(raw_camera(18, 84, {{40, static_cast<uint32_t>(row)}, {68, static_cast<uint32_t>(group)}}));
}

// A level of six static mobys after the hero's (rows 0..6) and two free slots.
struct Stage {
    SyntheticLevel level = [] {
        SyntheticLevelBuilder b;
        for (int i = 0; i < 6; ++i) b.static_moby(static_cast<uint16_t>(20 + i), Ps2Vec{f(float(i + 1)), f(1), f(2), f(1)});
        return b.dynamic_slots(2).build();
    }();
    CallLog log;
    RecordingCameras cameras{log};
    RecordingStateServices state{log, level.play->game};
    CollisionWorld world;
    Play& play() { return *level.play; }
    FollowCamera& camera() { return level.play->tick.camera; }
    CameraStageResult run(bool services = true, uint64_t controlled = 0) {
        log.clear();
        return camera_stage(cameras, play(), services ? &state : nullptr, controlled, world);
    }
};

TEST(CameraStage, WatchMaps) {
    Stage s;
    MobyArray& t = s.play().tick.mobys;
    t.records[4].group = 3;
    t.records[5].pvars.assign(140, 0);
    t.records[5].pvars[136] = 1;  // path 1
    t.records[6].pvars.assign(139, 0);
    s.state.groups[3] = {1, 2, 9, 99};  // 9 is the table's size
    s.state.groups[9] = {5, 6, 40};
    auto level = std::make_shared<SharedLevelRecord>();
    level->paths = {{}, {Ps2Vec{f(7), f(8), f(9), f(1)}}};
    s.play().game.shared_level_record = level;
    s.camera().level_cameras = {
        watching(2, -1),                                                                          // a row
        watching(40, -1),                                                                         // past the table
        watching(1, 9),                                                                           // group 9
        watching(1, 128),                                                                         // adds nothing
        level_camera_of(raw_camera(20, 88, {{40, 3}, {80, 4}})),                                  // row 3, focus 4
        level_camera_of(raw_camera(21, 64, {{36, 6}, {40, 0xffffffff}, {44, 5}})),                // extra rows
    };
    s.camera().watched_tag = 1;
    s.camera().watched_row = 0;
    t.records[6].state = 0x83;  // no longer running
    s.run();
    const auto& p = s.camera().watch_positions;
    // Each watched row's state byte beside its position.
    EXPECT_EQ(s.camera().watch_states.size(), 5u);
    EXPECT_EQ(s.camera().watch_states.at(6), 0x83);
    EXPECT_EQ(s.camera().watch_states.at(2), t.records[2].state);
    EXPECT_TRUE(watched_moby_stopped(s.camera(), 6));
    EXPECT_FALSE(watched_moby_stopped(s.camera(), 2));
    EXPECT_FALSE(watched_moby_stopped(s.camera(), 40));
    EXPECT_EQ(p.size(), 5u);  // rows 2, 5, 6 (group 9), 0 (watched), 3 (camera row)
    EXPECT_FALSE(p.contains(40));
    EXPECT_FALSE(p.contains(1));
    EXPECT_EQ(p.at(2), (std::array<Ps2Float, 3>{f(2), f(1), f(2)}));
    EXPECT_EQ(s.camera().watch_groups, (std::map<uint8_t, std::vector<uint64_t>>{{9, {5, 6, 40}}}));
    EXPECT_EQ(s.camera().focus_groups, (std::map<uint64_t, std::vector<uint64_t>>{{4, {1, 2, 9, 99}}}));
    // Focus rows: the group's 1 and 2 (9 and 99 are past the table), then 6 and 5.
    const auto& focus = s.camera().focus_points;
    ASSERT_EQ(focus.size(), 4u);
    EXPECT_EQ(focus.at(5), (std::pair<uint8_t, std::optional<Ps2Vec>>{1, Ps2Vec{f(7), f(8), f(9), f(1)}}));
    EXPECT_EQ(focus.at(6).first, 0);  // a block of 139 bytes
    EXPECT_EQ(focus.at(1).first, 0);
    EXPECT_FALSE(focus.contains(9));
    EXPECT_FALSE(focus.contains(99));
    // The same rows ride paths: at their positions, on the path the block's
    // word at 136 names (-1 for a block too short to hold it).
    const auto& riders = s.camera().path_riders;
    ASSERT_EQ(riders.size(), 4u);
    EXPECT_EQ(riders.at(5), (PathRider{1, t.records[5].position, 1}));
    EXPECT_EQ(riders.at(6), (PathRider{1, t.records[6].position, -1}));
    EXPECT_EQ(riders.at(1), (PathRider{1, t.records[1].position, -1}));
    EXPECT_FALSE(riders.contains(9));
    // Rebuilt every tick.
    s.camera().level_cameras.clear();
    s.camera().watched_tag = 0;
    s.run();
    EXPECT_TRUE(s.camera().watch_positions.empty() && s.camera().focus_points.empty() && s.camera().watch_groups.empty());
    EXPECT_TRUE(s.camera().watch_states.empty());
    EXPECT_TRUE(s.camera().path_riders.empty());
}

// The edges of the focus points and the watch entries: path 0 is a path,
// the path count is not; a block of 139 bytes has no path even when path 0
// exists; group 0 is a group; focus row 0 is a row, one equal to the table's
// size names no moby.
TEST(CameraStage, FocusPointsAndWatchEdges) {
    Stage s;
    MobyArray& t = s.play().tick.mobys;
    ASSERT_EQ(t.size(), 9u);
    t.records[1].pvars.assign(140, 0);  // path 0
    t.records[2].pvars.assign(140, 0);
    t.records[2].pvars[136] = 2;  // the path count
    t.records[3].pvars.assign(139, 0);
    auto level = std::make_shared<SharedLevelRecord>();
    const Ps2Vec p0{f(1), f(2), f(3), f(1)}, p1{f(7), f(8), f(9), f(1)};
    level->paths = {{p0}, {p1}};
    s.play().game.shared_level_record = level;
    s.state.groups[0] = {5};
    t.records[0].group = 6;
    s.state.groups[6] = {3};
    s.camera().level_cameras = {
        watching(4, 0),
        level_camera_of(raw_camera(20, 88, {{40, 0xffffffff}, {80, 9}})),
        level_camera_of(raw_camera(20, 88, {{40, 3}, {80, 0}})),  // focus row 0 is a row
        level_camera_of(raw_camera(21, 64, {{36, 1}, {40, 2}, {44, 3}})),
    };
    s.run();
    using Focus = std::pair<uint8_t, std::optional<Ps2Vec>>;
    EXPECT_EQ(s.camera().focus_points,
              (std::map<uint64_t, Focus>{{1, Focus{1, p0}}, {2, Focus{0, std::nullopt}}, {3, Focus{0, std::nullopt}}}));
    EXPECT_EQ(s.camera().focus_groups, (std::map<uint64_t, std::vector<uint64_t>>{{0, {3}}}));
    EXPECT_EQ(s.camera().watch_groups, (std::map<uint8_t, std::vector<uint64_t>>{{0, {5}}}));
    EXPECT_TRUE(s.camera().watch_positions.contains(5));
    EXPECT_FALSE(s.camera().watch_positions.contains(4));
    // Without the level's shared record no row has a point, path 0 included;
    // and with it, short blocks still have none.
    s.play().game.shared_level_record = nullptr;
    s.run();
    EXPECT_EQ(s.camera().focus_points,
              (std::map<uint64_t, Focus>{{1, Focus{0, std::nullopt}}, {2, Focus{0, std::nullopt}}, {3, Focus{0, std::nullopt}}}));
    s.play().game.shared_level_record = level;
    t.records[1].pvars.assign(136, 0);
    t.records[2].pvars.clear();
    s.run();
    EXPECT_EQ(s.camera().focus_points,
              (std::map<uint64_t, Focus>{{1, Focus{0, std::nullopt}}, {2, Focus{0, std::nullopt}}, {3, Focus{0, std::nullopt}}}));
    // The path index is the whole little-endian word: 0x80000001 is negative
    // (no path, though its low byte names path 1), 0x00000100 is path 256.
    t.records[1].pvars = std::vector<uint8_t>(140, 0);
    t.records[1].pvars[136] = 1;
    t.records[1].pvars[139] = 0x80;
    t.records[2].pvars = std::vector<uint8_t>(140, 0);
    t.records[2].pvars[137] = 1;
    s.run();
    EXPECT_EQ(s.camera().focus_points,
              (std::map<uint64_t, Focus>{{1, Focus{0, std::nullopt}}, {2, Focus{0, std::nullopt}}, {3, Focus{0, std::nullopt}}}));
    t.records[2].pvars[136] = 1;
    t.records[2].pvars[137] = 0;
    s.run();
    EXPECT_EQ(s.camera().focus_points.at(2), (Focus{1, p1}));
}

// A race camera's extra row 0 names moby row 0 (the hero's): it is focused
// and rides like any other row; -1 names none.
TEST(CameraStage, ARaceCamerasExtraRowZeroIsARow) {
    Stage s;
    MobyArray& t = s.play().tick.mobys;
    s.camera().level_cameras = {level_camera_of(raw_camera(21, 64, {{36, 0}, {40, 0xffffffff}, {44, 0xffffffff}}))};
    s.run();
    using Focus = std::pair<uint8_t, std::optional<Ps2Vec>>;
    EXPECT_EQ(s.camera().focus_points, (std::map<uint64_t, Focus>{{0, Focus{0, std::nullopt}}}));
    EXPECT_EQ(s.camera().path_riders, (std::map<uint64_t, PathRider>{{0, PathRider{1, t.records[0].position, -1}}}));
}

// Only bit 0 of the fade flag asks for the fade level.
TEST(CameraStage, TheFadeFlagsBitZero) {
    for (const uint8_t flag : {1, 2, 3}) {
        Stage s;
        s.cameras.on_step = [flag](FollowCamera& c) {
            c.requests.fade_flag = flag;
            c.requests.fade = f(0.5f);
        };
        s.run();
        EXPECT_EQ(s.play().game.fade_level, (flag & 1) != 0 ? f(0.5f) : f(0.0f)) << int(flag);
    }
}

TEST(CameraStage, RideAndTargets) {
    struct Case {
        const char* name;
        uint32_t state;
        uint8_t flag;
        uint64_t row;
        bool services;
        std::optional<size_t> members;
    };
    const Case cases[] = {
        {"riding", 44, 1, 3, true, 2},
        {"riding without services", 44, 1, 3, false, 0},
        {"ride row past the table", 44, 1, 9, true, std::nullopt},
        {"another state", 43, 1, 3, true, std::nullopt},
        {"no ride flag", 44, 0, 3, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        s.play().tick.mobys.records[3].group = 7;
        s.state.groups[7] = {4, 30, 5};
        s.camera().ride = CameraRide{};
        HeroRecord& h = s.play().tick.hero;
        h.state = c.state;
        h.swing_anchor_kind = c.flag;
        h.swing_anchor_handle = c.row;
        s.run(c.services);
        ASSERT_EQ(s.camera().ride.has_value(), c.members.has_value());
        if (c.members) {
            EXPECT_EQ(s.camera().ride->members.size(), *c.members);
            EXPECT_EQ(s.camera().ride->group, 7);
            EXPECT_EQ(s.camera().ride->position, (std::array<Ps2Float, 3>{f(3), f(1), f(2)}));
        }
    }
    Stage s;
    MobyArray& t = s.play().tick.mobys;
    for (uint64_t row : {0u, 2u}) {
        t.records[row].flags = moby_flag::kTarget;
        t.records[row].pvars.assign(40, 0);
        t.records[row].pvars[0] = 4;
        t.records[row].pvars[4 + 13] = 1;
    }
    s.run();
    EXPECT_EQ(s.camera().target_rows, std::vector<uint64_t>{2});  // the hero's row 0 is left out
}

TEST(CameraStage, RequestsReachTheGameState) {
    Stage s;
    s.cameras.on_step = [](FollowCamera& c) {
        CameraRequestBlock& b = c.requests;
        b.fade_flag = 3;
        b.fade = f(0.5f);
        b.camera_word = 4;
        b.hud_flag = 1;
        b.hud = f(0.7f);
        b.scene_flag = 1;
        b.scene = 99;
        b.request.second_flag = 1;
        b.countdown_flag = 1;
        b.countdown = f(0.125f);
        c.view.eye[0] = f(42);
    };
    GameState& g = s.play().game;
    const CameraStageResult r = s.run();
    EXPECT_EQ(r.view.eye[0], f(42));
    EXPECT_EQ(s.camera().view.eye[0], f(42));
    EXPECT_EQ(g.camera_word, 4);
    EXPECT_EQ(g.hud_projection_factor, f(0.7f));
    ASSERT_FALSE(g.scene_requests.empty());
    EXPECT_EQ(g.scene_requests.back(), (SceneRequest{263, 0, 99, 0}));
    ASSERT_EQ(s.state.camera_requests.size(), 1u);
    EXPECT_EQ(s.state.camera_requests[0].second_flag, 1u);
    // The countdown of 0.125 lowers the fade level of 0.5 in the same tick.
    EXPECT_EQ(g.fade_level, f(0.375f));
    EXPECT_EQ(s.play().tick.fade_countdown, f(0.125f));
    // The block is reset.
    EXPECT_EQ(s.camera().requests, CameraRequestBlock{});
    // The follow camera saw the fade pair and a snapshot.
    EXPECT_EQ(s.camera().fade_pair, (std::array<Ps2Float, 2>{f(0), f(0.63f)}));
    EXPECT_TRUE(s.cameras.step_snapshot);

    // Nothing asked: nothing pushed.
    s.cameras.on_step = nullptr;
    g.fade_level = f(0.2f);
    s.play().tick.fade_countdown = f(0.25f);
    s.run();
    EXPECT_EQ(s.state.camera_requests.size(), 1u);
    // A countdown of 0.25 with a fade of 0.2 ends both in this tick.
    EXPECT_EQ(g.fade_level, f(0.0f));
    EXPECT_EQ(s.play().tick.fade_countdown, f(0.0f));
}

// The race camera's and the fly-by's requests are passed on when any of
// their tags is set, and the block is reset.
TEST(CameraStage, RaceRequestsArePassedOnWhenAnyTagIsSet) {
    struct Case {
        const char* name;
        uint64_t event_tag;
        uint32_t turn_tag, place_tag;
        bool sent;
    };
    for (const Case c : {Case{"none", 2, 0, 2, false}, Case{"event", 1, 0, 2, true}, Case{"event, A unnamed", 0, 0, 2, true},
                         Case{"turn", 2, 1, 2, true}, Case{"place", 2, 0, 0, true}}) {
        Stage s;
        s.cameras.on_step = [&](FollowCamera& cam) {
            cam.requests.race_event.tag = c.event_tag;
            cam.requests.race_event.moby_b = 6;
            cam.requests.turn.tag = c.turn_tag;
            cam.requests.path_place.tag = c.place_tag;
            cam.requests.path_place.segment = 9;
        };
        s.run();
        ASSERT_EQ(s.state.race_requests.size(), c.sent ? 1u : 0u) << c.name;
        EXPECT_TRUE(s.state.camera_requests.empty()) << c.name;
        if (c.sent) {
            EXPECT_EQ(s.state.race_requests[0].event.tag, c.event_tag) << c.name;
            EXPECT_EQ(s.state.race_requests[0].event.moby_b, 6u) << c.name;
            EXPECT_EQ(s.state.race_requests[0].turn.tag, c.turn_tag) << c.name;
            EXPECT_EQ(s.state.race_requests[0].place.tag, c.place_tag) << c.name;
            EXPECT_EQ(s.state.race_requests[0].place.segment, 9) << c.name;
        }
        EXPECT_EQ(s.camera().requests, CameraRequestBlock{}) << c.name;
    }
}

TEST(CameraStage, WithoutServices) {
    Stage s;
    s.camera().level_cameras = {watching(1, 5)};
    s.camera().spawn = {0, {f(1), f(2), f(3)}, 0};
    s.cameras.on_step = [](FollowCamera& c) {
        c.requests.countdown_flag = 1;
        c.requests.countdown = f(0.5f);
        c.requests.fade_flag = 1;
        c.hit_flag = 1;
    };
    const GameState before = s.play().game;
    s.run(false);
    EXPECT_FALSE(s.cameras.step_snapshot);
    EXPECT_TRUE(s.camera().watch_groups.at(5).empty());
    EXPECT_EQ(s.camera().spawn.tag, 2u);  // dropped
    EXPECT_EQ(s.camera().spawn_result, (std::pair<bool, uint64_t>{false, 0}));
    EXPECT_EQ(s.play().tick.fade_countdown, f(0.5f));
    EXPECT_EQ(s.play().game.fade_level, before.fade_level);
    EXPECT_TRUE(s.log.calls() == std::vector<std::string>{"camera.step()"});
}

TEST(CameraStage, SpawnAndRemove) {
    Stage s;
    s.play().tick.frame = 5;
    s.camera().spawn = {0, {f(1), f(2), f(3)}, 0};
    s.run();
    const uint64_t slot = 7;  // the first free slot
    EXPECT_EQ(s.camera().spawn_result, (std::pair<bool, uint64_t>{true, slot}));
    const MobyRecord& m = s.play().tick.mobys.records[slot];
    EXPECT_EQ(m.class_id, kCameraSpawnClass);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.flags & 0x41, 0x41);
    EXPECT_EQ(m.position.x, f(1));
    EXPECT_EQ(m.position.y, f(2));
    EXPECT_EQ(m.position.z, f(3));
    EXPECT_EQ(s.log.count("state.refresh"), 1u);

    s.camera().spawn = {3, {}, slot};  // bit 0: remove
    s.run();
    EXPECT_EQ(s.play().tick.mobys.records[slot].state, moby_state::kRemoved);
    EXPECT_EQ(s.log.count("state.despawn"), 1u);

    // No free slot: not taken, and no moby touched.
    Stage full;
    for (MobyRecord& r : full.play().tick.mobys.records) r.state = 1;
    const MobyArray before = full.play().tick.mobys;
    full.camera().spawn = {0, {f(1), f(2), f(3)}, 0};
    full.run();
    EXPECT_FALSE(full.camera().spawn_result.first);
    EXPECT_EQ(full.play().tick.mobys, before);
    EXPECT_EQ(full.log.count("state.refresh"), 0u);
}

TEST(CameraStage, HitAndHold) {
    Stage s;
    s.camera().hit_flag = 1;
    s.camera().hit_row = 4;
    s.camera().hit_vector = {f(1), f(0), f(0), f(0)};
    s.camera().hold = 1;
    s.camera().hold_mode = 3;
    s.run(true, 2);
    ASSERT_EQ(s.state.hits.size(), 1u);
    const auto& [target, hit] = s.state.hits[0];
    EXPECT_EQ(target, 4u);
    HitTemplate expected;
    expected.source_kind = 1;
    expected.source = 2;
    expected.direction = {f(1), f(0), f(0), f(0)};
    expected.hit_kind = 0x800000;
    expected.strength = f(20.0f);
    expected.direction_present = 1;
    expected.hit_value = 21;  // the class of moby 2
    expected.byte_a = 3;
    expected.byte_b = 3;
    EXPECT_EQ(hit, expected);
    EXPECT_EQ(s.play().tick.hero.camera_flag, 1);
    // The controlled row must exist for the hit.
    EXPECT_DEATH(s.run(true, 99), "index out of bounds");
    Stage t;
    t.camera().hold = 1;
    t.camera().hold_mode = 2;
    t.run();
    EXPECT_EQ(t.play().tick.hero.camera_flag, 0);
}

// The cameras' moby query object is the state's moby collision of the tick:
// a moby's entry is its position and class, a row past the table no moby;
// without services, or without a moby collision, there is none.
TEST(CameraStage, TheMobyQueryObjectIsTheStatesMobyCollision) {
    Stage s;
    s.state.classes = s.level.classes;
    std::optional<CameraMobyInfo> row3, past;
    bool present = false;
    s.cameras.on_step = [&](FollowCamera&) {
        const CameraMobyQuery* q = s.cameras.step_env->mobys;
        present = q != nullptr;
        if (!q) return;
        row3 = q->moby(3);
        past = q->moby(s.play().tick.mobys.size());
    };
    s.run();
    ASSERT_TRUE(present);
    EXPECT_EQ(row3->class_id, 22);
    EXPECT_EQ(row3->position.x, f(3.0f));
    EXPECT_EQ(row3->position.z, f(2.0f));
    EXPECT_EQ(past->flags, 2);
    s.run(false);
    EXPECT_FALSE(present) << "no services";
    s.state.classes = nullptr;
    s.run();
    EXPECT_FALSE(present) << "no moby collision";
}

TEST(CameraStage, CutWordIsRemembered) {
    Stage s;
    s.camera().cut_word = 4;
    s.cameras.on_step = [](FollowCamera& c) { c.cut_word = 5; };
    EXPECT_EQ(s.run().remembered_cut, 4u);
    EXPECT_EQ(s.camera().cut_word, 5u);
}

}  // namespace
}  // namespace qz::game::test
