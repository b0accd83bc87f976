#include "qz-game/src/moby_update/services/tick_state_services.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The hero's moby, three level mobys (classes 20..22) and two free slots.
struct StateRig {
    SyntheticLevel level =
        SyntheticLevelBuilder().static_moby(20).static_moby(21).static_moby(22).dynamic_slots(2).class_data(21).build();
    GameStateCell cell{level.play->game};
    GameStateTickServices services{cell, level.classes};
    GameState& game() { return level.play->game; }
    MobyArray& table() { return level.play->tick.mobys; }
};

TEST(TickStateServices, TakingLeavesNothing) {
    StateRig r;
    HeroSnapshot s;
    s.health = 7;
    r.game().hero_snapshot_cache = std::pair{uint64_t{3}, s};
    EXPECT_EQ(r.services.take_hero_snapshot()->health, 7u);
    EXPECT_FALSE(r.services.take_hero_snapshot().has_value());
    r.game().camera_overrides = {{5, 0}, {6, 2}};
    EXPECT_EQ(r.services.take_camera_overrides().size(), 2u);
    EXPECT_TRUE(r.services.take_camera_overrides().empty());
}

// The shakes that explosions and effects queue reach the camera through the
// overrides: after the overrides already listed, each as the pair {strength,
// frames} of the channel its kind byte names; the taking empties both lists.
TEST(TickStateServices, QueuedShakesFollowTheOverrides) {
    StateRig r;
    const Ps2Float strong = f(0.4f), weak = Ps2Float::from_bits(0x3d4cccd0u);
    r.game().camera_overrides = {{5, 0}};
    r.game().shake_requests = {{strong, 25, 0}, {weak, 20, 1}, {strong, 0xFFFFFFFFu, 0}};
    const std::vector<CameraOverride> want = {{5, 0},
                                              {strong.bits | uint64_t{25} << 32, 0},
                                              {weak.bits | uint64_t{20} << 32, 1},
                                              {strong.bits | uint64_t{0xFFFFFFFFu} << 32, 0}};
    EXPECT_EQ(r.services.take_camera_overrides(), want);
    EXPECT_TRUE(r.game().shake_requests.empty());
    EXPECT_TRUE(r.game().camera_overrides.empty());
    EXPECT_TRUE(r.services.take_camera_overrides().empty());
    // Shakes alone.
    r.game().shake_requests = {{weak, 7, 0}};
    EXPECT_EQ(r.services.take_camera_overrides(),
              (std::vector<CameraOverride>{{weak.bits | uint64_t{7} << 32, 0}}));
}

TEST(TickStateServices, CameraCommandsFromTheRequestQueues) {
    StateRig r;
    r.services.push_scene_request_263(42);
    r.game().scene_requests.push_back({0x0306, 0x0201, 9, 0x0807060504030201ull});
    SceneRequest points;
    points.code = scene_kind::kPoints;
    points.word = 0x5a5a;  // not carried: bytes 2 and 3 are the value byte and 0
    points.body = ScenePoints{2, 7, {f(1), f(2), f(3)}, {f(4), f(5), f(6)}, 300};
    SceneRequest records;
    records.code = scene_kind::kRecords;
    SceneRecordPair pair;
    for (uint8_t i = 0; i < 16; ++i) {
        pair.records[0][i] = i;
        pair.records[1][i] = static_cast<uint8_t>(0x80 + i);
    }
    records.body = pair;
    r.game().scene_requests.push_back(points);
    r.game().scene_requests.push_back(records);
    SceneRequest end;
    end.code = scene_kind::kLevel;
    end.word = 3;
    end.argument = 11;
    r.game().scene_requests.push_back(end);
    const auto commands = r.services.take_camera_commands();
    ASSERT_EQ(commands.size(), 5u);
    // 263: kind 7 with option 1, a hero state change to the argument at 4.
    EXPECT_EQ(commands[0].kind, 7);
    EXPECT_EQ(commands[0].option, 1);
    EXPECT_EQ(commands[0].u32_at(4), 42u);
    // The code's high byte, the word at 2, the argument at 4, the extra at 8.
    EXPECT_EQ(commands[1].kind, 6);
    EXPECT_EQ(commands[1].option, 3);
    EXPECT_EQ(commands[1].i16_at_2(), 0x0201);
    EXPECT_EQ(commands[1].u32_at(4), 9u);
    EXPECT_EQ(commands[1].u64_at(8), 0x0807060504030201ull);
    // Kind 0: sub-kind and value bytes, position, angles and ticks.
    EXPECT_EQ(commands[2].kind, 0);
    EXPECT_EQ(commands[2].option, 2);
    EXPECT_EQ(commands[2].option2, 7);
    EXPECT_EQ(commands[2].option3, 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[2].f32_at(4 + 4 * i), f(float(1 + i))) << i;
        EXPECT_EQ(commands[2].f32_at(16 + 4 * i), f(float(4 + i))) << i;
    }
    EXPECT_EQ(commands[2].u32_at(28), 300u);
    // Kind 1: the two records at 4 and 20.
    EXPECT_EQ(commands[3].kind, 1);
    EXPECT_EQ(commands[3].u32_at(4), 0x03020100u);
    EXPECT_EQ(commands[3].u32_at(20), 0x83828180u);
    EXPECT_EQ(commands[3].u32_at(32), 0x8f8e8d8cu);
    // Kind 5: the end kind as the option, the level at 4.
    EXPECT_EQ(commands[4].kind, 5);
    EXPECT_EQ(commands[4].option, 3);
    EXPECT_EQ(commands[4].u32_at(4), 11u);
    EXPECT_TRUE(r.game().scene_requests.empty());
    EXPECT_TRUE(r.services.take_camera_commands().empty());
    // The history keeps the last 64 drained requests.
    for (uint32_t i = 0; i < 70; ++i) r.services.push_scene_request_263(i);
    r.services.take_camera_commands();
    ASSERT_EQ(r.game().request_history.size(), 64u);
    EXPECT_EQ(r.game().request_history.back().argument, 69u);
    EXPECT_EQ(r.game().request_history.front().argument, 6u);
}

// The pending scene commands reach the camera commands through the same
// take: two for each command, after the requests already queued, up to a
// kind-2 command; the commands taken go to the scene history.
TEST(TickStateServices, CameraCommandsIncludeThePendingSceneCommands) {
    StateRig r;
    r.game().current_level = 9;
    r.services.push_scene_request_263(42);
    SceneCommand odd;
    odd.kind = 3;
    odd.point = {f(1), f(2), f(3)};
    SceneCommand stop;
    stop.kind = 2;
    SceneCommand even;
    even.kind = 4;
    even.value = 5;
    r.game().scene_queue = {odd, stop, even};
    const auto commands = r.services.take_camera_commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, 7);
    EXPECT_EQ(commands[0].u32_at(4), 42u);
    EXPECT_EQ(commands[1].kind, 5);
    EXPECT_EQ(commands[1].u32_at(4), 9u);
    EXPECT_EQ(commands[2].kind, 7);
    EXPECT_EQ(commands[2].i16_at_2(), 1);
    // The point's y and z in the 64-bit field.
    EXPECT_EQ(commands[2].u64_at(8), uint64_t{f(2).bits} | uint64_t{f(3).bits} << 32);
    EXPECT_TRUE(r.game().scene_queue.empty());
    EXPECT_EQ(r.game().scene_history, (std::deque<SceneCommand>{odd}));
    EXPECT_EQ(r.game().request_history.size(), 3u);
    EXPECT_TRUE(r.services.take_camera_commands().empty());
}

TEST(TickStateServices, GroupsAndPaths) {
    StateRig r;
    r.game().groups.groups = {std::vector<uint16_t>{3, 0x8001, 99}, std::nullopt};
    EXPECT_EQ(r.services.group_members(0), (std::vector<uint64_t>{3, 0x8001, 99}));  // unmasked
    EXPECT_TRUE(r.services.group_members(1).empty());
    EXPECT_TRUE(r.services.group_members(2).empty());
    EXPECT_TRUE(r.services.group_members(0x80).empty());
    r.game().path_table = {{Ps2Vec{f(1), f(2), f(3), f(4)}}, {}};
    EXPECT_EQ(r.services.path_copy(0)->size(), 1u);
    ASSERT_TRUE(r.services.path_copy(1).has_value());  // a path without points is present
    EXPECT_TRUE(r.services.path_copy(1)->empty());
    EXPECT_FALSE(r.services.path_copy(2).has_value());
}

TEST(TickStateServices, DamageOfTheSlot) {
    StateRig r;
    DamageTable& ring = r.game().damage_table;
    ring.records[5].target = 2;
    ring.records[5].strength = f(3);
    ring.records[6].target = 1;
    struct Case {
        uint8_t damage_slot;
        bool present;
    };
    for (const Case c : {Case{5, true}, Case{6, false}, Case{255, false}, Case{64, false}}) {
        r.table().records[2].damage_slot = c.damage_slot;
        const auto d = r.services.damage_of(r.table(), 2);
        EXPECT_EQ(d.has_value(), c.present) << int(c.damage_slot);
        if (d) {
            EXPECT_EQ(d->strength, f(3));
        }
    }
    EXPECT_DEATH(r.services.damage_of(r.table(), 6), "index out of bounds: the len is 6 but the index is 6");
    // A hit lands in the ring and names its record.
    HitTemplate hit;
    hit.strength = f(9);
    r.services.submit_damage(r.table(), 3, hit);
    const uint8_t c = r.table().records[3].damage_slot;
    ASSERT_NE(c, 255);
    EXPECT_EQ(ring.records[c].target, 3u);
    EXPECT_EQ(r.services.damage_of(r.table(), 3)->strength, f(9));
}

TEST(TickStateServices, SpawnRemoveAndRefresh) {
    StateRig r;
    const SlotSpawn s = r.services.spawn_moby(r.table(), 21, 8);
    ASSERT_TRUE(s.taken);
    EXPECT_EQ(s.slot, 4u);
    EXPECT_EQ(r.table().records[4].class_id, 21);
    ASSERT_GE(r.game().class_anim_slots.size(), 5u);
    EXPECT_FALSE(r.game().class_anim_slots[4].has_value());
    r.services.refresh_moby(r.table(), 4);
    r.services.despawn_moby(r.table(), 4, 8);
    EXPECT_EQ(r.table().records[4].state, moby_state::kRemoved);
    EXPECT_EQ(r.table().records[4].free_since, 10u);
    EXPECT_DEATH(r.services.despawn_moby(r.table(), 6, 8), "index out of bounds");
    EXPECT_DEATH(r.services.refresh_moby(r.table(), 6), "index out of bounds");
    // No free slot from this frame on: slot 4 is free again only from frame 10.
    r.services.spawn_moby(r.table(), 20, 9);
    EXPECT_FALSE(r.services.spawn_moby(r.table(), 20, 9).taken);
}

TEST(TickStateServices, ValuesOfTheGameState) {
    StateRig r;
    r.game().flow_mode = 6;
    EXPECT_EQ(r.services.flow_mode(), 6u);
    r.services.set_fade_level(f(0.5f));
    EXPECT_EQ(r.services.fade_level(), f(0.5f));
    r.services.set_hud_projection_factor(f(0.2f));
    EXPECT_EQ(r.services.hud_projection_factor(), f(0.2f));
    r.services.set_camera_word(3);
    EXPECT_EQ(r.game().camera_word, 3);
    r.services.queue_moby_commands({MobyCommand{1}, MobyCommand{2}});
    EXPECT_EQ(r.game().moby_commands.size(), 2u);
    CameraRequest request;
    request.first_flag = 1;
    r.services.push_camera_request(request);
    EXPECT_EQ(r.game().camera_requests, std::vector<CameraRequest>{request});
    EXPECT_EQ(r.services.shared_level_record(), r.game().shared_level_record);
    EXPECT_EQ(r.services.held_moby_record(r.table(), 2)->slot, 2u);
    EXPECT_FALSE(r.services.held_moby_record(r.table(), 6).has_value());
    EXPECT_EQ(r.services.anim_snapshot(r.table())->summaries.size(), r.table().size());
}

// The race camera's event and the fly-by's path place go to the next moby
// run as one frame request: the event as its talk part, the place as its
// actor part; a turn alone or two absent tags add none.
TEST(TickStateServices, RaceRequestsBecomeOneFrameRequest) {
    RaceEventRequest event;
    event.tag = 0;  // moby A not named, still an event
    event.moby_a = 1;
    event.flag_b = 1;
    event.moby_b = 2;
    event.flag_c = 0;
    event.moby_c = 3;
    event.event = 2;
    event.rider = 1;
    PathPlaceRequest place;
    place.tag = 1;
    place.segment = -1;
    place.point = {f(1), f(2), f(3), f(0)};
    place.yaw = f(-1.5f);
    place.moby = 0x1'0000'0007u;
    RaceTurnRequest turn{1, f(0.25f), f(-2.0f)};
    struct Case {
        const char* name;
        bool event, place;
    };
    for (const Case c : {Case{"both", true, true}, Case{"event", true, false}, Case{"place", false, true},
                         Case{"turn only", false, false}}) {
        StateRig r;
        r.services.push_race_requests(c.event ? event : RaceEventRequest{}, turn,
                                      c.place ? place : PathPlaceRequest{});
        const std::vector<FrameRequest>& q = r.game().frame_requests;
        if (!c.event && !c.place) {
            EXPECT_TRUE(q.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(q.size(), 1u) << c.name;
        const FrameRequest& m = q[0];
        EXPECT_EQ(m.pose_flag, 0) << c.name;
        EXPECT_EQ(m.snapshot_flag, 0u) << c.name;
        if (c.event) {
            EXPECT_EQ(m.talk_tag, 0u) << c.name;
            EXPECT_EQ(m.talk_slots, (std::array<TalkSlot, 3>{TalkSlot{0, 1}, TalkSlot{1, 2}, TalkSlot{0, 3}}));
            EXPECT_EQ(m.speaker_count, 2);
            EXPECT_EQ(m.talk_mode, 1);
        } else {
            EXPECT_EQ(m.talk_tag, 2u) << c.name;
        }
        if (c.place) {
            EXPECT_EQ(m.actor_tag, 1u) << c.name;
            const std::array<uint8_t, 32> bytes = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0,          // segment, 0
                                                   0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40,  // x, y
                                                   0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0xc0, 0xbf,  // z, yaw
                                                   40,   0,    0,    0,    0,    0,    0,    0};
            EXPECT_EQ(m.actor_bytes, bytes) << c.name;
            EXPECT_EQ(m.actor_word, 7u) << c.name;
        } else {
            EXPECT_EQ(m.actor_tag, 2u) << c.name;
        }
    }
}

TEST(TickStateServices, ActiveMobysAreTheUpdateOrder) {
    StateRig r;
    for (MobyRecord& m : r.table().records)
        if (m.state != moby_state::kFree) m.activation_distance = 255;
    const Ps2Vec at{f(1), f(2), f(3), f(0)};
    EXPECT_EQ(r.services.active_mobys_near(r.table(), at), moby_update_order(r.table(), at, r.game().groups).order);
}

TEST(TickStateServices, WaterQueryReadsTheCell) {
    StateRig r;
    const auto water = r.services.water_query();
    const std::array<Ps2Float, 3> p = {f(0), f(0), f(0)};
    EXPECT_FALSE(water->in_water_fog_zone(p));
    r.game().water_state.fog_window = {0, 0, 0, 1, 1};  // read at each question
    EXPECT_TRUE(water->in_water_fog_zone(p));
    // The view height: none without water bodies, else the bodies' height at the point.
    const Ps2Vec over{f(137), f(137), f(7), f(0)};
    EXPECT_EQ(water->water_view_height(over), (std::pair<bool, Ps2Float>{false, Ps2Float{}}));
    r.game().water_state.water_bodies = test::creature_arena_water();
    const WaterHeight h = water_height_at(*r.game().water_state.water_bodies, over.x, over.y, over.z);
    ASSERT_TRUE(h.found);
    EXPECT_EQ(water->water_view_height(over), (std::pair<bool, Ps2Float>{true, h.height}));
}

// The moby part of the hero's queries: the views straight from the table
// (a slot past it has grid state 2), the poses through the class provider
// and the cell's blend snapshot (none without class data or past the
// table), the game state's class map and pose cache, and the grid as it was
// when asked for: a later write to the game state's grid is made on a copy.
TEST(TickStateServices, TheMobyCollisionOfTheHerosQueries) {
    StateRig r;
    r.table().records[2].anim.current_sequence = 0;
    r.table().records[2].position = {f(3), f(4), f(5), {}};
    r.table().records[2].kept_in_grid = 1;
    const auto held = r.services.moby_collision(r.table());
    ASSERT_NE(held, nullptr);
    const MobyCollisionContext* ctx = held->get();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->class_map, r.game().class_collisions.get());
    EXPECT_EQ(&ctx->pose_cache, r.game().pose_cache.get());
    for (uint64_t slot : {uint64_t{1}, uint64_t{2}, r.table().size()})
        EXPECT_EQ(ctx->source.moby_collision_view(slot), moby_collision_view(r.table(), slot)) << slot;
    EXPECT_EQ(ctx->source.moby_collision_view(r.table().size()).in_grid, kViewBeyondArray);

    const formats::MobyBindPose* data = r.level.classes->class_data(21);
    ASSERT_NE(data, nullptr);
    const MobyRecord& m = r.table().records[2];
    EXPECT_EQ(ctx->source.moby_pose_points(2, 3), pose_joint_positions(data, m.anim, nullptr, 3));
    EXPECT_EQ(ctx->source.moby_pose_points(1, 2), std::vector<Ps2Vec>(2));  // class 20 has no data
    EXPECT_EQ(ctx->source.moby_pose_points(r.table().size(), 4), std::vector<Ps2Vec>(4));
    // A blend snapshot of the slot in the cell is the one posed.
    formats::MobyFrame snapshot = data->sequences.at(0)->frames.at(0);
    snapshot.quaternions.at(0) = {0, 0, 0x5a82, 0x5a82};
    r.game().class_anim_slots.assign(4, std::nullopt);
    r.game().class_anim_slots[2] = snapshot;
    EXPECT_EQ(ctx->source.moby_pose_points(2, 3), pose_joint_positions(data, m.anim, &snapshot, 3));

    // The grid it walks is the one of the moment it was asked for.
    const SpatialGrid* before = r.game().spatial_grid.get();
    EXPECT_EQ(ctx->grid.data(), before->cells.data());
    EXPECT_EQ(ctx->grid.size(), size_t{kGridCells});
    r.services.refresh_moby(r.table(), 2);
    EXPECT_NE(r.game().spatial_grid.get(), before);
    EXPECT_EQ(ctx->grid.data(), before->cells.data());
    const auto later = r.services.moby_collision(r.table());
    EXPECT_EQ(later->get()->grid.data(), r.game().spatial_grid->cells.data());
}

// Without a pose cache in the game state there is no moby part.
TEST(TickStateServices, NoMobyCollisionWithoutAPoseCache) {
    StateRig r;
    r.game().pose_cache = nullptr;
    const auto held = r.services.moby_collision(r.table());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->get(), nullptr);
}

TEST(TickStateServices, ConflictingBorrowsStop) {
    StateRig r;
    {
        const auto reading = r.cell.borrow();
        EXPECT_EQ(r.services.flow_mode(), 0u);  // readers share
        EXPECT_DEATH(r.services.set_fade_level(f(1)), "already borrowed: BorrowMutError");
    }
    const auto writing = r.cell.borrow_mut();
    EXPECT_DEATH(r.services.flow_mode(), "already mutably borrowed: BorrowError");
    EXPECT_DEATH(r.services.take_camera_commands(), "already borrowed: BorrowMutError");
}

}  // namespace
}  // namespace qz::game::test
