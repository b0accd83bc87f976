// The level-2 stop lift (class 713): its start below stop B with its two
// parts, the wait for its group, the four doors, the rise and the parts
// screwing out, the call from the far stop, the boarding with its walk
// override and camera requests, the ride (sink, jump to the other stop with
// the hero, camera along the path, rise) and its help text; the edge cases
// (doors out of range, no group release, an empty camera path, a missing
// stop, a hero in a body) and a headless run, pinned.
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_lift_713.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace l713 = vazera_lift_713_pvar;

// The lift's row in the table. The hero's ground_hit_moby is compared with this number.
constexpr uint64_t kStopLiftRow = 1;
// Door rows in slot order. The slot decides the direction: even slots slide against their matrix
// row, odd slots along it.
constexpr std::array<uint64_t, 4> kDoors = {2, 3, 4, 5};
constexpr uint8_t kGroup = 3;
// Stop A at (100, 50, 20) facing 0.5, stop B at (140, 60, 20) facing -1.0.
constexpr std::array<float, 3> kStopA = {100.0f, 50.0f, 20.0f}, kStopB = {140.0f, 60.0f, 20.0f};
// The two headings differ so that a test can tell which stop a heading was taken from.
constexpr float kHeadingA = 0.5f, kHeadingB = -1.0f;

// A stop is a cuboid record. The heading put at 120 is the one that comes back in the walk
// override and in the hero's pose heading, so the offset has to match what the lift reads.
formats::ShapeRecord stop_matrix(const std::array<float, 3>& at, float heading) {
    formats::ShapeRecord r = test::cuboid_at(at[0], at[1], at[2]);
    test::put_shape_float(r, 60, 1.0f);
    test::put_shape_float(r, 120, heading);
    return r;
}

// Goes through the PS2 float type, so the tests compare the stored word after its conversion to a
// host float.
float word(const MobyArray& t, uint64_t row, uint64_t at) { return pvar_read_word(t, row, at).to_host(); }
int32_t iword(const MobyArray& t, uint64_t row, uint64_t at) {
    return static_cast<int32_t>(pvar_read_u32(t, row, at));
}

// Owns a small level with the lift, four doors, two stops and a camera path, and runs the lift's
// update alone. Nothing else moves the hero or the doors, so a test sees just what the lift did.
struct Lift713Rig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    LevelGroupRecords groups;
    // While this is true the rig's group records are not handed over, and the lift passes its wait
    // on the second update. Tests of the wait itself set it to false.
    bool neutral_groups = true;
    uint64_t frame = 1;

    // The argument is the number of camera path points; 0 gives a path that exists but is empty.
    explicit Lift713Rig(size_t path_points = 5) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {stop_matrix(kStopA, kHeadingA), stop_matrix(kStopB, kHeadingB)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.current_level = 2;
        PathPoints path;
        for (size_t i = 0; i < path_points; ++i)
            path.push_back({f(120.0f + float(i)), f(40.0f), f(30.0f - float(i)), f(1.0f)});
        // The camera path is entry 1. Its points run from (120, 40, 30) in steps of +1 in x and -1
        // in z, so each point can be told from the others.
        level.game.path_table = {PathPoints{}, path};
        MobyRecord& m = level.table.records[kStopLiftRow];
        m.class_id = kVazeraLift713Class;
        m.state = 0;
        m.respawn_group = kGroup;  // its mission group
        m.group = kGroup + 4;      // its moby group, which the release does not name
        m.flags = 0x0420;
        // Render word, colour and heading get marked values so that the copies on the two parts
        // can be recognised.
        m.render_word = 0x1234;
        m.colour = {10, 20, 30, 40};
        m.rotation = {f(0), f(0), f(0.25f), f(0)};
        m.pvars.assign(l713::kBlock, 0);
        // These are indices: the stops into the cuboid list, the camera path into the path table.
        put_i(l713::kStopA, 0);
        put_i(l713::kStopB, 1);
        put_i(l713::kCameraPath, 1);
        for (uint64_t k = 0; k < 4; ++k) {
            put_i(l713::kDoors + 4 * k, static_cast<int32_t>(kDoors[k]));
            MobyRecord& d = level.table.records[kDoors[k]];
            d.position = {f(10.0f * float(k)), f(0), f(20), f(1)};
            // Door k's first matrix row: (3, 4, 0) scaled by k + 1.
            d.matrix = {};
            // The rows have lengths 5, 10, 15 and 20 but one direction, (0.6, 0.8). Doors that all
            // move by the same step therefore prove that the row is normalised first.
            d.matrix[0] = f(3.0f * float(k + 1));
            d.matrix[1] = f(4.0f * float(k + 1));
        }
        // The origin is more than 100 units from both stops, so the hero does not call the lift
        // until a test moves him.
        level.hero.position = {f(0), f(0), f(0), f(1)};
        groups.level = 2;
    }
    void put_i(uint64_t at, int32_t v) { pvar_write_u32(level.table, kStopLiftRow, at, static_cast<uint32_t>(v)); }
    MobyRecord& lift() { return level.table.records[kStopLiftRow]; }
    // Part references are stored as row + 1, with 0 for none. Call this only while the lift has
    // its parts: a 0 would turn into a huge row number.
    MobyRecord& part(int k) { return level.table.records[uint64_t(iword(level.table, kStopLiftRow, k == 1 ? l713::kPart1 : l713::kPart2) - 1)]; }
    float z() { return lift().position.z.to_host(); }
    float pvar(uint64_t at) { return word(level.table, kStopLiftRow, at); }
    // Sets both ground fields, because the lift looks at the kind as well as the row.
    void stand_on(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kStopLiftRow : 0;
    }
    void update() {
        // Each update gets a fresh context with the next frame number, while the state that lasts
        // stays in the level.
        ServicesContext ctx = level.context(frame++);
        if (!neutral_groups) ctx.level_groups = &groups;
        vazera_lift_713_update(ctx, kStopLiftRow);
    }
    // Ticks until the state is reached (at most `limit`); the ticks taken.
    int until(uint8_t state, int limit = 2000) {
        // Updates before it looks, so at least one tick passes even if the lift is already in that
        // state. It gives -1 when the limit runs out.
        for (int n = 1; n <= limit; ++n) {
            update();
            if (lift().state == state) return n;
        }
        return -1;
    }
    // Reads the tick's displacement, which sits 16 bytes into the movement record. A rider is
    // moved by these numbers.
    std::array<float, 4> movement() {
        std::array<float, 4> d;
        for (size_t i = 0; i < 4; ++i) d[i] = pvar(l713::kMovement + 16 + 4 * i);
        return d;
    }
    // The cache must hold a value. Tests reset it first when they want to prove that a later tick
    // wrote to it.
    const HeroSnapshot& snapshot() { return level.game.hero_snapshot_cache->second; }
};

// ---- Start and wait ------------------------------------------------------------------

TEST(VazeraLift713, StartsBelowStopBWithItsPartsAndThePathRates) {
    // The path rates grow with the number of points: 5 points give 0.005 times 5, or 0.025 a tick.
    // An empty path, index -1 and index 7 all give rates of 0 and still let the lift start.
    struct Case {
        int32_t path;
        size_t points;
        float rate_of;  // point count
    };
    for (const Case& c : {Case{1, 5, 5.0f}, Case{1, 0, 0.0f}, Case{-1, 5, 0.0f}, Case{7, 5, 0.0f}}) {
        Lift713Rig rig(c.points);
        rig.put_i(l713::kCameraPath, c.path);
        rig.update();
        MobyRecord& m = rig.lift();
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.scene_state, 1) << "stop A next";
        // The start puts the lift 6 units under stop B, at 20 - 6 = 14, and the parts 1 unit under
        // that.
        EXPECT_EQ(m.position, (Ps2Vec{f(140), f(60), f(14), f(1)}));
        EXPECT_EQ(rig.pvar(l713::kPathTopSpeed), 0.0050000004f * c.rate_of) << c.path;
        EXPECT_EQ(rig.pvar(l713::kPathAcceleration), 2.7777782e-5f * c.rate_of) << c.path;
        EXPECT_EQ(rig.pvar(l713::kPart1Offset), -1.0f);
        EXPECT_EQ(rig.pvar(l713::kPart2Offset), -1.0f);
        for (int k : {1, 2}) {
            const MobyRecord& p = rig.part(k);
            EXPECT_EQ(p.class_id, k == 1 ? kVazeraLiftPart1Class : kVazeraLiftPart2Class);
            EXPECT_EQ(p.position, (Ps2Vec{f(140), f(60), f(13), f(1)}));
            EXPECT_EQ(p.rotation.x, m.rotation.x);
            EXPECT_EQ(p.spawn_mark, 64);
            EXPECT_EQ(p.always_active, 1);
            EXPECT_EQ(p.render_word, 0x1234u);
            EXPECT_EQ(p.colour, m.colour);
            EXPECT_EQ(p.flags, m.flags);
            // One unit below the lift: 56 degrees on from its heading.
            EXPECT_EQ(p.rotation.z.to_host(), 0.25f + -1.0f * -56.0f * 0.017453292f);
        }
    }
    Lift713Rig short_block;
    // One byte short of the block, the update leaves the record as it was, state included.
    short_block.lift().pvars.resize(l713::kBlock - 1);
    short_block.update();
    EXPECT_EQ(short_block.lift().state, 0) << "a block of 183 bytes: nothing";
    EXPECT_EQ(short_block.lift().activation_distance, 0);
}

// The distance is taken over all three axes and a jump must be more than 4: exactly 4 down is
// stored as -4, while 3 and 4 across make 5 and store zeros. The limit keeps a rider from being
// dragged along when the lift is placed somewhere else.
TEST(VazeraLift713, TheStartsMoveIsRecordedUnlessItJumpsMoreThanFourUnits) {
    struct Case {
        std::array<float, 3> placed;
        std::array<float, 3> recorded;  // the start tick's displacement as stored
    };
    // Stop B's place below the floor is (140, 60, 14).
    const Case cases[] = {
        {{140, 60, 20}, {0, 0, 0}},   // 6 down: a jump
        {{140, 60, 18}, {0, 0, -4}},  // exactly 4: a move
        {{143, 60, 14}, {-3, 0, 0}},
        {{145, 60, 14}, {0, 0, 0}},
        {{143, 64, 14}, {0, 0, 0}},   // 3 and 4 across: 5
        {{141, 61, 16}, {-1, -1, -2}},
    };
    for (const Case& c : cases) {
        Lift713Rig rig;
        rig.lift().position = {f(c.placed[0]), f(c.placed[1]), f(c.placed[2]), f(1)};
        rig.update();
        const std::array<float, 4> m = rig.movement();
        EXPECT_EQ((std::array<float, 3>{m[0], m[1], m[2]}), c.recorded) << c.placed[0] << " " << c.placed[2];
        EXPECT_EQ(m[3], 0.0f);
    }
}

// The lift must go on without its parts: it still opens and rises, then stays in state 4, because
// the move to state 5 needs both parts out.
TEST(VazeraLift713, WithoutFreeSlotsThePartsAreNoneAndTheLiftWaitsInStateFour) {
    Lift713Rig rig;
    // State 0 marks a row as in use, so filling the dynamic rows with it leaves no slot for the
    // parts.
    for (uint64_t s = rig.level.table.first_dynamic; s < rig.level.table.size(); ++s)
        rig.level.table.records[s].state = 0;
    rig.update();
    EXPECT_EQ(iword(rig.level.table, kStopLiftRow, l713::kPart1), 0);
    EXPECT_EQ(iword(rig.level.table, kStopLiftRow, l713::kPart2), 0);
    EXPECT_GT(rig.until(4), 0);
    for (int n = 0; n < 300; ++n) rig.update();
    EXPECT_EQ(rig.lift().state, 4) << "no parts: never out";
}

// The wait ends by a kind-2 request for the mission group, 3, or by the value 255 for that group
// in the table; 254 is not enough. The moby group, 7, must not release it.
TEST(VazeraLift713, WaitsForItsGroupsReleaseThenCountsThirtyFramesOfDoors) {
    struct Case {
        const char* what;
        bool request;
        uint8_t table_state;
        bool proceeds;
    };
    const Case cases[] = {{"a kind-2 request for its group", true, 0, true},
                          {"a kind-2 request for its moby group", false, 0, false},
                          {"its group complete in the table", false, 255, true},
                          {"neither", false, 254, false}};
    for (const Case& c : cases) {
        Lift713Rig rig;
        rig.neutral_groups = false;
        rig.groups.states[kGroup] = c.table_state;
        // Two near misses come before the right request, one with the wrong group and one with the
        // wrong kind. The search has to look past them and compare both fields.
        if (c.request) rig.level.game.flow_requests.push_back({2, kGroup + 1, 0});
        if (c.request) rig.level.game.flow_requests.push_back({1, kGroup, 0});
        if (c.request) rig.level.game.flow_requests.push_back({2, kGroup, 0});
        if (!c.request && c.table_state == 0) rig.level.game.flow_requests.push_back({2, kGroup + 4, 0});
        // The first update starts the lift, the second is the first to test for the release.
        rig.update();
        rig.update();
        EXPECT_EQ(rig.lift().state, c.proceeds ? 2 : 1) << c.what;
        if (c.proceeds) { EXPECT_EQ(iword(rig.level.table, kStopLiftRow, l713::kDoorCountdown), 30) << c.what; }
    }
}

// Index -1, -7, 11 or 99 names no door and is passed over, while the other slots still move. With
// the unit row (0.6, 0.8), an even slot moves by about (-0.05, -0.067) a tick and an odd slot by
// the opposite; height stays.
TEST(VazeraLift713, DoorsSlideAlongTheirFirstRowAndOnesOutOfRangeAreIgnored) {
    struct Case {
        std::array<int32_t, 4> doors;
    };
    for (const Case& c : {Case{{2, 3, 4, 5}}, Case{{-1, 3, 99, 5}}, Case{{2, 11, 4, -7}}}) {
        Lift713Rig rig;
        for (uint64_t k = 0; k < 4; ++k) rig.put_i(l713::kDoors + 4 * k, c.doors[k]);
        // Door 4's row has no length: it stays.
        rig.level.table.records[4].matrix = {};
        // The doors are still closed when state 2 is entered, so positions noted after these two
        // updates are the ones before the first slide.
        rig.update();
        rig.update();
        ASSERT_EQ(rig.lift().state, 2);
        std::array<Ps2Vec, 4> before;
        for (uint64_t k = 0; k < 4; ++k) before[k] = rig.level.table.records[kDoors[k]].position;
        rig.update();
        for (uint64_t k = 0; k < 4; ++k) {
            const Ps2Vec& p = rig.level.table.records[kDoors[k]].position;
            const bool named = c.doors[k] == int32_t(kDoors[k]);
            const float step = k % 2 == 0 ? -0.083333336f : 0.083333336f;
            const bool moves = named && kDoors[k] != 4;
            EXPECT_EQ(p.x.to_host(), moves ? before[k].x.to_host() + 0.6f * step : before[k].x.to_host()) << k;
            EXPECT_EQ(p.y.to_host(), moves ? before[k].y.to_host() + 0.8f * step : before[k].y.to_host()) << k;
            EXPECT_EQ(p.z, before[k].z);
        }
    }
    Lift713Rig rig;
    rig.update();
    rig.update();
    // Counted before the doors run, so that the whole opening is shown to raise a single event, at
    // its end.
    const size_t events = rig.level.game.moby_events.size();
    EXPECT_EQ(rig.until(3), 30) << "30 frames: the countdown ends on its 30th door tick";
    EXPECT_EQ(rig.level.game.moby_events.size(), events + 1);
    EXPECT_EQ(rig.level.game.moby_events.back().sound, 1);
}

// ---- Rise, parts, call ---------------------------------------------------------------

TEST(VazeraLift713, RisesToStopAsHeightThenScrewsItsPartsOut) {
    // The climb goes from 14 to 20 at no more than 0.1333 a tick, with the parts carried 1 unit
    // below the lift. They move out once it has arrived, to 2 above and 4 below.
    Lift713Rig rig;
    rig.until(3);
    float last = rig.z();
    int ticks = 0;
    while (rig.lift().state == 3) {
        rig.update();
        ++ticks;
        EXPECT_LE(rig.z() - last, 0.13333334f + 1e-6f);
        EXPECT_EQ(rig.part(1).position.z.to_host(), rig.z() - 1.0f) << "carried at its offset";
        last = rig.z();
    }
    EXPECT_EQ(rig.lift().state, 4);
    EXPECT_GE(rig.z(), 20.0f - 0.0001f);
    EXPECT_EQ(rig.level.game.moby_events.back().sound, 0);
    EXPECT_GT(rig.until(5), 20);
    EXPECT_NEAR(rig.part(1).position.z.to_host() - rig.z(), 2.0f, 0.0001f);
    EXPECT_NEAR(rig.part(2).position.z.to_host() - rig.z(), -4.0f, 0.0001f);
    // Four units down turn the part by 4 times 56 = 224 degrees, or 3.91 radians. With the heading
    // of 0.25 that is 4.16, which wraps to about -2.12.
    EXPECT_NEAR(rig.part(2).rotation.z.to_host(),
                std::remainder(0.25f + 4.0f * 56.0f * 0.017453292f, 6.2831855f), 1e-4f);
}

// After the start the lift stands at stop B, so A is the far stop. A hero 15.9 units from A calls
// the lift; at exactly 16 he does not, nor does a hero at the stop where it already stands. A
// called lift is placed 6 under the far stop and rises again from state 3.
TEST(VazeraLift713, TheHeroAtTheFarStopCallsItThereAndTheJumpIsNoMovement) {
    Lift713Rig rig;
    rig.until(5);
    rig.update();
    EXPECT_EQ(rig.lift().state, 5) << "the hero is far from both";
    struct Case {
        std::array<float, 3> hero;
        bool calls;
    };
    for (const Case& c : {Case{{100, 50, 35.9f}, true}, Case{{100, 50, 36.0f}, false}, Case{{140, 60, 20}, false}}) {
        Lift713Rig r;
        r.until(5);
        r.level.hero.position = {f(c.hero[0]), f(c.hero[1]), f(c.hero[2]), f(1)};
        r.update();
        EXPECT_EQ(r.lift().state, c.calls ? 3 : 5) << c.hero[2];
        if (!c.calls) continue;
        EXPECT_EQ(r.lift().scene_state, 0) << "stop B next";
        EXPECT_EQ(r.lift().position, (Ps2Vec{f(100), f(50), f(14), f(1)}));
        EXPECT_EQ(r.pvar(l713::kPart1Offset), -1.0f);
        EXPECT_EQ(r.part(2).position.z.to_host(), 13.0f);
        // From B to A is about 41 units, so the displacement is stored as zeros and a rider would
        // stay where he is.
        EXPECT_EQ(r.movement(), (std::array<float, 4>{0, 0, 0, 0})) << "a jump of more than 4";
        EXPECT_EQ(r.level.game.moby_events.back().sound, 1);
    }
    // A far-stop byte of neither 0 nor 1 skips the call, the hero at either stop.
    for (const std::array<float, 3>& at : {kStopA, kStopB}) {
        Lift713Rig odd;
        odd.until(5);
        // The byte is forced to a value that stands for neither stop.
        odd.lift().scene_state = 2;
        odd.level.hero.position = {f(at[0]), f(at[1]), f(at[2]), f(1)};
        odd.update();
        EXPECT_EQ(odd.lift().state, 5) << at[0];
    }
}

// ---- Boarding ------------------------------------------------------------------------

TEST(VazeraLift713, BoardsOnlyAHeroStandingOnItUnheldAndInNoBody) {
    struct Case {
        const char* what;
        uint64_t ground_kind, ground_moby;
        uint16_t hold;
        uint8_t body;
        bool boards;
    };
    const Case cases[] = {{"on it", 1, kStopLiftRow, 0, 0, true},        {"on it, another kind", 2, kStopLiftRow, 0, 0, true},
                          {"held", 1, kStopLiftRow, 1, 0, false},        {"in a body", 1, kStopLiftRow, 0, 3, false},
                          {"on another moby", 1, 2, 0, 0, false}, {"not on a moby", 0, kStopLiftRow, 0, 0, false}};
    for (const Case& c : cases) {
        Lift713Rig rig;
        rig.until(5);
        rig.level.hero.ground_hit_kind = c.ground_kind;
        rig.level.hero.ground_hit_moby = c.ground_moby;
        rig.level.hero.ground_hold = c.hold;
        rig.level.hero.active_body = c.body;
        rig.update();
        EXPECT_EQ(rig.lift().state, c.boards ? 6 : 5) << c.what;
    }
}

// The camera's kind-1 request as its two records: (1, x, y, z) and (1, -pitch, yaw).
struct CameraRecords {
    std::array<float, 3> point;
    float minus_pitch, yaw;
};
// The records are raw bytes, so the fields are copied out rather than cast. The leading 1 is 4
// bytes wide in the first record and 8 in the second, which puts the point at 4 and the angles at
// 8 and 12. A request of another kind makes std::get throw and fails the test.
CameraRecords camera_of(const SceneRequest& r) {
    const auto& pair = std::get<SceneRecordPair>(r.body);
    int32_t one;
    uint64_t one64;
    CameraRecords c;
    std::memcpy(&one, pair.records[0].data(), 4);
    std::memcpy(c.point.data(), pair.records[0].data() + 4, 12);
    std::memcpy(&one64, pair.records[1].data(), 8);
    std::memcpy(&c.minus_pitch, pair.records[1].data() + 8, 4);
    std::memcpy(&c.yaw, pair.records[1].data() + 12, 4);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(one64, 1u);
    return c;
}

// The view at the lift from point p, `rise` over the lift, plainly written.
std::array<float, 2> plain_view(const Ps2Vec& lift, const std::array<float, 3>& p, float rise) {
    const float lx = lift.x.to_host(), ly = lift.y.to_host(), lz = lift.z.to_host();
    const float yaw = (lx - p[0] == 0.0f && ly - p[1] == 0.0f) ? 0.0f : std::atan2(ly - p[1], lx - p[0]);
    const float hh = rise + lz - p[2];
    const float dx = p[0] - lx, dy = p[1] - ly;
    // The height is part of this distance: for the numbers above it is sqrt(64 + 400 + 400) =
    // 29.4, giving a pitch of about -0.266.
    const float run = std::sqrt(hh * hh + dx * dx + dy * dy);
    return {yaw, (hh == 0.0f && run == 0.0f) ? 0.0f : std::atan2(hh, run)};
}

// With stop A next the camera runs the path forward, from 0 to the last index 4; with stop B next
// it runs backward from 4 to 0. The heading belongs to the stop the hero boards at, not to the one
// he rides to.
TEST(VazeraLift713, BoardingWalksTheHeroToItsMiddleAndAimsTheCameraFromThePath) {
    struct Case {
        uint8_t next;  // +307 when the hero boards
        int32_t end;
        float parameter;
        float heading;          // the near stop's
        size_t point;           // the camera's first point
    };
    for (const Case& c : {Case{1, 4, 0.0f, kHeadingB, 0}, Case{0, 0, 4.0f, kHeadingA, 4}}) {
        Lift713Rig rig;
        rig.until(5);
        // Only the byte is changed; the lift still stands at B. That is why the middle is checked
        // against the lift's own position and not against a stop.
        rig.lift().scene_state = c.next;
        rig.level.view_position = {f(7), f(8), f(9), f(1)};
        // Leaves just the boarding tick's requests, so that their count of three and their order
        // can be checked: view point, vector pair, then camera.
        rig.level.game.scene_requests.clear();
        rig.stand_on(true);
        rig.update();
        ASSERT_EQ(rig.lift().state, 6);
        EXPECT_EQ(iword(rig.level.table, kStopLiftRow, l713::kPathEnd), c.end);
        EXPECT_EQ(rig.pvar(l713::kPathParameter), c.parameter);
        EXPECT_EQ(iword(rig.level.table, kStopLiftRow, l713::kRideCountdown), 180);
        // The walk override: the lift's middle and the near stop's heading.
        const HeroOverride& o = rig.snapshot().overrides[0];
        EXPECT_EQ(o.kind, 4);
        float block[4];
        // The block holds the target's x, y and z and then the heading, as four floats in a row.
        std::memcpy(block, o.block.data(), 16);
        EXPECT_EQ(block[0], rig.lift().position.x.to_host());
        EXPECT_EQ(block[1], rig.lift().position.y.to_host());
        EXPECT_EQ(block[2], rig.z());
        EXPECT_EQ(block[3], c.heading);
        const std::vector<SceneRequest>& s = rig.level.game.scene_requests;
        ASSERT_EQ(s.size(), 3u);
        const auto& points = std::get<ScenePoints>(s[0].body);
        EXPECT_EQ(points.sub_kind, 3);
        EXPECT_EQ(points.value, 240);
        EXPECT_EQ(points.point, (std::array<Ps2Float, 3>{f(7), f(8), f(9)}));
        EXPECT_EQ(points.second, (std::array<Ps2Float, 3>{}));
        EXPECT_EQ(s[1].code, scene_kind::kVectorPair);
        float v[6];
        std::memcpy(v, std::get<ScenePayload>(s[1].body).bytes.data(), 24);
        EXPECT_EQ((std::array<float, 6>{v[0], v[1], v[2], v[3], v[4], v[5]}),
                  (std::array<float, 6>{0.02f, 0.01f, 0.0f, 0.02f, 0.01f, 0.0f}))
            << "each vector written y, x, z";
        const CameraRecords cam = camera_of(s[2]);
        const PathPoints& path = rig.level.game.path_table[1];
        const std::array<float, 3> d = {path[c.point].x.to_host(), path[c.point].y.to_host(),
                                        path[c.point].z.to_host()};
        EXPECT_EQ(cam.point, d);
        // The view aims 2 units above the lift while boarding; during the ride it aims 8 above.
        const std::array<float, 2> a = plain_view(rig.lift().position, d, 2.0f);
        EXPECT_EQ(cam.yaw, a[0]);
        EXPECT_EQ(cam.minus_pitch, -a[1]);
    }
}

// Hero state 103 starts the ride. A walk in 101 is given up when the countdown reaches 0. In 102
// with the countdown at 0, the override depends on his speed: under 0.045 it is 0, from there on
// 3. Any other state ends boarding with no override. The ways out other than the ride lead to
// state 13 and send the level scene request.
TEST(VazeraLift713, TheRideStartsWhenTheWalkTurnsAndEndsWhenItStopsOrTimesOut) {
    struct Case {
        const char* what;
        uint32_t hero_state;
        uint32_t countdown;
        float speed;
        uint8_t state;
        bool scene5;
        int64_t slot0;  // the override's state, -1 none
        uint8_t slot0_flag;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The speed is compared with its sign, so infinitely backwards counts as below the limit. The
    // values close to 0.045 fix on which side the limit itself falls.
    const Case cases[] = {
        {"walking, the countdown runs", 101, 5, 0.0f, 6, false, -1, 0},
        {"walking, its last tick", 101, 1, 0.0f, 13, true, 0, 1},
        {"stopping, run out, still", 102, 0, 0.04f, 13, true, 0, 1},
        {"stopping, run out, moving", 102, 0, 0.05f, 13, true, 3, 1},
        {"stopping, run out, at the limit", 102, 0, 0.045f, 13, true, 3, 1},
        {"stopping, run out, just past the limit", 102, 0, 0.0455f, 13, true, 3, 1},
        {"stopping, run out, just under the limit", 102, 0, 0.0449999f, 13, true, 0, 1},
        {"stopping, infinitely fast", 102, 0, inf, 13, true, 3, 1},
        {"stopping, infinitely backwards", 102, 0, -inf, 13, true, 0, 1},
        {"turning", 103, 5, 0.0f, 7, false, 114, 0},
        {"anything else", 2, 5, 0.0f, 13, true, -1, 0},
    };
    for (const Case& c : cases) {
        Lift713Rig rig;
        rig.until(5);
        rig.stand_on(true);
        rig.update();
        ASSERT_EQ(rig.lift().state, 6);
        rig.level.game.scene_requests.clear();
        // The boarding tick has already stored an override. Without this reset the cases that
        // expect none would find the old one.
        rig.level.game.hero_snapshot_cache.reset();
        // Set after boarding, which itself writes 180. A value of 1 makes the coming update the
        // last tick of the walk.
        rig.put_i(l713::kRideCountdown, static_cast<int32_t>(c.countdown));
        rig.level.hero.state = c.hero_state;
        rig.level.hero.frame_speed = Ps2Float::from_host(c.speed);
        const size_t events = rig.level.game.moby_events.size();
        rig.update();
        EXPECT_EQ(rig.lift().state, c.state) << c.what;
        EXPECT_EQ(!rig.level.game.scene_requests.empty(), c.scene5) << c.what;
        if (c.scene5) { EXPECT_EQ(rig.level.game.scene_requests.back().code, scene_kind::kLevel); }
        if (c.slot0 < 0) {
            EXPECT_FALSE(rig.level.game.hero_snapshot_cache.has_value()) << c.what;
        } else {
            const HeroOverride& o = rig.snapshot().overrides[0];
            EXPECT_EQ(o.kind, 0) << c.what;
            EXPECT_EQ(o.word_arg, uint32_t(c.slot0)) << c.what;
            EXPECT_EQ(o.byte_arg, c.slot0_flag) << c.what;
        }
        EXPECT_EQ(rig.level.game.moby_events.size(), events + (c.state == 7 ? 1 : 0)) << c.what;
        if (c.state == 7) { EXPECT_EQ(rig.level.game.moby_events.back().sound, 2); }
    }
}

// ---- The ride ------------------------------------------------------------------------

// Boards and turns: the lift in state 7.
void board(Lift713Rig& rig) {
    rig.until(5);
    rig.stand_on(true);
    rig.level.hero.position = rig.lift().position;
    rig.update();
    rig.level.hero.state = 103;
    rig.update();
    ASSERT_EQ(rig.lift().state, 7);
}

TEST(VazeraLift713, SinksJumpsToTheOtherStopWithTheHeroAndFollowsThePath) {
    Lift713Rig rig;
    board(rig);
    // The ride waits in state 7 until the parts are drawn back to 1 unit below the lift; state 8
    // is the sinking.
    rig.until(8);
    EXPECT_NEAR(rig.part(1).position.z.to_host() - rig.z(), -1.0f, 0.01f);
    // Sinking: the movement record carries the hero down with it.
    rig.level.hero.position = {f(140), f(60), f(20.5f), f(1)};
    float from = rig.z();
    // The height from before the latest update is kept, so the stored displacement can be compared
    // with the real change in height. The loop ends as soon as the lift has left 20.
    for (int n = 0; n < 4 && rig.z() == 20.0f; ++n) {  // the rise's last speed braked away first
        from = rig.z();
        rig.update();
    }
    EXPECT_LT(rig.movement()[2], 0.0f);
    EXPECT_EQ(rig.movement()[2], rig.z() - from);
    const int sink = rig.until(9);
    EXPECT_GT(sink, 40);
    EXPECT_EQ(rig.lift().scene_state, 0);
    EXPECT_EQ(rig.lift().position, (Ps2Vec{f(100), f(50), f(14), f(1)})) << "below stop A";
    EXPECT_EQ(rig.movement(), (std::array<float, 4>{0, 0, 0, 0})) << "the jump moves no rider";
    // The speed changes sign at the jump, so the lift starts upward under stop A without stopping
    // first.
    EXPECT_GT(rig.pvar(l713::kSpeed), 0.0f) << "its sinking speed turned round";
    const HeroSnapshot& s = rig.snapshot();
    // The hero keeps his place relative to the stop: (140, 60, 20.5) moved by (-40, -10, 0) gives
    // (100, 50, 20.5). The displacement of zero and this placement belong together; if both moved
    // him he would be shifted twice.
    EXPECT_EQ(s.pose_position, (std::array<Ps2Float, 3>{f(100), f(50), f(20.5f)})) << "moved by A - B";
    EXPECT_EQ(s.pose_heading[0], f(kHeadingA));
    const SceneRequest& r4 = rig.level.game.scene_requests.back();
    // The request's low byte is its kind and the next byte its sub-value, here 2.
    EXPECT_EQ(r4.code, scene_kind::kSubValue | 2 << 8);
    EXPECT_EQ(r4.argument, 180u);

    // The camera: one kind-1 request a tick along the path, from its first
    // point to its last (the boarding at stop B ran it forward).
    rig.level.game.scene_requests.clear();
    int ticks = 0;
    float last = -1.0f;
    while (rig.lift().state == 9 && ticks < 2000) {
        rig.update();
        ++ticks;
        const CameraRecords cam = camera_of(rig.level.game.scene_requests.back());
        const float t = rig.pvar(l713::kPathParameter);
        EXPECT_GE(t, last);
        last = t;
        // The expected point is sampled anew from the parameter the lift has just stored, so
        // camera and parameter must agree on every tick.
        const PathSample p = path_sample(rig.level.game.path_table[1], 5, false, t, true);
        EXPECT_EQ(cam.point, (std::array<float, 3>{p.position[0], p.position[1], p.position[2]}));
        const std::array<float, 2> a = plain_view(rig.lift().position, cam.point, 8.0f);
        EXPECT_EQ(cam.yaw, a[0]);
        EXPECT_EQ(cam.minus_pitch, -a[1]);
    }
    EXPECT_EQ(rig.lift().state, 10);
    // Cleared before the loop, so equal numbers mean one camera request a tick with none left out
    // or doubled.
    EXPECT_EQ(rig.level.game.scene_requests.size(), size_t(ticks));
    // The last of 5 points has index 4. At 0.025 a tick that takes at least 160 ticks, so the
    // check for more than 100 leaves room.
    EXPECT_GE(rig.pvar(l713::kPathParameter), 4.0f);
    EXPECT_GT(ticks, 100);
    rig.until(11);
    EXPECT_GE(rig.z(), 20.0f);
    // Makes sure the override checked below was written after the lift had arrived.
    rig.level.game.hero_snapshot_cache.reset();
    rig.until(13);
    EXPECT_EQ(rig.level.game.scene_requests.back().code, scene_kind::kLevel);
    EXPECT_EQ(rig.snapshot().overrides[0].kind, 0);
    EXPECT_EQ(rig.snapshot().overrides[0].byte_arg, 1);
    // State 13 holds until the hero has stepped off. Without it he would board again at once,
    // since he still stands on the lift.
    rig.update();
    EXPECT_EQ(rig.lift().state, 13) << "while he stands on it";
    rig.stand_on(false);
    rig.update();
    EXPECT_EQ(rig.lift().state, 5);
}

// The end is the point count less 1 going forward, so -1 here, and 0 going back. In both
// directions the first camera tick finds the parameter at its end, and the view is taken from (0,
// 0, 0).
TEST(VazeraLift713, AnEmptyCameraPathStillRunsTheRide) {
    for (uint8_t next : {uint8_t{1}, uint8_t{0}}) {
        Lift713Rig rig(0);
        rig.until(5);
        rig.lift().scene_state = next;
        // Bound for stop B next: it stands at stop A.
        if (next == 0) rig.lift().position = {f(kStopA[0]), f(kStopA[1]), f(kStopA[2]), f(1)};
        board(rig);
        EXPECT_EQ(iword(rig.level.table, kStopLiftRow, l713::kPathEnd), next == 1 ? -1 : 0);
        rig.until(9);
        rig.level.game.scene_requests.clear();
        rig.update();
        EXPECT_EQ(rig.lift().state, 10) << "the parameter is at its end at once";
        const CameraRecords cam = camera_of(rig.level.game.scene_requests.back());
        EXPECT_EQ(cam.point, (std::array<float, 3>{0, 0, 0}));
        EXPECT_EQ(rig.until(13, 400) > 0, true);
    }
}

// Index 9 has no cuboid. The missing stop is the one being left, and the jump to the existing one
// is still not made.
TEST(VazeraLift713, AMissingStopEndsTheSinkingUpdateWithItsByteTurned) {
    Lift713Rig rig;
    board(rig);
    rig.until(8);
    rig.put_i(l713::kStopB, 9);
    // The byte turns at the bottom before the stops are looked up. The update then ends early, so
    // state 8 and the displacement of the last sinking tick both remain.
    for (int n = 0; n < 200 && rig.lift().scene_state == 1; ++n) rig.update();
    EXPECT_EQ(rig.lift().scene_state, 0);
    EXPECT_EQ(rig.lift().state, 8);
    const std::array<float, 4> record = rig.movement();
    const Ps2Vec at = rig.lift().position;
    EXPECT_NE(record[2], 0.0f) << "the last store was the sinking tick's";
    // Each further tick turns the byte again, and x shows that the lift stays where it sank.
    rig.update();
    EXPECT_EQ(rig.lift().scene_state, 1) << "turned again on the next tick";
    EXPECT_EQ(rig.lift().position.x, at.x);
}

// The clock runs at 216000 ticks an hour and a stamp counts 600 of them, so stamp 10 means 6000.
// More than an hour must have passed since the stamp: 216001 asks, 216000 does not.
TEST(VazeraLift713, TheRidesEndRaisesItsHelpTextAfterAnHourUnlessMetOnThisLevel) {
    struct Case {
        const char* what;
        uint32_t clock;
        uint16_t stamp;
        uint32_t mask;
        bool asks;
    };
    const Case cases[] = {
        {"an hour and a tick", 216001, 0, 0, true},
        {"exactly an hour", 216000, 0, 0, false},
        {"an hour past the stamp", 216001 + 6000, 10, 0, true},
        {"within an hour of the stamp", 216000 + 6000, 10, 0, false},
        {"met on another level", 216001, 0, 0x80000002u, true},
        {"met on this level", 216001, 0, 0x80000004u, false},
    };
    for (const Case& c : cases) {
        Lift713Rig rig;
        HelpState& help = rig.level.game.help_state;
        help.help_table = std::make_shared<std::vector<uint16_t>>(300, 0);
        set_hint_slot_record(help, kLiftHelpStampSlot, {0, 0, int16_t(c.stamp)});
        set_hint_slot_record(help, kLiftHelpSlot, {int32_t(c.mask), 0, 0});
        rig.level.game.help_state.progress.play_time = c.clock;
        board(rig);
        rig.until(13);
        // A reset word of -1 means that no text was asked for.
        EXPECT_EQ(rig.level.game.help_state.reset_word, c.asks ? kLiftHelpMessage : -1) << c.what;
        if (c.asks) { EXPECT_EQ(rig.level.game.help_state.pending_index, kLiftHelpSlot) << c.what; }
    }
}

// Enters states that the normal ride does not pass through by writing them from outside. State 12
// rises to the stop and goes to 5, 16 and 17 both lead to 15, 14 spawns parts first, and 18 leaves
// the lift alone.
TEST(VazeraLift713, OutsideStatesRiseSpawnAndRetractTheParts) {
    Lift713Rig rig;
    rig.until(5);
    rig.lift().state = 12;
    rig.lift().position.z = f(19.95f);
    rig.update();
    EXPECT_EQ(rig.lift().state, 5);
    // One step of 0.0667 takes the lift from 19.95 to about 20.017. It is not set back to the
    // stop's exact height.
    EXPECT_EQ(rig.z(), 19.95f + 0.06666667f);
    for (uint8_t s : {uint8_t{16}, uint8_t{17}}) {
        rig.lift().state = s;
        rig.update();
        EXPECT_EQ(rig.lift().state, 15);
    }
    // Long enough for both parts to finish moving, from 2 above and 4 below to the height of the
    // lift itself.
    for (int n = 0; n < 200; ++n) rig.update();
    EXPECT_NEAR(rig.part(1).position.z.to_host(), rig.z(), 1e-4f) << "retracted into the lift";
    EXPECT_NEAR(rig.part(2).position.z.to_host(), rig.z(), 1e-4f);
    const int32_t first = iword(rig.level.table, kStopLiftRow, l713::kPart1);
    rig.lift().state = 14;
    rig.update();
    EXPECT_EQ(rig.lift().state, 15);
    EXPECT_NE(iword(rig.level.table, kStopLiftRow, l713::kPart1), first) << "a fresh pair";
    rig.lift().state = 18;
    const Ps2Vec at = rig.lift().position;
    rig.update();
    EXPECT_EQ(rig.lift().state, 18);
    EXPECT_EQ(rig.lift().position, at);
}

// ---- Parts ---------------------------------------------------------------------------

TEST(VazeraLift713, TheScrewTurnsFiftySixDegreesAUnitWrappedAsThePlainModel) {
    struct Case {
        float heading, below;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{0.0f, 1.0f},  {3.0f, -0.5f}, {-3.0f, 0.5f}, {0.0f, -3.2f},
                          {0.0f, 3.21f}, {3.1415927f, 0.0f}, {nan, 0.0f}, {-3.1415927f, 0.0f}};
    for (const Case& c : cases) {
        MobyArray t;
        t.records.resize(2);
        t.records[0].rotation.z = f(c.heading);
        t.records[0].position.z = f(10.0f);
        t.records[1].position.z = f(10.0f - c.below);
        vazera_lift_713_screw_part(t, 1, 0);
        // The height goes through 10 and back, as it does in the records, so both sides round
        // alike.
        float v = c.heading + ((10.0f - c.below) - 10.0f) * -56.0f * 0.017453292f;
        const float pi = 3.14159265f;
        // The range includes -pi but not pi: a heading of pi comes out at the other end, while -pi
        // stays as it is. Taking pi away twice keeps the rounding of the exact comparison, and a
        // NaN takes this branch and stays NaN.
        if (v >= pi || v != v) v = v - pi - pi;
        else if (v < -pi) v = v + pi + pi;
        const float got = t.records[1].rotation.z.to_host();
        // NaN differs from itself, so comparing the result with itself is the test for it.
        if (v != v) { EXPECT_NE(got, got); }
        else EXPECT_EQ(got, v) << c.heading << " " << c.below;
    }
}

// The references 3 and 4 mean rows 2 and 3, at 2 above and 4 below the lift. Both parts must be
// there and both offsets must fit, so one right part does not make up for the other.
TEST(VazeraLift713, PartsAtNeedsBothPartsWithinTheTolerance) {
    MobyArray t;
    t.records.resize(4);
    t.records[1].pvars.assign(l713::kBlock, 0);
    t.records[1].position.z = f(10.0f);
    t.records[2].position.z = f(12.0f);
    t.records[3].position.z = f(6.0f);
    EXPECT_FALSE(vazera_lift_713_parts_at(t, 1, 2.0f, -4.0f, 0.01f)) << "no parts";
    pvar_write_u32(t, 1, l713::kPart1, 3);
    EXPECT_FALSE(vazera_lift_713_parts_at(t, 1, 2.0f, -4.0f, 0.01f)) << "one part";
    pvar_write_u32(t, 1, l713::kPart2, 4);
    EXPECT_TRUE(vazera_lift_713_parts_at(t, 1, 2.0f, -4.0f, 0.01f));
    EXPECT_FALSE(vazera_lift_713_parts_at(t, 1, 2.0f, -3.98f, 0.01f));
    // The difference must be smaller than the tolerance. The heights and 0.5 are exact in binary,
    // so 2.5 against 2.0 really tests the limit; 2.25 lies inside it.
    EXPECT_FALSE(vazera_lift_713_parts_at(t, 1, 2.5f, -4.0f, 0.5f)) << "exactly the tolerance off";
    EXPECT_TRUE(vazera_lift_713_parts_at(t, 1, 2.25f, -4.0f, 0.5f));
    EXPECT_FALSE(vazera_lift_713_parts_at(t, 1, 1.5f, -4.0f, 0.01f));
    EXPECT_TRUE(vazera_lift_713_parts_at(t, 1, 2.005f, -4.005f, 0.01f));
}

// Unlike a door index out of range, which is ignored, a part reference past the table stops the
// program. The lift is in state 3, where it carries its parts and so reads the bad row. The update
// runs in a child process, as death tests do.
TEST(VazeraLift713DeathTest, APartRowPastTheTableStops) {
    Lift713Rig rig;
    rig.until(3);
    rig.put_i(l713::kPart1, 500);
    EXPECT_DEATH(rig.update(), "index out of bounds");
}

TEST(VazeraLift713, TheUnitRowRunsTheLift) {
    // Starts one past the last row, so a name that is not found fails the assertion before the
    // index is used.
    size_t row = kUnitCount;
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U103 713") row = i;
    ASSERT_EQ(row, 221u);
    EXPECT_EQ(unit_routines()[row], &vazera_lift_713_update);
}

// Both vectors are stored as y, x, z, so (1, 2, 3) is read back as (2, 1, 3).
TEST(VazeraLift713, SceneRequestsThreeAndFourAsTheCameraReadsThem) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    ServicesContext ctx = level.context(1);
    scene_request_3(ctx, {f(1), f(2), f(3)}, {f(4), f(5), f(6)});
    scene_request_4(ctx, 7, -9);
    ASSERT_EQ(level.game.scene_requests.size(), 2u);
    float v[6];
    std::memcpy(v, std::get<ScenePayload>(level.game.scene_requests[0].body).bytes.data(), 24);
    EXPECT_EQ((std::array<float, 6>{v[0], v[1], v[2], v[3], v[4], v[5]}), (std::array<float, 6>{2, 1, 3, 5, 4, 6}));
    // The sub-value goes into the second byte: 4 + 7 * 256 = 1796. The negative argument keeps its
    // bits as an unsigned word.
    EXPECT_EQ(level.game.scene_requests[1].code, 4 | 7 << 8);
    EXPECT_EQ(level.game.scene_requests[1].argument, uint32_t(-9));
}

// Slot 220 is the last one with room, and 221 stops the program.
TEST(HelpRecordSlots, ReadsPastTheHintsOwnSlotsUpToTheRecordsRoom) {
    GameState g = game_state_new();
    set_hint_slot_record(g.help_state, 220, {0, 3, 17});
    set_hint_slot_record(g.help_state, 157, {0, 0, 5});
    EXPECT_EQ(help_record_slot(g, 220).shown, 3);
    EXPECT_EQ(help_record_slot(g, 220).stamp, 17);
    EXPECT_EQ(help_record_slot(g, 157).stamp, 5);
    // This table has just 20 entries, all 1. Reading slot 157 from it could not give the 5 stored
    // before.
    g.help_state.help_table = std::make_shared<std::vector<uint16_t>>(20, 1);
    EXPECT_EQ(help_record_slot(g, 157).stamp, 5) << "the level's help table is not the slots' place";
    EXPECT_DEATH(help_record_slot(g, 221), "index out of bounds");
}

// ---- Headless ------------------------------------------------------------------------

// The lift starts, waits 20 ticks for its group, opens and rises; the hero
// boards it at stop B at tick 200 (his walk turning at 230) and rides to stop
// A, steps off at 850, boards again at 900 (turning at 930) and rides back to
// B, steps off at 1550 and at 1600 stands at stop A, calling it there.
struct Lift713Run {
    Lift713Rig rig;
    // Turns the real group records on with the group not yet complete, so the lift waits until the
    // script releases it.
    Lift713Run() {
        rig.neutral_groups = false;
        rig.groups.states[kGroup] = 0;
    }
    void tick(uint64_t t) {
        GameState& g = rig.level.game;
        // Requests and events are emptied each tick, so that a tick's digest covers its own output
        // and the lists do not grow over the run.
        g.scene_requests.clear();
        g.moby_events.clear();
        HeroRecord& hero = rig.level.hero;
        if (t == 20) rig.groups.states[kGroup] = 255;
        if (t == 200 || t == 900) {
            rig.stand_on(true);
            hero.position = rig.lift().position;
            hero.state = 101;
        }
        // Thirty ticks after boarding, well inside the walk's countdown of 180, so the ride starts
        // and is not given up.
        if (t == 230 || t == 930) hero.state = 103;
        if (t == 850 || t == 1550) {
            rig.stand_on(false);
            hero.state = 0;
            hero.position = t == 850 ? Ps2Vec{f(95), f(50), f(20), f(1)} : Ps2Vec{f(145), f(60), f(20), f(1)};
        }
        if (t == 1600) hero.position = {f(101), f(50), f(20), f(1)};
        rig.update();
        // A rider goes with the movement record; a placement moves him.
        if (hero.ground_hit_kind != 0) {
            // The height follows the displacement first, and a placement made in the same tick
            // then replaces the whole position. In the other order the displacement would be added
            // to the new place.
            hero.position.z = f(hero.position.z.to_host() + rig.movement()[2]);
            if (g.hero_snapshot_cache && g.hero_snapshot_cache->second.pose_mark == 1) {
                const std::array<Ps2Float, 3>& p = g.hero_snapshot_cache->second.pose_position;
                hero.position = {p[0], p[1], p[2], f(1)};
            }
        }
        // Dropped after use, or the same placement would hold the hero in place on the following
        // ticks.
        g.hero_snapshot_cache.reset();
    }
};

// The hero's position is added to the level's fields because the script moves him by the lift's
// output; an error in the displacement or the placement then shows in the digest.
void lift713_digest(Digest& d, const std::unique_ptr<Lift713Run>& r) {
    test::digest_fields(d, r->rig.level);
    d.add(r->rig.level.hero.position);
}

// Pinned for exactly this script and 1800 ticks. A change to the script, to the lift's arithmetic
// or to the digested fields alters the values.
const test::GoldenDigests kLift713Goldens[] = {
    {"VazeraLift713", 1800, 0xce9e0242c2027a9d,
     {0x34f92574053eb44a, 0x13f3050e49cdee69, 0x3285205439035b96, 0x6cc78e32930252d4, 0x879f8294f5418a85,
      0xcb3f57848f9d427d, 0xfb3fcdcffbb1aca7, 0xc4fc2a94f980702f, 0x31297cd7464ec4f4, 0xc783a1fecf1b8bf7,
      0xde728313ff827be6, 0xec5b3577f2a796dc, 0x7f8a52a2e6844102, 0x70d27fd24122959d, 0xc4b3d9a9b9caf62c,
      0x7b6fbcf01f81f1f2, 0x3af1fbbd6c6aa2e5, 0x04af03c9f47fcf9d, 0x73801437ec4e7ade, 0xba6872df48bf1e3e,
      0xbe5e8e3d014c36e1, 0x4e20331f9ef23488, 0x46cc3005d98ca11e, 0x3792b1721a3fd63c, 0x66660600833c2b52,
      0xd402876f2f988092, 0xc74e1cb3be67a5c9, 0xdeab9f7b0b98d094, 0x4a9507878fe38872, 0xc7738dead870062b,
      0xc7738dead870062b}},
};

// Two separately built runs must agree, which catches state left over between runs, and the first
// must also match the pinned digests. Asking for more than 1000 different digests rules out a run
// in which the lift hardly moves.
TEST(VazeraLift713Headless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<Lift713Run>(); };
    const auto tick = [](std::unique_ptr<Lift713Run>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, lift713_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, lift713_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kLift713Goldens, "VazeraLift713", digests));
    EXPECT_GT(test::distinct_digests(digests), 1000u);
}

TEST(VazeraLift713Headless, TheScriptRidesBothWaysAndCallsTheLift) {
    const auto run = std::make_unique<Lift713Run>();
    std::vector<std::pair<uint64_t, uint8_t>> states;
    // No state the script reaches has the value 255, so the state after the first tick is recorded
    // too.
    uint8_t last = 255;
    std::vector<std::array<float, 3>> hero_at;
    for (uint64_t t = 0; t < 1800; ++t) {
        run->tick(t);
        if (run->rig.lift().state != last) states.push_back({t, run->rig.lift().state});
        last = run->rig.lift().state;
        // The last ticks before the hero steps off at 850 and 1550, when he should stand at the
        // height of the stop he rode to.
        if (t == 849 || t == 1549) {
            const Ps2Vec& p = run->rig.level.hero.position;
            hero_at.push_back({p.x.to_host(), p.y.to_host(), p.z.to_host()});
        }
    }
    std::vector<uint8_t> order;
    for (const auto& [t, s] : states) order.push_back(s);
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5,                       // start, doors, rise
                                           6, 7, 8, 9, 10, 11, 13, 5,           // ride B to A
                                           6, 7, 8, 9, 10, 11, 13, 5,           // ride A to B
                                           3, 4, 5};                            // called to A
    // Compares the order of the states without their ticks, so a change in timing alone shows in
    // the pinned digests and not here.
    EXPECT_EQ(order, expected);
    ASSERT_EQ(hero_at.size(), 2u);
    EXPECT_EQ(hero_at[0][0], kStopA[0]);
    EXPECT_EQ(hero_at[0][1], kStopA[1]);
    // x and y come from a placement and are exact. The height is a sum of many small
    // displacements, so it gets a tolerance.
    EXPECT_NEAR(hero_at[0][2], 20.0f, 0.01f) << "carried up at stop A";
    EXPECT_EQ(hero_at[1][0], kStopB[0]);
    EXPECT_EQ(hero_at[1][1], kStopB[1]);
    EXPECT_NEAR(hero_at[1][2], 20.0f, 0.01f);
    EXPECT_EQ(run->rig.lift().scene_state, 0) << "called to stop A: stop B next";
}

}  // namespace
}  // namespace qz::game
