// The level-14 ferry (class 712): docking, prompts, route rates, call zones,
// a trip with its camera requests and engine loop, two ferries keeping a
// boat at each station, the turnaround, the bobbing's limits, the dormant
// ferry's wake and a headless run, pinned.
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ferry.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

namespace fpv = voruziz_ferry_pvar;
namespace fst = voruziz_ferry_state;
using test::f32_of;
using test::i32_of;

// These are rows in the moby table, and they also go into the group list as 16-bit members.
constexpr uint64_t kFerryA = 1, kFerryB = 2;
constexpr uint32_t kFerryGroup = 5;
// The stations lie 40 units apart at one height, so the one-unit docking range of one station
// cannot reach another. The four turns below differ as well, so a copied pose tells which station
// it came from.
constexpr std::array<std::array<float, 3>, 4> kStations = {{{0, 0, 5}, {40, 0, 5}, {0, 40, 5}, {40, 40, 5}}};
constexpr std::array<std::array<float, 3>, 4> kStationTurns = {{{0, 0, 0}, {0, 0, 1.5f}, {0, 0, -1.0f}, {0, 0, 3.0f}}};
// Each zone centre is six units outside a station: zone 0 by station 0, zone 1 by station 1, zone
// 2 by station 2. A hero put there is clear of the boat's deck. Station 3 has no zone.
constexpr std::array<std::array<float, 3>, 3> kZones = {{{0, -6, 5}, {40, -6, 5}, {0, 46, 5}}};

// Joins two bytes, low byte first, and the cast restores the sign: FF FF gives 65535 and then -1,
// the value these tests use for "none". The shift binds tighter than the or, and at() throws if
// the block is too short.
int16_t i16_of(const MobyRecord& m, uint64_t at) { return static_cast<int16_t>(m.pvars.at(at) | m.pvars.at(at + 1) << 8); }

// Evenly spaced points with both ends included: 5 points from x = 0 to x = 40 give 0, 10, 20, 30,
// 40. The height stays that of the start. It needs at least two points, because points - 1 is the
// divisor.
std::vector<std::array<float, 3>> line(const std::array<float, 3>& from, const std::array<float, 3>& to, int points) {
    std::vector<std::array<float, 3>> out;
    for (int i = 0; i < points; ++i) {
        const float k = float(i) / float(points - 1);
        out.push_back({from[0] + (to[0] - from[0]) * k, from[1] + (to[1] - from[1]) * k, from[2]});
    }
    return out;
}

// A level with four stations, four routes, three call zones and two ferry rows that share one
// group. A test calls place() for the ferries it wants, lets one update dock them, then moves the
// hero or sets the pad and updates again.
struct FerryRig {
    test::VoruzizLevel v;
    test::RecordingFerryCamera camera;
    bool program_camera = false;  // the program's entry and its scene requests
    int32_t outline = 0;

    FerryRig() {
        std::array<int32_t, 5> stations{};
        for (size_t k = 0; k < 4; ++k) stations[k] = v.add_station(kStations[k], kStationTurns[k]);
        // The fifth slot holds an index without a cuboid, so that tests can reach the case of a
        // station that has no pose.
        stations[4] = 99;  // no such cuboid
        std::array<int32_t, 4> routes{};
        routes[0] = v.add_path(line(kStations[0], kStations[1], 5));
        routes[1] = v.add_path(line(kStations[1], kStations[0], 5));
        routes[2] = v.add_path(line(kStations[2], kStations[3], 5));
        // This route has 3 points where the others have 5, and it ends at station 0 like route 1,
        // so the arrival station alone does not tell the two apart.
        routes[3] = v.add_path(line(kStations[3], kStations[0], 3));
        // Seven points is the length the ferry accepts for its outline; they start at zero.
        outline = v.add_path(std::vector<std::array<float, 3>>(7));
        std::array<int32_t, 3> zones{};
        for (size_t k = 0; k < 3; ++k) zones[k] = v.add_cuboid(kZones[k][0], kZones[k][1], kZones[k][2]);
        for (const uint64_t row : {kFerryA, kFerryB}) {
            MobyRecord& m = v.moby(row);
            m.class_id = kVoruzizFerryClass;
            m.state = fst::kStart;
            m.group = kFerryGroup;
            // The block must have its size before the writes below, which store 4-byte values at
            // fixed offsets into it.
            m.pvars.assign(128, 0);
            for (size_t k = 0; k < 5; ++k) test::put_i32(m, fpv::kStations + 4 * k, stations[k]);
            for (size_t k = 0; k < 4; ++k) test::put_i32(m, fpv::kRoutes + 4 * k, routes[k]);
            for (size_t k = 0; k < 3; ++k) test::put_i32(m, fpv::kCallZones + 4 * k, zones[k]);
            test::put_i32(m, fpv::kOutline, outline);
            test::put_i32(m, fpv::kWakeGroup1, 6);
            test::put_i32(m, fpv::kWakeGroup2, 7);
            m.matrix = {};
            m.matrix[0] = Ps2Float::from_host(1.0f);
            m.matrix[5] = Ps2Float::from_host(1.0f);
            // This overrides the start state set above. update() skips a row in state 255, and
            // place() takes it out of that state.
            m.state = 255;  // only the ferries a test places take part
        }
        v.put_group(kFerryGroup, {uint16_t(kFerryA), uint16_t(kFerryB)});
        // Far from the stations and the zones, so that no prompt or call happens until a test
        // moves the hero.
        v.put_hero(-50, -50, 0);
    }
    MobyRecord& ferry(uint64_t row = kFerryA) { return v.moby(row); }
    // Only puts the ferry back in its start state at a position. The station, base pose and voice
    // are settled by the next update, so tests update once before they board or read them.
    void place(uint64_t row, const std::array<float, 3>& at) {
        MobyRecord& m = ferry(row);
        m.state = fst::kStart;
        m.position = {Ps2Float::from_host(at[0]), Ps2Float::from_host(at[1]), Ps2Float::from_host(at[2]), Ps2Float::from_host(1.0f)};
    }
    // One tick: both ferries in row order with the same context, then the message box ages. A runs
    // before B, so what A does to its partner is there when B's turn comes in the same tick.
    void update() {
        ServicesContext ctx = v.context();
        for (const uint64_t row : {kFerryA, kFerryB}) {
            if (ferry(row).state == 255) continue;
            if (program_camera) voruziz_ferry_update(ctx, row);
            else voruziz_ferry_update_with(ctx, row, camera);
        }
        // The message box's frame step: a post lasts while it is renewed.
        GameState& g = v.level.game;
        // Ageing comes after the ferries, so they see a message set by a test at its full count. A
        // state of 5 is 4 after one tick with the owner kept; a state of 1 drops to 0 and frees
        // the owner at once.
        if (g.message_box_state != 0) g.message_box_state -= 1;
        if (g.message_box_state == 0) g.message_box_owner = 0;
    }
    // Unlike until(), this does not carry the hero along, so after some ticks of a moving ferry
    // the hero has to board again.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) update();
    }
    // Puts the hero at the ferry's current position, which includes the bobbing, and marks the
    // ferry as the ground under the hero.
    void board(uint64_t row = kFerryA) {
        const MobyRecord& m = ferry(row);
        v.put_hero(m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host());
        v.stand_on(row);
    }
    // Returns how many updates it took to see the state, or -1 at the limit, which is why callers
    // assert a result above 0. It updates before it looks, so a state the ferry is already in
    // counts only if it lasts through one more tick.
    int until(uint8_t state, uint64_t row = kFerryA, int limit = 4000) {
        for (int n = 1; n <= limit; ++n) {
            update();
            // Without this the ferry would sail from under its passenger. The ferry carried is A,
            // whichever row is being watched.
            v.carry_hero(kFerryA, fpv::kMovement);
            if (ferry(row).state == state) return n;
        }
        return -1;
    }
    // The pose without the bobbing, read from the ferry's own block. Compare stations with this;
    // the record's position swings about it.
    std::array<float, 3> base(uint64_t row = kFerryA) {
        return {f32_of(ferry(row), fpv::kBasePosition), f32_of(ferry(row), fpv::kBasePosition + 4),
                f32_of(ferry(row), fpv::kBasePosition + 8)};
    }
    int16_t station(uint64_t row = kFerryA) { return i16_of(ferry(row), fpv::kStation); }
};

float ferry_distance(const std::array<float, 3>& p, const std::array<float, 3>& q) {
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

TEST(VoruzizFerry, IsTheBuiltRoutineOfItsRow) {
    // The routine table runs parallel to the rows, so the row's index picks its routine. The
    // assertion after the search keeps a missing name from indexing one past the end.
    const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U504 712"; });
    ASSERT_NE(it, kUnitRows.end());
    EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], &voruziz_ferry_update);
}

TEST(VoruzizFerry, DocksAtTheFirstStationWithinOneUnitOrAtStationZerosPoseWithNone) {
    struct Case {
        std::array<float, 3> placed;
        int16_t station;
        size_t pose;  // the station whose pose the base takes
    };
    // The limit is exclusive: 40.9 is 0.9 from station 1 and docks there, while 41.0 is exactly 1
    // away and gets -1. The point (20, 20) is about 28 from all four stations. With no station the
    // base still takes station 0's pose.
    for (const Case& c : {Case{kStations[2], 2, 2}, Case{{40.9f, 0, 5}, 1, 1}, Case{{41.0f, 0, 5}, -1, 0},
                          Case{{20, 20, 5}, -1, 0}}) {
        FerryRig rig;
        rig.place(kFerryA, c.placed);
        rig.update();
        EXPECT_EQ(rig.ferry().state, fst::kDocked);
        EXPECT_EQ(rig.station(), c.station) << c.placed[0];
        EXPECT_EQ(rig.base(), kStations[c.pose]);
        EXPECT_EQ(f32_of(rig.ferry(), fpv::kBaseRotation + 8), kStationTurns[c.pose][2]);
        EXPECT_EQ(i16_of(rig.ferry(), fpv::kVoice), -1);
        EXPECT_EQ(i16_of(rig.ferry(), fpv::kDeparted), -1);
    }
}

TEST(VoruzizFerry, AStationBeyondTheFiveIsTheLastOneAndBelowZeroTheFirst) {
    FerryRig rig;
    // The function is called directly, with no update before it, so the block is sized by hand.
    rig.ferry().pvars.resize(fpv::kBlock);
    const auto pose = [&](int32_t k) { return voruziz_ferry_station(rig.v.level.table, rig.v.level.game, kFerryA, k); };
    // 7 and 5 are both held to index 4, whose cuboid does not exist, and the result is a default
    // transform. -3 is held to 0.
    EXPECT_EQ(pose(7), FerryTransform{}) << "station 4 has no cuboid";
    EXPECT_EQ(pose(5), FerryTransform{});
    EXPECT_EQ(pose(-3), pose(0));
    EXPECT_EQ(pose(0).position.y.to_host(), 0.0f);
    EXPECT_EQ(pose(3).position.x.to_host(), 40.0f);
    EXPECT_EQ(pose(3).rotation.z.to_host(), 3.0f);
}

TEST(VoruzizFerry, AnOutlineThatIsNoPathOrNotSevenPointsIsLeftAlone) {
    for (const int32_t bad : {-1, 0, 1}) {  // 0: one past the last path; 1: a path of 6 points
        FerryRig rig;
        const int32_t six = rig.v.add_path(std::vector<std::array<float, 3>>(6));
        // The size is read after the six-point path was added, so the index is just past the end
        // of the table.
        const int32_t index = bad == 0 ? int32_t(rig.v.level.game.path_table.size()) : bad == 1 ? six : -1;
        test::put_i32(rig.ferry(), fpv::kOutline, index);
        rig.place(kFerryA, kStations[0]);
        rig.update();
        rig.board();
        // 0x10 is the confirm button. It is down for a single update and then cleared, because a
        // ferry that is arriving reads confirm too and would turn round.
        rig.v.level.hero.input.pad.pressed = 0x10;
        rig.update();
        rig.v.level.hero.input.pad.pressed = 0;
        rig.ticks(3);
        ASSERT_EQ(rig.ferry().state, fst::kDeparting);
        const HeroSnapshot& s = rig.v.level.game.hero_snapshot_cache->second;
        EXPECT_EQ(s.two_words, (std::array<uint16_t, 2>{2, 2})) << "the countdown words all the same";
        // With a good outline this pair becomes 1 and the path's index, as the trip test below
        // expects; here it keeps its zeros.
        EXPECT_EQ(s.two_values, (std::array<int16_t, 2>{0, 0})) << index;
        if (bad == 1) {
            // The six points are still zero, so a path of the wrong length has not been partly
            // written.
            for (const Ps2Vec& q : rig.v.level.game.path_table[size_t(six)]) EXPECT_EQ(q.x.to_host(), 0.0f);
        }
    }
}

TEST(VoruzizFerry, ThePromptsTextFollowsTheStationOrTheArrivalWhileArriving) {
    struct Case {
        uint8_t state;
        int16_t station, arrival;
        int32_t text;
    };
    // In each row the station and the arrival would choose different texts, so reading the wrong
    // field fails. Docked with station 4 and arrival 0 must give 5017, while arriving with the
    // same pair gives 21485.
    const Case cases[] = {
        {fst::kDocked, 0, 3, 21485}, {fst::kDocked, 1, 0, 21486}, {fst::kDocked, 3, 0, 21486},
        {fst::kDocked, 4, 0, 5017},  {fst::kDocked, 5, 0, 5019},  {fst::kDocked, -1, 0, 5019},
        {fst::kArriving, 4, 0, 21485}, {fst::kArriving, 0, 2, 21486},
    };
    for (const Case& c : cases) {
        FerryRig rig;
        rig.ferry().pvars.assign(fpv::kBlock, 0);
        rig.ferry().state = c.state;
        // A station of -1 is stored as 0xFFFF and has to be read back as signed to reach the
        // default text.
        pvar_write_u16(rig.v.level.table, kFerryA, fpv::kStation, uint16_t(c.station));
        pvar_write_u16(rig.v.level.table, kFerryA, fpv::kArrival, uint16_t(c.arrival));
        EXPECT_EQ(voruziz_ferry_prompt(rig.v.level.table, rig.v.level.game, kFerryA), 1u);
        EXPECT_EQ(rig.v.level.game.message_box_text_id, c.text) << int(c.station);
        EXPECT_EQ(rig.v.level.game.message_box_owner, 4u);
    }
}

TEST(VoruzizFerry, RouteRatesComeFromTheFirstSegmentAndThePointCount) {
    FerryRig rig;
    // 5 between the first two points, 4 points: 1 / 20.
    const int32_t route = rig.v.add_path({{0, 0, 0}, {3, 4, 0}, {6, 8, 0}, {100, 0, 0}});
    // A path of one point has no first segment, so its length is 0 and the rate is infinite. The
    // indices -1 and 77 below, which name no path, end the same way.
    const int32_t single = rig.v.add_path({{1, 1, 1}});
    struct Case {
        int32_t path;
        int16_t code;
        int16_t arrival;
        float rate;  // 1 / (first segment x count)
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{route, 2, 3, 1.0f / 20.0f}, Case{route, 0, 1, 1.0f / 20.0f}, Case{single, 1, 0, inf},
                          Case{-1, 3, 0, inf}, Case{77, 3, 0, inf}}) {
        // The block is cleared for each case, so a route or arrival left by the case before cannot
        // make this one pass.
        rig.ferry().pvars.assign(fpv::kBlock, 0);
        test::put_i32(rig.ferry(), fpv::kRoutes + 4 * uint64_t(c.code), c.path);
        pvar_write_u16(rig.v.level.table, kFerryA, fpv::kStation, uint16_t(c.code));
        // A phase other than zero, so that the reset to 0 checked below is visible.
        test::put_f32(rig.ferry(), fpv::kPhase, 0.5f);
        voruziz_ferry_route_setup(rig.v.level.table, rig.v.level.game, kFerryA);
        EXPECT_EQ(i32_of(rig.ferry(), fpv::kRoute), c.path);
        EXPECT_EQ(i16_of(rig.ferry(), fpv::kArrival), c.arrival);
        // For the four-point route the rate is 0.05, which gives an acceleration of about
        // 0.0000347 and a top speed of about 0.00417. The comparison is exact, and an infinite
        // rate stays infinite in both products.
        EXPECT_EQ(f32_of(rig.ferry(), fpv::kAcceleration), 0.0006944445f * c.rate) << c.path;
        EXPECT_EQ(f32_of(rig.ferry(), fpv::kTopSpeed), c.rate * 0.083333336f) << c.path;
        EXPECT_EQ(f32_of(rig.ferry(), fpv::kPhase), 0.0f);
    }
    // A code that is no route keeps the route and the arrival.
    pvar_write_u16(rig.v.level.table, kFerryA, fpv::kStation, 4);
    // The last case left an infinite top speed. A finite one afterwards shows that the rates are
    // worked out again from the route that was kept.
    test::put_i32(rig.ferry(), fpv::kRoute, route);
    voruziz_ferry_route_setup(rig.v.level.table, rig.v.level.game, kFerryA);
    EXPECT_EQ(i32_of(rig.ferry(), fpv::kRoute), route);
    EXPECT_EQ(f32_of(rig.ferry(), fpv::kTopSpeed), 1.0f / 20.0f * 0.083333336f);
}

TEST(VoruzizFerry, CallZonesSendItAlongTheRouteOfItsStation) {
    struct Case {
        size_t docked_at;
        size_t zone;
        int16_t route;  // -1: no call
    };
    // Zone 0 calls a boat by route 1 from station 1 or route 3 from station 2; zone 1 by route 0
    // from stations 0 and 3; zone 2 by route 2 from stations 0 and 1. A boat docked at the zone's
    // own station stays.
    const Case cases[] = {
        {2, 0, 3}, {1, 0, 1}, {0, 1, 0}, {0, 2, 2}, {1, 2, 2}, {2, 2, -1}, {1, 1, -1}, {0, 0, -1}, {3, 1, 0},
    };
    for (const Case& c : cases) {
        FerryRig rig;
        // Past the first frames of the level, in which a call moves the ferry at once instead of
        // starting a trip.
        rig.v.frame = 100;
        rig.place(kFerryA, kStations[c.docked_at]);
        rig.update();
        rig.v.put_hero(kZones[c.zone][0], kZones[c.zone][1], kZones[c.zone][2]);
        rig.update();
        if (c.route < 0) {
            EXPECT_EQ(rig.ferry().state, fst::kDocked) << c.docked_at << " " << c.zone;
            EXPECT_EQ(rig.station(), int16_t(c.docked_at));
            continue;
        }
        EXPECT_EQ(rig.ferry().state, fst::kDeparting) << c.docked_at << " " << c.zone;
        // After a call the station field holds the code of the route, not where the boat was:
        // docked at 2 and called from zone 0, it reads 3.
        EXPECT_EQ(rig.station(), c.route);
        EXPECT_EQ(i16_of(rig.ferry(), fpv::kArrival), (std::array<int16_t, 4>{1, 0, 3, 0})[size_t(c.route)]);
    }
}

TEST(VoruzizFerry, AtLevelStartACallZonePlacesTheFerryAtItsStation) {
    FerryRig rig;
    rig.place(kFerryA, kStations[0]);
    rig.v.put_hero(kZones[1][0], kZones[1][1], kZones[1][2]);
    rig.update();
    // The first update docks at station 0, and the second answers the zone by placing the boat at
    // station 1.
    rig.update();
    EXPECT_EQ(rig.ferry().state, fst::kDocked);
    EXPECT_EQ(rig.station(), 1);
    EXPECT_EQ(i16_of(rig.ferry(), fpv::kArrival), 1);
    EXPECT_EQ(rig.base(), kStations[1]);
    // The tenth frame starts the trips.
    rig.v.frame = 10;
    rig.v.put_hero(kZones[0][0], kZones[0][1], kZones[0][2]);
    rig.update();
    EXPECT_EQ(rig.ferry().state, fst::kDeparting);
}

TEST(VoruzizFerry, ATripDepartsRunsArrivesAndDocksWithCameraAndEngine) {
    FerryRig rig;
    rig.place(kFerryA, kStations[0]);
    rig.update();
    rig.board();
    rig.v.level.hero.input.pad.pressed = 0x10;
    // Cleared before the tick that starts the trip, so the count below takes in the requests of
    // the departure and nothing from docking.
    rig.v.level.game.moby_events.clear();
    rig.update();
    rig.v.carry_hero(kFerryA, fpv::kMovement);
    ASSERT_EQ(rig.ferry().state, fst::kDeparting);
    EXPECT_EQ(rig.v.level.game.message_box_text_id, 21485);
    rig.v.level.hero.input.pad.pressed = 0;
    std::vector<uint8_t> states;
    size_t engine_requests = rig.v.level.game.moby_events.size();
    uint64_t last_frame = 0;
    // The cap ends the loop if the ferry never docks; the assertion after it then fails.
    while (rig.ferry().state != fst::kDocked && states.size() < 4000) {
        // Emptied before each update, so that a request is counted in one tick only.
        rig.v.level.game.moby_events.clear();
        rig.update();
        rig.v.carry_hero(kFerryA, fpv::kMovement);
        states.push_back(rig.ferry().state);
        engine_requests += rig.v.level.game.moby_events.size();
        if (rig.ferry().state == fst::kOnRoute) {
            const auto& s = rig.v.level.game.hero_snapshot_cache->second;
            EXPECT_EQ(s.two_words, (std::array<uint16_t, 2>{2, 2}));
            EXPECT_EQ(s.two_values, (std::array<int16_t, 2>{1, int16_t(rig.outline)}));
        }
        last_frame = rig.v.frame - 1;
    }
    ASSERT_EQ(rig.ferry().state, fst::kDocked);
    EXPECT_EQ(rig.station(), 1);
    // A small tolerance, since the boat got here by travelling. Boats that are placed at a station
    // are compared exactly.
    EXPECT_LT(ferry_distance(rig.base(), kStations[1]), 1e-4f);
    EXPECT_NEAR(f32_of(rig.ferry(), fpv::kBaseRotation + 8), 1.5f, 1e-4f);
    EXPECT_EQ(engine_requests, 1u) << "one engine loop for the trip";
    EXPECT_EQ(i16_of(rig.ferry(), fpv::kVoice), -1) << "stopped at the dock";
    // The hero rode along (the bobbing included).
    const auto& hp = rig.v.level.hero.position;
    // Measured against the record's position, bobbing included, because the hero was carried by
    // that movement. The tolerance is wider as the small steps of a whole trip add up.
    EXPECT_LT(ferry_distance({hp.x.to_host(), hp.y.to_host(), hp.z.to_host()},
                       {rig.ferry().position.x.to_host(), rig.ferry().position.y.to_host(), rig.ferry().position.z.to_host()}),
              1e-3f);
    // The camera pulled back, more slowly while departing.
    ASSERT_FALSE(rig.camera.requests.empty());
    // The frame is copied from the request itself, so the test fixes the distance, the rate and
    // the flag but not the frame.
    EXPECT_EQ(rig.camera.requests.front(), (test::RecordingFerryCamera::Request{7.0f, 0.002f, 0, rig.camera.requests.front().frame}));
    EXPECT_EQ(rig.camera.requests.back().b, 0.003f);
    EXPECT_LT(rig.camera.requests.back().frame, last_frame) << "none while arriving";
    for (uint8_t s : {fst::kDeparting, fst::kOnRoute, fst::kArriving})
        EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << int(s);
}

// The program's entry queues the pull-back where the follow camera takes its
// commands: kind 10 with the distance at 4, the rate at 8 and the flag as
// its option.
TEST(VoruzizFerry, TheProgramsPullBackReachesTheFollowCameraAsKindTen) {
    FerryRig rig;
    rig.program_camera = true;
    rig.place(kFerryA, kStations[0]);
    rig.update();
    rig.board();
    rig.v.level.hero.input.pad.pressed = 0x10;
    rig.update();
    rig.v.carry_hero(kFerryA, fpv::kMovement);
    ASSERT_EQ(rig.ferry().state, fst::kDeparting);
    rig.v.level.hero.input.pad.pressed = 0;
    std::vector<std::array<float, 2>> pulls;
    for (int n = 0; n < 4000 && rig.ferry().state != fst::kArriving; ++n) {
        // Commands are drained before the update, so each pass reads those of the tick before.
        // What the tick that enters the arriving state queues is not looked at, which leaves the
        // route's last rate at the back.
        for (const CameraCommand& c : hero_requests_drain(rig.v.level.game)) {
            if (c.kind != 10) continue;
            EXPECT_EQ(c.option, 0);
            pulls.push_back({c.f32_at(4).to_host(), c.f32_at(8).to_host()});
        }
        rig.update();
        rig.v.carry_hero(kFerryA, fpv::kMovement);
    }
    ASSERT_EQ(rig.ferry().state, fst::kArriving);
    ASSERT_GE(pulls.size(), 2u);
    EXPECT_EQ(pulls.front(), (std::array<float, 2>{7.0f, 0.002f})) << "departing";
    EXPECT_EQ(pulls.back(), (std::array<float, 2>{7.0f, 0.003f})) << "on the route";
    // This entry goes to the follow camera's queue, so the recording camera must stay unused.
    EXPECT_TRUE(rig.camera.requests.empty());
}

TEST(VoruzizFerry, ConfirmWhileAnotherMessageShowsStartsNoTrip) {
    FerryRig rig;
    rig.place(kFerryA, kStations[0]);
    rig.update();
    rig.board();
    rig.v.level.hero.input.pad.pressed = 0x10;
    // The box belongs to another owner, 9, while the ferry posts as 4. A docked ferry then takes
    // no confirm.
    rig.v.level.game.message_box_owner = 9;
    rig.v.level.game.message_box_state = 5;
    rig.update();
    EXPECT_EQ(rig.ferry().state, fst::kDocked);
    // Off centre (1.2 across): no prompt at all.
    FerryRig off;
    off.place(kFerryA, kStations[0]);
    off.update();
    off.board();
    // The hero still stands on the ferry, but too far from its centre. The box starts empty, so an
    // owner of 0 afterwards shows that nothing was posted.
    off.v.level.hero.position.y = Ps2Float::from_host(off.v.level.hero.position.y.to_host() + 1.2f);
    off.v.level.hero.input.pad.pressed = 0x10;
    off.update();
    EXPECT_EQ(off.ferry().state, fst::kDocked);
    EXPECT_EQ(off.v.level.game.message_box_owner, 0u);
}

TEST(VoruzizFerry, TwoFerriesOfAGroupSwapSoThatEachStationKeepsAShownBoat) {
    FerryRig rig;
    rig.place(kFerryA, kStations[0]);
    rig.place(kFerryB, kStations[1]);
    rig.update();
    rig.board();
    rig.v.level.hero.input.pad.pressed = 0x10;
    rig.update();
    rig.v.level.hero.input.pad.pressed = 0;
    ASSERT_EQ(rig.ferry().state, fst::kDeparting);
    // A reference into the table, so the later checks read B as it is by then.
    const MobyRecord& b = rig.ferry(kFerryB);
    // B is docked where A is going, so it withdraws in the very tick A departs: hidden, out of the
    // grid and no longer always active.
    EXPECT_EQ(b.state, fst::kWithdrawn);
    EXPECT_EQ(b.flags & 1, 1);
    EXPECT_EQ(b.kept_in_grid, 0);
    EXPECT_EQ(b.always_active, 0);
    ASSERT_GT(rig.until(fst::kDocked), 0);
    EXPECT_EQ(rig.station(kFerryA), 1);
    EXPECT_EQ(b.state, fst::kDocked);
    EXPECT_EQ(rig.station(kFerryB), 0);
    // Exact, because B is placed at station 0 and does not sail there.
    EXPECT_EQ(rig.base(kFerryB), kStations[0]);
    EXPECT_EQ(b.flags & 1, 0) << "shown again at the station it keeps";
    EXPECT_EQ(b.always_active, 1);
}

TEST(VoruzizFerry, ConfirmWhileArrivingTurnsTheFerryRoundEvenUnderAnotherMessage) {
    FerryRig rig;
    rig.place(kFerryA, kStations[0]);
    rig.update();
    rig.board();
    rig.v.level.hero.input.pad.pressed = 0x10;
    rig.update();
    rig.v.level.hero.input.pad.pressed = 0;
    ASSERT_GT(rig.until(fst::kArriving), 0);
    // The hero is not carried during these ticks, hence the second boarding before confirm.
    rig.ticks(20);
    const std::array<float, 3> there = rig.base();
    rig.board();
    // The same foreign message that blocks a docked ferry does not block one that is arriving.
    rig.v.level.game.message_box_owner = 9;
    rig.v.level.game.message_box_state = 5;
    rig.v.level.hero.input.pad.pressed = 0x10;
    rig.update();
    rig.v.level.hero.input.pad.pressed = 0;
    EXPECT_EQ(rig.ferry().state, fst::kTurning);
    EXPECT_EQ(rig.station(), 1) << "the trip's arrival is the new start";
    EXPECT_EQ(i16_of(rig.ferry(), fpv::kArrival), 0);
    // The ferry saves the place where it began to turn. The base was read one tick earlier, so a
    // little travel is allowed for.
    EXPECT_LT(ferry_distance({f32_of(rig.ferry(), fpv::kSavedPosition), f32_of(rig.ferry(), fpv::kSavedPosition + 4),
                        f32_of(rig.ferry(), fpv::kSavedPosition + 8)},
                       there),
              0.1f);
    ASSERT_GT(rig.until(fst::kOnRoute), 0);
    ASSERT_GT(rig.until(fst::kDocked), 0);
    EXPECT_EQ(rig.station(), 0);
    EXPECT_LT(ferry_distance(rig.base(), kStations[0]), 1e-4f);
}

TEST(VoruzizFerry, TheBobbingKeepsTiltAndRollWithinTenDegrees) {
    FerryRig rig;
    for (size_t at : {size_t{112}, size_t{116}})
        test::put_shape_float(rig.v.shapes->cuboids[0], at, at == 112 ? 1.0f : -2.0f);
    rig.place(kFerryA, kStations[0]);
    // Both start on the wrong side of the expected swing of a quarter unit, so the first sample
    // replaces them.
    float highest = -1, lowest = 1;
    for (int n = 0; n < 600; ++n) {
        rig.update();
        const float x = rig.ferry().rotation.x.to_host(), y = rig.ferry().rotation.y.to_host();
        EXPECT_LE(std::fabs(x), 0.17453292f);
        EXPECT_LE(std::fabs(y), 0.17453292f);
        // Station 0 is at height 5, so what remains is the bobbing alone.
        const float z = rig.ferry().position.z.to_host() - 5.0f;
        highest = std::max(highest, z);
        lowest = std::min(lowest, z);
    }
    EXPECT_NEAR(highest, 0.25f, 1e-3f);
    EXPECT_NEAR(lowest, -0.25f, 1e-3f);
}

TEST(VoruzizFerry, ADormantFerryWakesOnEitherGroup) {
    struct Case {
        uint32_t done;  // the group set to 255, 0 none
        uint8_t state;
    };
    for (const Case& c : {Case{6, fst::kDocked}, Case{7, fst::kDocked}, Case{0, fst::kDormant}}) {
        FerryRig rig;
        // A template value unlike the 0 of a dormant ferry, so the check shows that waking takes
        // the setting from the class.
        rig.v.level.classes->templates[kVoruzizFerryClass].kept_in_grid = 3;
        rig.place(kFerryA, kStations[0]);
        rig.update();
        MobyRecord& m = rig.ferry();
        m.state = fst::kDormant;
        // Bit 0 hides the ferry and 0x40 is an unrelated bit. Waking must clear the first and
        // leave the second: 0x41 becomes 0x40.
        m.flags = 0x41;
        if (c.done != 0) rig.v.groups.states[c.done] = 255;
        rig.update();
        EXPECT_EQ(m.state, c.state) << c.done;
        EXPECT_EQ(m.flags, c.done != 0 ? 0x40 : 0x41);
        EXPECT_EQ(m.kept_in_grid, c.done != 0 ? 3 : 0);
    }
}

TEST(VoruzizFerry, ItsInteractionSlotSaysWhetherItIsShown) {
    FerryRig rig;
    auto tables = std::make_shared<TalkTables>();
    tables->level_ranges.assign(20, 0);
    for (size_t level = 15; level < 20; ++level) tables->level_ranges[level] = 10;
    // Level 14's slots start at 4 and the next level's at 10, so the ferry's own slot 2 is entry 4
    // + 2 = 6 of the values, which need at least seven entries.
    tables->level_ranges[14] = 4;
    rig.v.level.game.level_tables = tables;
    rig.v.level.game.interaction_slots[kFerryA] = 2;  // slot 6
    rig.v.level.game.interaction_values.assign(8, 0);
    rig.place(kFerryA, kStations[0]);
    rig.update();
    EXPECT_EQ(rig.v.level.game.interaction_values[6], 1);
    ASSERT_EQ(rig.v.level.game.change_log.size(), 1u);
    rig.update();
    EXPECT_EQ(rig.v.level.game.change_log.size(), 1u) << "no change, no entry";
    // Hidden by hand. The value goes from 1 to 0, and that change adds the second log entry.
    rig.ferry().flags = 0x41;
    rig.update();
    EXPECT_EQ(rig.v.level.game.interaction_values[6], 0);
    EXPECT_EQ(rig.v.level.game.change_log.size(), 2u);
}

// ---- Headless ------------------------------------------------------------------------------

// Two ferries: the hero rides A from station 0 to 1 (B moves to 0), rides
// it back (B withdrawn again) holding confirm near the end, which turns it
// round or sends it off again, then steps off into station 2's call zone.
struct FerryRun {
    FerryRig rig;
    FerryRun() {
        rig.place(kFerryA, kStations[0]);
        rig.place(kFerryB, kStations[1]);
    }
    void tick(uint64_t t) {
        GameState& g = rig.v.level.game;
        // Events and the snapshot are dropped before each tick, so neither carries over from one
        // tick into the digest of the next.
        g.moby_events.clear();
        g.hero_snapshot_cache.reset();
        HeroRecord& hero = rig.v.level.hero;
        // Confirm comes one tick after each boarding, at 21 and 1301. The long hold from 2200 to
        // 2399 meets the ferry on its way in without depending on the exact tick.
        hero.input.pad.pressed = (t == 21 || t == 1301 || (t >= 2200 && t < 2400)) ? 0x10 : 0;
        if (t == 20 || t == 1300) rig.board();
        if (t == 2600) {
            rig.v.step_off();
            rig.v.put_hero(kZones[2][0], kZones[2][1], kZones[2][2]);
        }
        rig.update();
        rig.v.carry_hero(kFerryA, fpv::kMovement);
        rig.v.carry_hero(kFerryB, fpv::kMovement);
    }
};

void ferry_digest(Digest& d, const std::unique_ptr<FerryRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    d.add(r->rig.v.level.hero.position);
    // The recorded requests are not cleared between ticks, so this is a running total; their
    // contents are not part of the digest.
    d.add(r->rig.camera.requests.size());
}

// Pinned results of the run below. The name and the 3000 ticks must match what the test passes,
// and a change to the rig, the script in FerryRun::tick or the ferry's behaviour can alter them.
const test::GoldenDigests kFerryGoldens[] = {
    {"VoruzizFerry", 3000, 0xac10c01cb378cce1,
     {0x0b380597f9290372, 0x442f3b1d158ceaaa, 0xc65523d7094074a5, 0xe672c166c393efc6, 0x2b9247a4082cf600,
      0xce2ce07ffa7f6006, 0x05fe9c98947c75f8, 0xaa96e453b1b3b487, 0x79ce97f90dde91f6, 0xcbc97fd03713ddd5,
      0x129aeddc7c5a6b49, 0x489c176e8b4f06c0, 0x77d263ddc85d9279, 0x9301cdd5966e826b, 0x0fa9b9109ac69fb2,
      0x4110d3ea7add1fe5, 0x45cd1732f661c9d1, 0xd3fac8de19c4c2dc, 0x3ee09d4cbf4d636a, 0x2e8454078b27dbae,
      0x215fb2760ed273c9, 0x5815a9b19f91988f, 0xba3e8ee1dec3ec13, 0xd8d62e3df645569f, 0xd7e4f034e8d2a208,
      0xd102188b4d1eff44, 0x8fbbcb8db2bd2232, 0x1767abb3da2207ce, 0x06e71f02fb776c62, 0x526003041b48b891,
      0x37eb3436946c6481, 0xf4294821fe8e5598, 0x10a984a273d4e2e7, 0x50d83a93f31a9e3d, 0x486bece052ec8d30,
      0xe213e7fe65404812, 0xc8f12c1abfeed715, 0x3222405e85c51e39, 0x6b0e7d0ca177de9b, 0xaa007e252321011f,
      0x29941a1914544f41, 0xb7493f13407a256e, 0x3d34ada48024d7aa, 0x383a4624c98e861f, 0xbcac50f4b4e389ba,
      0xcb3f6b6076cd7ba2, 0xaf944dbd4825c961, 0xb30866911497352a, 0xe788bf143dd4f9ad, 0xe7ce486161694f37,
      0x3e3d8319d04df569}},
};

TEST(VoruzizFerryHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FerryRun>(); };
    const auto tick = [](std::unique_ptr<FerryRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, ferry_digest, 3000);
    // A second run from a fresh rig must agree with the first, which catches state that outlives a
    // run before the pinned values are compared.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ferry_digest, 3000)));
    EXPECT_TRUE(test::matches_golden(kFerryGoldens, "VoruzizFerry", digests));
    // Guards against a run that is repeatable because little happens in it: more than 2500 of the
    // 3000 digests must differ.
    EXPECT_GT(test::distinct_digests(digests), 2500u);
}

TEST(VoruzizFerryHeadless, TheScriptSwapsTheFerriesAndTurnsRound) {
    const auto run = std::make_unique<FerryRun>();
    std::vector<std::pair<uint64_t, uint8_t>> a, b;
    for (uint64_t t = 0; t < 3000; ++t) {
        // States are read before and after the tick, so a list gains at most one entry per ferry
        // and tick, and the first is the docking at tick 0.
        const uint8_t sa = run->rig.ferry(kFerryA).state, sb = run->rig.ferry(kFerryB).state;
        run->tick(t);
        if (run->rig.ferry(kFerryA).state != sa) a.emplace_back(t, run->rig.ferry(kFerryA).state);
        if (run->rig.ferry(kFerryB).state != sb) b.emplace_back(t, run->rig.ferry(kFerryB).state);
    }
    const auto states = [](const std::vector<std::pair<uint64_t, uint8_t>>& v) {
        std::vector<uint8_t> out;
        for (const auto& x : v) out.push_back(x.second);
        return out;
    };
    // A: there (1 to 3, 4, 5, 1), back (3, 4, 5), turned round (7) onto the
    // route again; B withdrawn for the first trip, docked at station 0 on
    // A's arrival, withdrawn again for the way back.
    EXPECT_EQ(states(a), (std::vector<uint8_t>{1, 3, 4, 5, 1, 3, 4, 5, 7, 4}));
    // The step into station 2's zone at tick 2600 adds nothing to either list: A is still on its
    // route and B is withdrawn, and neither is docked to take a call.
    EXPECT_EQ(states(b), (std::vector<uint8_t>{1, 2, 1, 2}));
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a[4].first, b[2].first) << "B docks on the tick A arrives";
    EXPECT_EQ(a[8].first, 2200u) << "the first tick of confirm while arriving";
    // A was bound for station 0 when it turned, so station 0 became the start of the new trip, and
    // its route is code 0.
    EXPECT_EQ(run->rig.station(kFerryA), 0) << "its route code after the turn";
}

}  // namespace
}  // namespace qz::game
