// The level-17 shuttle: its start at station B, the messages and what
// Triangle does with each, a whole flight tick by tick with the camera's
// requests and the arrival, the move to the nearer station once it has
// flown, short and empty paths, and a round trip pinned.
#include "qz-game/src/moby_update/classes/units/fleet/shuttle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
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

namespace fsh_pv = fleet_shuttle_pvar;
namespace fsh_st = fleet_shuttle_state;

// Drives fleet_shuttle_update one tick at a time on a small hand-built level and compares the
// shuttle's block, its record and the game state's queues with fixed values. FshDock builds the
// level and turns hero actions into ticks: press() makes the take-off tick, and fly() runs on
// until the flying state ends. A fresh shuttle needs one tick to dock before a press can do
// anything, so the tests open with a bare tick(). The state then goes from docked to flying to
// arrived and back to docked. FshRun plays a scripted trip over the same dock for the pinned
// digests.
constexpr uint64_t kFshRow = 1;

Ps2Vec fshv(float x, float y, float z, float w = 0.0f) {
    return {test::f32(x), test::f32(y), test::f32(z), test::f32(w)};
}

// The shuttle in row 1 (template scale 1.0). Station A is matrix 0 at
// (100, 100, 9), station B matrix 1 at (200, 100, 9) facing up the y axis
// (1.5); the hero is held at matrix 2 (150, 150, 20, heading 0.25). Path
// set 0 (A to B) is paths 0 (camera), 1 (looked at) and 2 (flown), set 1
// (B to A) paths 3, 4 and 5; five points each.
struct FshDock : test::BotRoom {
    FshDock() : BotRoom(8, 40) {
        MobyRecord& m = moby(kFshRow);
        m.class_id = kFleetShuttleClass;
        m.state = fsh_st::kStart;
        m.spawn_id = 7;
        m.position = fshv(150, 50, 9);
        m.pvars.assign(fsh_pv::kBlock, 0);
        level.level.classes->templates[kFleetShuttleClass].scale = test::f32(1.0f);
        // The three path tables hold one 32-bit index per path set, so set s sits 4 * s bytes into
        // its table. Set 1 gets camera path 3, look path 4 and flight path 5.
        for (uint64_t s = 0; s < 2; ++s) {
            set_i32(fsh_pv::kCameraPaths + 4 * s, int32_t(3 * s));
            set_i32(fsh_pv::kLookPaths + 4 * s, int32_t(3 * s + 1));
            set_i32(fsh_pv::kFlightPaths + 4 * s, int32_t(3 * s + 2));
        }
        set_i32(fsh_pv::kStationA, 0);
        set_i32(fsh_pv::kStationB, 1);
        set_i32(fsh_pv::kHoldMatrix, 2);

        formats::LevelShapes shapes;
        shapes.cuboids.push_back(test::cuboid_at(100, 100, 9));
        shapes.cuboids.push_back(test::cuboid_at(200, 100, 9));
        shapes.cuboids.push_back(test::cuboid_at(150, 150, 20));
        // The float at byte 120 of a cuboid record is what comes back as a heading: 1.5 in the
        // docked shuttle's rotation.z and 0.25 in the held hero's pose.
        test::put_shape_float(shapes.cuboids[1], 120, 1.5f);
        test::put_shape_float(shapes.cuboids[2], 120, 0.25f);
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);

        game().path_table.resize(6);
        // The flown paths bend, so heading changes from segment to segment: path 5 has y = 100,
        // 98, 92, 82, 68 while x falls by 25 a point. It ends at (100, 68, 13) and not on station
        // A at (100, 100, 9), so reaching the last point and being placed at the station are two
        // different things.
        for (int k = 0; k < 5; ++k) {
            const float x = float(k);
            game().path_table[0].push_back(fshv(100 + 25 * x, 60, 30 + x));
            game().path_table[1].push_back(fshv(100 + 25 * x, 100, 10 + x));
            game().path_table[2].push_back(fshv(100 + 25 * x, 100 + 3 * x * x, 9 + 2 * x));
            game().path_table[3].push_back(fshv(200 - 25 * x, 60, 30 + 2 * x));
            game().path_table[4].push_back(fshv(200 - 25 * x, 100, 10 + x));
            game().path_table[5].push_back(fshv(200 - 25 * x, 100 - 2 * x * x, 9 + x));
        }
        hero_at(50, 50, 8);
    }
    // Negative values go in as two's complement: -3 is stored as 0xFFFFFFFD.
    void set_i32(uint64_t at, int32_t v) { set_u32(kFshRow, at, uint32_t(v)); }
    uint32_t word(uint64_t at) { return u32(kFshRow, at); }
    void hero_at(float x, float y, float z) { ctx.hero.position = fshv(x, y, z, 1); }
    // The ground-hit row names the shuttle even when the hero is off it, so the kind alone tells
    // the two cases apart.
    void aboard(bool on) {
        ctx.hero.ground_hit_kind = on ? 1 : 0;
        ctx.hero.ground_hit_moby = kFshRow;
    }
    // The frame number rises before the update, so two ticks never share a frame.
    void tick() {
        ctx.frame += 1;
        fleet_shuttle_update(ctx, kFshRow);
    }
    // Standing on it with Triangle held and its message owning the box.
    void press() {
        aboard(true);
        ctx.hero.input.pad.pressed = 0x10u;
        // Triangle counts only while the box owner is 10. It is written here directly, so a press
        // works even when no earlier tick showed the message.
        game().message_box_owner = 10;
        tick();
        // The hero is taken off and the button let go after the one tick, so later ticks in a test
        // can't set off a second flight.
        aboard(false);
        ctx.hero.input.pad.pressed = 0;
    }
    MobyRecord& shuttle() { return moby(kFshRow); }
    uint8_t state() { return shuttle().state; }
    // The kind-1 camera requests: (position mode, angle mode) each.
    std::vector<std::pair<uint32_t, uint32_t>> camera_moves() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const SceneRequest& r : game().scene_requests) {
            // The code has to be tested before std::get, which throws when the body holds another
            // alternative.
            if (r.code != scene_kind::kRecords) continue;
            const auto& pair = std::get<SceneRecordPair>(r.body).records;
            uint32_t a = 0, b = 0;
            // The first four bytes of a record are its mode word. memcpy reads them without
            // assuming that the byte array is aligned for a uint32_t.
            std::memcpy(&a, pair[0].data(), 4);
            std::memcpy(&b, pair[1].data(), 4);
            out.emplace_back(a, b);
        }
        return out;
    }
    // The kind-1 camera requests' records, byte by byte.
    std::vector<uint8_t> camera_bytes() {
        std::vector<uint8_t> out;
        for (const SceneRequest& r : game().scene_requests) {
            if (r.code != scene_kind::kRecords) continue;
            for (const auto& rec : std::get<SceneRecordPair>(r.body).records) out.insert(out.end(), rec.begin(), rec.end());
        }
        return out;
    }
    // Flies to the end; the number of ticks spent in the flying state.
    int fly() {
        int ticks = 0;
        // A flight takes 901 ticks, so the limit of 2000 is reached only by one that never ends.
        // The loop then returns with the state still flying, and the caller's state check fails
        // instead of the test hanging.
        while (state() == fsh_st::kFlying && ticks < 2000) {
            tick();
            ++ticks;
        }
        return ticks;
    }
};

TEST(FleetShuttle, StartsDockedAtStationB) {
    FshDock r;
    r.tick();
    EXPECT_EQ(r.state(), fsh_st::kDocked);
    EXPECT_EQ(r.word(fsh_pv::kShown), 1u);
    EXPECT_EQ(r.word(fsh_pv::kStation), 1u);
    EXPECT_EQ(r.word(fsh_pv::kPathSet), 1u);
    EXPECT_EQ(r.shuttle().position.x.to_host(), 200.0f);
    EXPECT_EQ(r.shuttle().rotation.z.to_host(), 1.5f);
    // The docked scale is 2.2 although the template's is 1.0, so this value comes from docking and
    // not from the class.
    EXPECT_EQ(r.shuttle().scale.to_host(), 2.2f);
    EXPECT_EQ(r.shuttle().spawn_mark, 128);
    EXPECT_EQ(r.shuttle().activation_distance, 255);
    // The shuttle spawns at (150, 50, 9) and docks at (200, 100, 9), a move of 50 along x and 50
    // along y.
    EXPECT_FLOAT_EQ(r.f(kFshRow, fsh_pv::kMotion + 16), 50.0f) << "the jump to B is the tick's move";
}

// The station shown picks the message; Triangle on 2, 3 or 4 only raises
// the request, leaving stations, path set and scales.
TEST(FleetShuttle, MessagesAndWhatTriangleDoes) {
    struct Case {
        uint32_t station, shown;
        int32_t text;
        uint32_t station_after, set_after;
        float s0, s1;
    };
    // Shown 0 heads for station 1 on path set 0, shrinking from 2.2 to 0.6. Shown 1 heads for
    // station 0 on set 1, growing from 0.6 to 2.2. In the other three rows the expected values
    // equal the planted ones: station 5, set 9 and scales of 7.0.
    const Case cases[] = {
        {0, 0, 17004, 1, 0, 2.2f, 0.6f}, {1, 1, 17003, 0, 1, 0.6f, 2.2f}, {5, 2, 6022, 5, 9, 7.0f, 7.0f},
        {5, 3, 6020, 5, 9, 7.0f, 7.0f},  {5, 4, 17003, 5, 9, 7.0f, 7.0f},
    };
    for (const Case& c : cases) {
        FshDock r;
        r.tick();
        r.set_u32(kFshRow, fsh_pv::kStation, c.station);
        r.set_u32(kFshRow, fsh_pv::kShown, c.shown);
        // 9 is no real path set and 7.0 no scale that a take-off sets, so finding them afterwards
        // proves that nothing was written over them. With plausible values a rewrite could go
        // unnoticed.
        r.set_u32(kFshRow, fsh_pv::kPathSet, 9);
        pvar_write_f32(r.ctx.table, kFshRow, fsh_pv::kScaleStart, test::f32(7.0f));
        pvar_write_f32(r.ctx.table, kFshRow, fsh_pv::kScaleEnd, test::f32(7.0f));
        // This first tick aboard has no Triangle, which separates showing the message from setting
        // off. The press that follows adds the button.
        r.aboard(true);
        r.tick();
        EXPECT_EQ(r.game().message_box_text_id, c.text) << c.shown;
        EXPECT_EQ(r.state(), fsh_st::kDocked) << "no Triangle, no flight";
        r.press();
        EXPECT_EQ(r.state(), fsh_st::kFlying) << c.shown;
        // The request word is raised and cleared within one update, so between ticks it reads 0.
        // The new state is the lasting sign of it.
        EXPECT_EQ(r.word(fsh_pv::kRequest), 0u) << "consumed in the tick";
        EXPECT_EQ(r.word(fsh_pv::kStation), c.station_after) << c.shown;
        EXPECT_EQ(r.word(fsh_pv::kPathSet), c.set_after) << c.shown;
        EXPECT_EQ(r.f(kFshRow, fsh_pv::kScaleStart), c.s0) << c.shown;
        EXPECT_EQ(r.f(kFshRow, fsh_pv::kScaleEnd), c.s1) << c.shown;
    }
    // Other shown values show no message, yet Triangle still sets off (the
    // box owner being 10 from elsewhere); an airborne hero or a box owned by
    // someone else does not.
    FshDock r;
    r.tick();
    r.set_u32(kFshRow, fsh_pv::kStation, 5);
    r.set_u32(kFshRow, fsh_pv::kShown, 5);
    r.aboard(true);
    r.tick();
    EXPECT_EQ(r.game().message_box_owner, 0u) << "the box is not claimed";
    r.press();
    EXPECT_EQ(r.state(), fsh_st::kFlying);
    EXPECT_EQ(r.game().message_box_text_id, 0);
    FshDock air;
    air.tick();
    // press() still puts the hero on the shuttle with the button down and the box owned, so the
    // one airborne frame is the sole thing that holds back both the flight and the message.
    air.ctx.hero.airborne_frames = 1;
    air.press();
    EXPECT_EQ(air.state(), fsh_st::kDocked);
    EXPECT_EQ(air.game().message_box_text_id, 0);
    FshDock other;
    other.tick();
    // The steps of press() are written out here because press() would set the owner to 10 and hide
    // the case.
    other.game().message_box_owner = 3;
    other.aboard(true);
    other.ctx.hero.input.pad.pressed = 0x10u;
    other.tick();
    EXPECT_EQ(other.state(), fsh_st::kDocked);
}

TEST(FleetShuttle, TakeOffQueuesTheCameraAndParksTheHero) {
    FshDock r;
    r.tick();
    r.game().message_showing = 1;
    // The docking tick may have queued requests of its own. Clearing them lets the indices 0 to 2
    // below stand for the take-off's requests in the order they were queued.
    r.game().scene_requests.clear();
    const uint32_t released = r.game().message_box_released;
    r.press();
    ASSERT_EQ(r.state(), fsh_st::kFlying);
    EXPECT_EQ(r.game().message_box_owner, 0u);
    EXPECT_EQ(r.game().message_box_released, released + 1);
    ASSERT_EQ(r.game().flow_requests.size(), 1u);
    EXPECT_EQ(r.game().flow_requests[0].kind, 3u);
    ASSERT_EQ(r.game().scene_requests.size(), 3u);
    const SceneRequest& cut = r.game().scene_requests[0];
    ASSERT_EQ(cut.code, scene_kind::kPoints);
    const ScenePoints& p = std::get<ScenePoints>(cut.body);
    EXPECT_EQ(p.sub_kind, 2);
    EXPECT_EQ(p.word, 300u);
    // Set 1: from (200, 60, 30) toward (200, 100, 10).
    EXPECT_EQ(p.point[0].to_host(), 200.0f);
    // The view goes from (200, 60, 30) to (200, 100, 10), a difference of (0, 40, -20). The
    // heading is atan2(40, 0), a quarter turn, and the pitch is -atan2(-20, 40), about 0.464.
    EXPECT_FLOAT_EQ(p.second[2].to_host(), std::atan2(40.0f, 0.0f));
    EXPECT_FLOAT_EQ(p.second[1].to_host(), -std::atan2(-20.0f, 40.0f));
    // Comparing the bits also rules out -0.0, which would compare equal to 0 as a float.
    EXPECT_EQ(p.second[0].bits, 0u);
    // The viewer stands at the camera path's first point already in the take-off tick and doesn't
    // wait for the first flying tick.
    EXPECT_EQ(r.ctx.view_position.y.to_host(), 60.0f);
    ASSERT_EQ(r.game().scene_requests[1].code, scene_kind::kVectorPair);
    uint32_t pair[6] = {};
    // The body is raw bytes, so its six words are copied out and compared bit for bit with the
    // floats they must hold.
    std::memcpy(pair, std::get<ScenePayload>(r.game().scene_requests[1].body).bytes.data(), sizeof(pair));
    const float pair_values[6] = {1.0f, 0.001f, 1.0f, 1.0f, 0.001f, 1.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pair[i], host_words::f(pair_values[i]).bits) << i;
    EXPECT_EQ(r.camera_moves(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
    const HeroSnapshot& s = r.game().hero_snapshot_cache->second;
    EXPECT_EQ(s.pose_position[2].to_host(), 20.0f) << "held at matrix 2";
    EXPECT_EQ(s.pose_heading[0].to_host(), 0.25f);
    ASSERT_FALSE(r.game().moby_events.empty());
    EXPECT_EQ(r.game().moby_events.back().sound, 2);
}

// 900 single-precision steps of 1/900 fall short of 1.0; the snap comes on
// the 901st flying tick, which also arrives.
TEST(FleetShuttle, AFlightTakes901TicksAndSetsTheHeroDownBehind) {
    FshDock r;
    r.tick();
    // A planted turn of 1.0 shows that take-off resets the value. Left over from an earlier trip,
    // it would otherwise carry into this flight.
    pvar_write_f32(r.ctx.table, kFshRow, fsh_pv::kTurn, test::f32(1.0f));
    r.press();
    EXPECT_EQ(r.f(kFshRow, fsh_pv::kTurn), 0.0f);
    r.game().scene_requests.clear();
    r.tick();
    // The path has four segments of 25 along x, 100 in total. A progress of 1/900 lies 4/900 into
    // the first segment, which is 25 * 4/900 = 0.111 from the start.
    EXPECT_FLOAT_EQ(r.shuttle().position.x.to_host(), 200.0f - 100.0f / 900.0f);
    EXPECT_EQ(r.camera_moves(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}})) << "no look in the first segment";
    // The first segment runs from (200, 100, 9) to (175, 98, 10), a step of (-25, -2, 1). Heading
    // comes from the x and y parts. Pitch sets the climb of 1 against the flat length of about
    // 25.08, with its sign turned.
    EXPECT_FLOAT_EQ(r.shuttle().rotation.z.to_host(), std::atan2(-2.0f, -25.0f));
    EXPECT_FLOAT_EQ(r.shuttle().rotation.y.to_host(), -std::atan2(1.0f, std::hypot(25.0f, 2.0f)));
    // Scale goes evenly with progress from the start value 0.6 to the end value 2.2, so one step
    // adds 1.6/900.
    EXPECT_FLOAT_EQ(r.shuttle().scale.to_host(), 0.6f + 1.6f / 900.0f);
    bool looked = false;
    // Counting starts at 1 for the flying tick already made above. The take-off tick itself isn't
    // counted.
    int ticks = 1;
    float last_progress = 0.0f;
    while (r.state() == fsh_st::kFlying && ticks < 2000) {
        // Read before the tick, so after the loop this is the progress that the arriving tick
        // started from. Arrival resets the field to 0, and reading it afterwards would lose the
        // value.
        last_progress = r.f(kFshRow, fsh_pv::kProgress);
        r.game().scene_requests.clear();
        r.tick();
        ++ticks;
        // Two record requests in one tick mean that the look request has joined the move request.
        // The state is tested again so that the arriving tick's requests can't count.
        if (r.state() == fsh_st::kFlying && r.camera_moves().size() == 2) looked = true;
    }
    EXPECT_EQ(ticks, 901);
    EXPECT_LT(last_progress, 1.0f);
    EXPECT_TRUE(looked);
    EXPECT_EQ(r.state(), fsh_st::kArrived);
    EXPECT_EQ(r.f(kFshRow, fsh_pv::kProgress), 0.0f);
    EXPECT_EQ(r.shuttle().position.x.to_host(), 100.0f) << "placed at A";
    // Arrival leaves the template's scale of 1.0, not the 2.2 that the flight was growing towards.
    EXPECT_EQ(r.shuttle().scale.to_host(), 1.0f);
    // The turn may build up in either direction, so its size is compared with pi, with room for a
    // last step that falls short or goes over.
    EXPECT_NEAR(std::fabs(r.f(kFshRow, fsh_pv::kTurn)), 3.1415927f, 0.2f) << "turned round near the end";
    EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kLevel);
    // The key is the current level with the shuttle's spawn id, which FshDock sets to 7.
    EXPECT_TRUE(r.game().destroyed_ids.contains({r.game().current_level, int16_t{7}}));
    const HeroSnapshot& behind = r.game().hero_snapshot_cache->second;
    // Station A is at (100, 100, 9) with heading 0, so two behind gives x = 98 and one up gives z
    // = 10.
    EXPECT_FLOAT_EQ(behind.pose_position[0].to_host(), 98.0f) << "two behind along the x axis";
    EXPECT_FLOAT_EQ(behind.pose_position[2].to_host(), 10.0f) << "one up along the z axis";
    // The hero's heading comes out as -pi and not +pi: the half turn is wrapped, and pi itself
    // falls outside the range.
    EXPECT_FLOAT_EQ(behind.pose_heading[0].to_host(), 3.1415927f - 2.0f * 3.1415927f);
    // Arrival lasts one tick. The events are cleared so that the single sound found below belongs
    // to the docking tick.
    r.game().moby_events.clear();
    r.tick();
    EXPECT_EQ(r.state(), fsh_st::kDocked);
    EXPECT_EQ(r.word(fsh_pv::kArrived), 1u);
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_EQ(r.game().moby_events[0].sound, 0);
}

// Before its first flight it stays put however far the hero goes; after it
// the shuttle jumps in the tick the hero is strictly nearer the other
// station, and stays on a tie.
TEST(FleetShuttle, OnceFlownItWaitsAtTheNearerStation) {
    FshDock r;
    r.tick();
    // The hero stands right at station A, as near to the other station as possible, yet the
    // shuttle has to stay at B because it hasn't flown.
    r.hero_at(100, 100, 8);
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_EQ(r.shuttle().position.x.to_host(), 200.0f) << "never flown";
    r.press();
    r.fly();
    r.tick();
    ASSERT_EQ(r.state(), fsh_st::kDocked);
    EXPECT_EQ(r.word(fsh_pv::kStation), 0u);
    const uint32_t shown = r.word(fsh_pv::kShown), set = r.word(fsh_pv::kPathSet);
    struct Case {
        float x;
        float shuttle_x;
        uint32_t station;
        float scale;
    };
    // With the hero at y = 100 the stations at x = 100 and x = 200 are equally far at 150. The tie
    // comes up twice, once with the shuttle at A and once at B, which shows that it keeps its
    // place and doesn't prefer a station. The steps to 150.01 and 149.99 make it jump.
    const Case walk[] = {{150, 100, 0, 2.2f}, {150.01f, 200, 1, 1.0f}, {150, 200, 1, 2.2f}, {149.99f, 100, 0, 1.0f}};
    for (const Case& c : walk) {
        r.hero_at(c.x, 100, 8);
        r.tick();
        EXPECT_EQ(r.shuttle().position.x.to_host(), c.shuttle_x) << c.x;
        EXPECT_EQ(r.word(fsh_pv::kStation), c.station) << c.x;
        EXPECT_EQ(r.shuttle().scale.to_host(), c.scale) << "the template's scale in the tick it moves";
    }
    // Each jump flips the low bit of the shown value and of the path set. The walk holds two
    // jumps, which cancel out, and the third one below leaves both flipped.
    EXPECT_EQ(r.word(fsh_pv::kShown), shown) << "flipped twice";
    EXPECT_EQ(r.word(fsh_pv::kPathSet), set);
    r.hero_at(190, 100, 8);
    r.tick();
    EXPECT_EQ(r.word(fsh_pv::kShown), shown ^ 1u);
    EXPECT_EQ(r.word(fsh_pv::kPathSet), set ^ 1u);
}

// A one-point flight path holds the shuttle on it; an empty one, or an
// index past the path table or below 0, flies it at the origin and it still
// arrives at its station.
TEST(FleetShuttle, ShortAndEmptyFlightPaths) {
    // 1 and 0 are point counts for path 5. -1 and -2 are marks for a flight index of 99, past the
    // six paths, and of -3. The offset of 4 selects set 1, the set flown from B.
    for (const int points : {1, 0, -1, -2}) {
        FshDock r;
        if (points >= 0) r.game().path_table[5].resize(size_t(points));
        if (points == -1) r.set_i32(fsh_pv::kFlightPaths + 4, 99);
        if (points == -2) r.set_i32(fsh_pv::kFlightPaths + 4, -3);
        r.tick();
        r.press();
        r.tick();
        const float x = points == 1 ? 200.0f : 0.0f;
        EXPECT_EQ(r.shuttle().position.x.to_host(), x) << points;
        EXPECT_EQ(r.shuttle().position.y.to_host(), points == 1 ? 100.0f : 0.0f) << points;
        // With the tick above this makes 601 of the 901 flying ticks, so the position is read well
        // inside the flight and not after arrival.
        for (int k = 0; k < 600; ++k) r.tick();
        EXPECT_EQ(r.shuttle().position.x.to_host(), x) << points;
        r.fly();
        EXPECT_EQ(r.state(), fsh_st::kArrived);
        EXPECT_EQ(r.shuttle().position.x.to_host(), 100.0f) << points;
    }
}

struct FshRun {
    FshDock r;
    // The seed is part of the digest, so it starts from a fixed value.
    FshRun() { r.ctx.seed = 0x1234u; }
    std::vector<uint8_t> camera;
    // Rides B to A, walks over to B and back (the shuttle follows), rides A
    // to B and walks on past B.
    void tick(uint64_t k) {
        // The presses fall on tick 10 at B and on tick 1000 at A. The first flight arrives on tick
        // 911 and docks on 912; the second arrives on 1901 and docks on 1902. The hero's moves at
        // 950, 980 and 1905 therefore meet a docked shuttle, as the jump to the nearer station
        // needs. A change in flight length would shift these numbers.
        const bool on = k == 10 || k == 1000;
        r.aboard(on);
        r.ctx.hero.input.pad.pressed = on ? 0x10u : 0u;
        // Take-off gives the box up and sets the owner to 0, so the owner is written again before
        // each update.
        r.game().message_box_owner = 10;
        if (k == 950) r.hero_at(190, 100, 8);
        if (k == 980) r.hero_at(110, 100, 8);
        if (k == 1905) r.hero_at(195, 100, 8);
        // Cleared before the update, so the digest's request count and camera bytes belong to this
        // tick alone.
        r.game().scene_requests.clear();
        r.tick();
        camera = r.camera_bytes();
    }
};

// The scene requests count for one tick, while the run doesn't clear the flow requests, events or
// destroyed ids. One extra entry in those can therefore alter the digests of later ticks too.
void fsh_run_digest(Digest& d, const std::unique_ptr<FshRun>& run) {
    FshDock& r = run->r;
    const MobyRecord& m = r.shuttle();
    d.add(m.state, m.position, m.rotation, m.scale, m.pvars, r.ctx.seed, run->camera, r.game().scene_requests.size(),
          r.game().flow_requests.size(), r.game().moby_events.size(), r.game().destroyed_ids.size());
}

// The length of 1950 matches the run made in the test below. A change to a hashed field's value,
// or to the order in which fields are added, gives other digests.
const test::GoldenDigests kFshGoldens[] = {
    {"FleetShuttleRoundTrip", 1950, 0xed4278aed6eacdac,
     {0xf57fa4bd88a3b57e, 0x5f07dc58c63cfc66, 0x2b52bbfb954d9425, 0xe6024e09edad9cc4, 0xa85d8d7eb88a3446,
      0xbccdbccea98d3368, 0x17ac61f14cecdb21, 0x870da8ef93832903, 0x8ae3589f75e19de3, 0xaff026925480fa2a,
      0xbe2350c69f5301b2, 0x557b74ac47079641, 0x77a9d438cf39b811, 0xfd0585be45593011, 0x7ae3786be0957182,
      0x5a9e4dc6d15cf1b5, 0x5786854949f8daba, 0x6a67bb68d468b34f, 0xf95e3160b6e9a861, 0x6a0c4a988d313a76,
      0x801a35ded378321a, 0x2d0c8ddb428da6e3, 0x2547144bf27458b3, 0xf49b9cf80ba6034f, 0xdf1773a0ecfa09d6,
      0x930414d21c4611bb, 0x7df2cbb3e8af74c7, 0x3743945ea87c47af, 0x0b6753df3dc44335, 0x5b86addffc665f17,
      0x7471c52b0d6fadf9, 0x4f4c0797266af79e, 0x4f19a19d0292235a, 0x4f19a19d0292235a}},
};

TEST(FleetShuttle, ARoundTripIsPinned) {
    const auto build = [] { return std::make_unique<FshRun>(); };
    const auto tick = [](std::unique_ptr<FshRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, fsh_run_digest, 1950);
    // Running the same script twice tells a run that doesn't repeat itself apart from one that
    // repeats but differs from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fsh_run_digest, 1950)));
    EXPECT_TRUE(test::matches_golden(kFshGoldens, "FleetShuttleRoundTrip", digests));
    // The digests don't say where the shuttle is, so a further ride is stepped by hand and looked
    // at on tick 950, when the hero walks over to B, and at the end.
    FshRun ride;
    for (uint64_t k = 0; k < 1950; ++k) {
        ride.tick(k);
        if (k == 950) {
            EXPECT_EQ(ride.r.shuttle().position.x.to_host(), 200.0f) << "called over to B";
        }
    }
    EXPECT_EQ(ride.r.state(), fsh_st::kDocked);
    EXPECT_EQ(ride.r.word(fsh_pv::kStation), 1u) << "back at B";
    EXPECT_EQ(ride.r.shuttle().position.x.to_host(), 200.0f);
}

}  // namespace
}  // namespace qz::game
