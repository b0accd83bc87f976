// The dadurude boat: its start and wait, the joints' spin rate, the spray
// range, the trip along its path (the marked stretch's camera requests, the
// stop at the last point, slowing when the hero steps off), the wait for the
// biters, the skip on a short path, and a headless trip, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/boat.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace bp = dadurude_boat_pvar;
namespace bs = dadurude_boat_state;

// The boat in row 1 finds its biter through group 5, whose list holds row 2.
constexpr uint64_t kBtRow = 1;
constexpr uint64_t kBtBiter = 2;
constexpr uint8_t kBtGroup = 5;

// The boat on path 0 (five points on the water at z 10, the third marked
// with w 37), a deck of two points (path 1 in the world, path 2 in the
// boat's frame), biter group 5 (row 2, class 1246) to wait for at the end.
struct BoatRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 4);
    // The tick's parity decides whether a waiting boat sprays, so the first tick falling on an
    // even frame is part of the setup.
    uint64_t frame = 2;
    // Leaves the boat in its start state on the first path point, with an identity matrix so that
    // its axes match the world's. Tests run one tick to reach the waiting state and then force
    // what they need.
    BoatRig() {
        level.game.current_level = 11;
        level.game.path_table = {
            {{f(100.0f), f(100.0f), f(10.0f), f(0.0f)}, {f(110.0f), f(100.0f), f(10.0f), f(0.0f)},
             {f(120.0f), f(105.0f), f(10.0f), f(37.0f)}, {f(130.0f), f(110.0f), f(10.0f), f(0.0f)},
             {f(135.0f), f(110.0f), f(10.0f), f(0.0f)}},
            {{f(101.0f), f(100.0f), f(11.0f), f(0.0f)}, {f(99.0f), f(101.0f), f(11.0f), f(0.0f)}},
            {{}, {}}};
        // Eight groups exist, so a group number past 7 names none.
        level.game.groups.groups.resize(8);
        level.game.groups.groups[kBtGroup] = std::vector<uint16_t>{uint16_t(kBtBiter)};
        MobyRecord& m = level.table.records[kBtRow];
        m.class_id = 1075;
        m.state = bs::kStart;
        m.position = {f(100.0f), f(100.0f), f(10.0f), f(0.0f)};
        m.matrix[0] = f(1.0f);
        m.matrix[5] = f(1.0f);
        m.matrix[10] = f(1.0f);
        m.pvars.assign(bp::kBlockSize, 0);
        set32(bp::kTravelPath, 0);
        set32(bp::kDeckWorld, 1);
        set32(bp::kDeckLocal, 2);
        // With rise set the boat goes from its end stop to rising; with 0 it settles at once.
        set32(bp::kRise, 1);
        pvar_write_u16(level.table, kBtRow, bp::kBiterGroup, kBtGroup);
        MobyRecord& b = level.table.records[kBtBiter];
        b.class_id = 1246;
        // State 13 is one that keeps the boat waiting at the end of its path.
        b.state = 13;
        // About 141 from the boat, well outside the reach of the spray, so a test has to bring the
        // hero closer before any is thrown.
        hero_at(200.0f, 200.0f, 10.0f);
    }
    MobyRecord& m(uint64_t slot = kBtRow) { return level.table.records[slot]; }
    void set32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kBtRow, at, static_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kBtRow, at)); }
    float f32(uint64_t at) { return pvar_read_word(level.table, kBtRow, at).to_host(); }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(0.0f)}; }
    // Standing on the boat is a matter of the hero's ground hit: kind 1 with the boat's row.
    // Boarding also moves the hero to the boat, while stepping off leaves the position as it was,
    // so callers place the hero themselves.
    void board(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kBtRow : 0;
        if (on) level.hero.position = m().position;
    }
    // Advances the frame, which start and skip do not: they act within the frame that the next
    // tick will use.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        dadurude_boat_update(ctx, kBtRow);
    }
    bool start() {
        ServicesContext ctx = level.context(frame);
        return boat_start_if_boarded(ctx, kBtRow);
    }
    void skip() {
        ServicesContext ctx = level.context(frame);
        boat_skip_to_end(ctx, kBtRow);
    }
    // Every joint record marked installed, so the spins run.
    void joints_installed() {
        // The joint records are 64 bytes apart and the mark is byte 1 of each, so the last one
        // sits at offset 193.
        for (uint64_t j = 0; j < 4; ++j) pvar_write_u8(level.table, kBtRow, bp::kJointRecord + 64 * j + 1, 1);
    }
};

TEST(DadurudeBoat, RowRunsItsRoutineAndAShortBlockDoesNothing) {
    EXPECT_EQ(unit_routines()[118], &dadurude_boat_update);
    BoatRig r;
    // One byte short of the block. The state, seed and position must all stay put, so the length
    // is checked before anything else happens.
    r.m().pvars.resize(bp::kBlockSize - 1);
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_EQ(r.m().state, bs::kStart);
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_EQ(r.m().position.x.to_host(), 100.0f);
}

TEST(DadurudeBoat, StartPutsTheBoatOnItsPathAndTheDeckInItsFrame) {
    BoatRig r;
    // The boat begins 2 behind and 2 above its first point, so that the position before the snap
    // and the one after it give different deck offsets.
    r.m().position = {f(98.0f), f(100.0f), f(12.0f), f(0.0f)};
    r.tick();
    EXPECT_EQ(r.m().state, bs::kWaiting);
    EXPECT_EQ(r.i32(bp::kPathInUse), 0);
    EXPECT_EQ(r.i32(bp::kNextPoint), 1);
    EXPECT_EQ(r.i32(bp::kIdleVoice), -1);
    EXPECT_EQ(r.i32(bp::kRunVoice), -1);
    EXPECT_EQ(r.m().pvars[bp::kFlags] & 1, 1);
    EXPECT_EQ(r.m().position.x.to_host(), 100.0f);
    // The deck's points relative to where the boat stood, in its axes.
    const PathPoints& local = r.level.game.path_table[2];
    // The offset is taken from the old position: 101 - 98 = 3 and 11 - 12 = -1. Measured after the
    // snap to x 100 it would have been 1.
    EXPECT_EQ(local[0].x.to_host(), 3.0f);
    EXPECT_EQ(local[0].z.to_host(), -1.0f);
    EXPECT_EQ(local[1].x.to_host(), 1.0f);
    EXPECT_EQ(local[1].y.to_host(), 1.0f);
    for (uint64_t j = 0; j < 4; ++j) {
        const float a = r.f32(bp::kSpin + 4 * j);
        // Each joint begins at a random angle in the half-open range from -pi to pi, so tests of
        // the spin overwrite it after this first tick.
        EXPECT_TRUE(a >= -3.1415927f && a < 3.1415927f) << j;
    }
}

TEST(DadurudeBoat, JointsSpinSlowlyOnlyWhileWaiting) {
    struct Case {
        uint8_t state;
        float step;
    };
    // The waiting step is 2.5 degrees a tick; the three other states share the faster one, about
    // 11.67 degrees.
    for (const Case c : {Case{bs::kWaiting, 0.04363323f}, Case{bs::kTravelling, 0.20362175f},
                         Case{bs::kAtEnd, 0.20362175f}, Case{bs::kSettled, 0.20362175f}}) {
        BoatRig r;
        r.tick();
        r.joints_installed();
        r.m().state = c.state;
        // Starting at 3.1, the slow step reaches 3.1436, just past pi, and wraps to about -3.1395.
        // The second joint starts at 0.5 and stays clear of the wrap, so it shows the plain step.
        pvar_write_f32(r.level.table, kBtRow, bp::kSpin, f(3.1f));
        pvar_write_f32(r.level.table, kBtRow, bp::kSpin + 4, f(0.5f));
        r.tick();
        EXPECT_FLOAT_EQ(r.f32(bp::kSpin + 4), 0.5f + c.step) << int(c.state);
        // Past pi the angle wraps round to the negative side.
        EXPECT_FLOAT_EQ(r.f32(bp::kSpin), 3.1f + c.step - 2.0f * 3.1415927f) << int(c.state);
    }
}

TEST(DadurudeBoat, SprayReachesTheHeroAt38ButNot39) {
    struct Case {
        float distance;
        float boat_z;
        bool spray;
    };
    // The first pair probes the distance and the second the boat's height: at 224.0 it still
    // sprays, at 224.5 it does not, however near the hero is.
    for (const Case c : {Case{38.0f, 10.0f, true}, Case{39.0f, 10.0f, false}, Case{10.0f, 224.5f, false},
                         Case{10.0f, 224.0f, true}}) {
        BoatRig r;
        r.tick();
        r.m().state = bs::kSettled;
        pvar_write_f32(r.level.table, kBtRow, bp::kFloatHeight, f(c.boat_z));
        // The hero is at z 300, 290 above the boat in the first case, which still sprays. The
        // distance is therefore measured flat.
        r.hero_at(100.0f + c.distance, 100.0f, 300.0f);
        const uint32_t seed = r.level.seed;
        r.tick();
        // Throwing spray draws random numbers, so a moved seed stands in for it here.
        EXPECT_EQ(r.level.seed != seed, c.spray) << c.distance << " " << c.boat_z;
    }
}

// The spray thrown back from the joints (the boat's own position without
// class joints): two a joint while travelling, one at 0.4 of the speed while
// waiting, each within 0.3 of the joint, heading back within 0.122 of the
// boat's heading + pi, at 2..5 sixtieths (up or down by at most 2).
TEST(DadurudeBoat, SprayIsThrownBackFromTheJoints) {
    struct Case {
        uint8_t state;
        size_t count;
        float speed_scale;
    };
    // With four joints, two a joint gives 8 and one a joint gives 4.
    for (const Case c : {Case{bs::kTravelling, 8, 1.0f}, Case{bs::kWaiting, 4, 0.4f}}) {
        BoatRig r;
        test::RecordingCreatureNeighbours spray;
        spray.particles_succeed = true;
        // The recorder lives for a single pass of the loop, so the rig's own neighbours are kept
        // here and put back before the recorder goes out of scope.
        auto* const kept = r.level.rig->routines.creature;
        r.level.rig->routines.creature = &spray;
        r.tick();
        r.m().state = c.state;
        r.m().rotation.z = f(0.5f);
        r.hero_at(110.0f, 100.0f, 10.0f);
        // A waiting boat sprays on even frames only, so the tick under test is moved to one.
        if (r.frame % 2 != 0) ++r.frame;
        // Read before the tick, and the start tick's own spray is dropped, so what is checked
        // belongs to one tick and its starting height.
        const float z = r.f32(bp::kFloatHeight);
        spray.type34.clear();
        r.tick();
        ASSERT_EQ(spray.type34.size(), c.count) << int(c.state);
        for (const auto& s : spray.type34) {
            EXPECT_EQ(s.height.to_host(), 222.5f);
            EXPECT_TRUE(s.size.to_host() >= 6300.0f && s.size.to_host() <= 14700.0f);
            EXPECT_LE(std::fabs(s.position.x.to_host() - 100.0f), 0.3001f);
            EXPECT_LE(std::fabs(s.position.z.to_host() - z), 0.3001f);
            const float vx = s.velocity.x.to_host(), vy = s.velocity.y.to_host();
            const float flat = std::sqrt(vx * vx + vy * vy);
            // Travelling gives a flat speed between 0.0333 and 0.0833 a tick; waiting scales that
            // to between 0.0133 and 0.0333.
            EXPECT_GE(flat, c.speed_scale * 2.0f / 60.0f - 1e-5f);
            EXPECT_LE(flat, c.speed_scale * 5.0f / 60.0f + 1e-5f);
            EXPECT_LE(std::fabs(s.velocity.z.to_host()), 2.0f / 60.0f + 1e-6f);
            // The remainder folds the difference into half a turn either way. Heading back is 0.5
            // + pi = 3.64, which atan2 reports as about -2.64, so a plain subtraction would be off
            // by a full turn.
            const float back = std::remainder(std::atan2(vy, vx) - (0.5f + 3.1415927f), 6.2831855f);
            EXPECT_LE(std::fabs(back), 0.12218f) << int(c.state);
        }
        r.level.rig->routines.creature = kept;
    }
}

TEST(DadurudeBoat, WaitingSpraysOnEvenTicksOnly) {
    BoatRig r;
    r.tick();
    r.hero_at(105.0f, 100.0f, 10.0f);
    std::array<bool, 2> drew{};
    for (int k = 0; k < 2; ++k) {
        // The frame is read before the tick, since the tick moves it on. The two ticks are frames
        // 3 and 4, one of each parity.
        const uint64_t fr = r.frame;
        const uint32_t seed = r.level.seed;
        r.tick();
        drew[fr % 2] = r.level.seed != seed;
    }
    EXPECT_TRUE(drew[0]);
    EXPECT_FALSE(drew[1]);
}

// Boarded and started: the boat takes the whole path, queues the camera
// requests from the marked point on, and stops at the last point.
TEST(DadurudeBoat, TripTakesThePathAndStopsAtItsLastPoint) {
    BoatRig r;
    r.tick();
    r.board(true);
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.m().state, bs::kTravelling);
    bool marked_before_point_two = false;
    int ticks = 0;
    while (r.m().state == bs::kTravelling && ticks < 2000) {
        // The boat moves, so the hero is put back on board before every tick; otherwise the ride
        // would begin to slow down.
        r.board(true);
        // Emptied each tick, so the two requests counted below come from this tick alone.
        r.level.game.scene_requests.clear();
        r.tick();
        ++ticks;
        // Point 2 is the marked one. The mark must not be set while the boat is still heading for
        // the point before it.
        if (r.i32(bp::kNextPoint) < 2 && r.i32(bp::kMarked) != 0) marked_before_point_two = true;
        if (r.i32(bp::kMarked) != 0 && r.m().state == bs::kTravelling) {
            ASSERT_EQ(r.level.game.scene_requests.size(), 2u);
            EXPECT_EQ(r.level.game.scene_requests[0].code, 10);
            EXPECT_EQ(r.level.game.scene_requests[1].code, 11);
            // The arguments are stored as raw words, so the floats are compared by their bits.
            EXPECT_EQ(r.level.game.scene_requests[0].argument, f(7.0f).bits);
            EXPECT_EQ(r.level.game.scene_requests[1].argument, f(5.0f).bits);
            EXPECT_EQ(r.level.game.scene_requests[1].extra, f(0.003f).bits);
        }
    }
    EXPECT_FALSE(marked_before_point_two);
    EXPECT_EQ(r.m().state, bs::kAtEnd);
    EXPECT_EQ(r.i32(bp::kNextPoint), 4) << "the last point is never taken as reached";
    EXPECT_EQ(r.i32(bp::kMarked), 1);
    EXPECT_NEAR(r.m().position.x.to_host(), 135.0f, 1e-3);
    EXPECT_NEAR(r.m().position.y.to_host(), 110.0f, 1e-3);
    // Both engine voices are released at the stop.
    EXPECT_EQ(r.i32(bp::kIdleVoice), -1);
    EXPECT_EQ(r.i32(bp::kRunVoice), -1);
    // The deck rides along: its first point 1 ahead of the boat and 1 over
    // its float.
    EXPECT_FLOAT_EQ(r.level.game.path_table[1][0].x.to_host(), r.m().position.x.to_host() + 1.0f);
    // At the start the deck point (101, 100, 11) lay 1 ahead of and 1 above the boat at (100, 100,
    // 10). The last stretch runs straight along x, so that offset carries over without a turn.
    EXPECT_FLOAT_EQ(r.level.game.path_table[1][0].z.to_host(), r.f32(bp::kFloatHeight) + 1.0f);
}

TEST(DadurudeBoat, SteppingOffSlowsTheBoatBy600thsAndSwapsTheEngines) {
    BoatRig r;
    r.tick();
    r.board(true);
    ASSERT_TRUE(r.start());
    // 80 ticks on board are enough to bring the boat to a speed of 0.1.
    for (int k = 0; k < 80; ++k) {
        r.board(true);
        r.tick();
    }
    EXPECT_FLOAT_EQ(r.f32(bp::kSpeed), 0.10000001f);
    EXPECT_NE(r.i32(bp::kRunVoice), -1);
    r.board(false);
    r.tick();
    // One tick off the boat takes 1/600 from the speed and also swaps the running voice for the
    // idle one.
    EXPECT_FLOAT_EQ(r.f32(bp::kSpeed), 0.10000001f - 0.0016666669f);
    EXPECT_NE(r.i32(bp::kIdleVoice), -1);
    EXPECT_EQ(r.i32(bp::kRunVoice), -1);
    // From 0.1 the slowing takes about 60 ticks. The 40 or so left over show that the speed stops
    // at exactly 0 and does not go negative.
    for (int k = 0; k < 100; ++k) r.tick();
    EXPECT_EQ(r.f32(bp::kSpeed), 0.0f);
}

TEST(DadurudeBoat, AtTheEndOnlyAFightingBiterHoldsTheBoat) {
    struct Case {
        uint8_t biter_state;
        uint16_t biter_class;
        int16_t group;
        int32_t rise;
        uint8_t state;
    };
    // States 13 and 21 hold the boat, while their neighbours 12 and 20 let it go. A row of another
    // class, a state of 128 and group 300, which lies past the eight that exist, do not hold it
    // either. Once free, the rise setting picks between rising and settled.
    for (const Case c : {Case{13, 1246, kBtGroup, 1, bs::kAtEnd}, Case{12, 1246, kBtGroup, 1, bs::kRising},
                         Case{21, 1246, kBtGroup, 0, bs::kAtEnd}, Case{20, 1246, kBtGroup, 0, bs::kSettled},
                         Case{13, 1245, kBtGroup, 0, bs::kSettled}, Case{128, 1246, kBtGroup, 0, bs::kSettled},
                         Case{13, 1246, 300, 0, bs::kSettled}}) {
        BoatRig r;
        r.tick();
        r.m().state = bs::kAtEnd;
        r.m(kBtBiter).state = c.biter_state;
        r.m(kBtBiter).class_id = c.biter_class;
        pvar_write_u16(r.level.table, kBtRow, bp::kBiterGroup, static_cast<uint16_t>(c.group));
        r.set32(bp::kRise, c.rise);
        r.tick();
        EXPECT_EQ(r.m().state, c.state) << int(c.biter_state) << " " << c.biter_class << " " << c.group;
    }
}

TEST(DadurudeBoat, RisesSixOverTheLastPointThenTracksTheHero) {
    BoatRig r;
    r.tick();
    r.m().state = bs::kRising;
    // Rising is forced without a trip, so the last point, index 4, has to be named by hand; the
    // target height is taken from its z of 10.
    r.set32(bp::kNextPoint, 4);
    int ticks = 0;
    while (r.m().state == bs::kRising && ticks < 2000) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.m().state, bs::kSettled);
    // The goal is 10 + 6 = 16, and the boat may count as arrived slightly below it.
    EXPECT_GE(r.f32(bp::kFloatHeight), 15.9f);
    // Hero below: the boat sinks toward 1 over the point; hero above (z 52):
    // it rises toward 8 over it.
    struct Case {
        float hero_z;
        float goal;
    };
    // Both start from 16 over a point at z 10: with the hero at 5 the boat sinks to 10 + 1 = 11,
    // with the hero at 52 it rises to 10 + 8 = 18.
    for (const Case c : {Case{5.0f, 11.0f}, Case{52.0f, 18.0f}}) {
        BoatRig s;
        s.tick();
        s.m().state = bs::kSettled;
        s.set32(bp::kNextPoint, 4);
        pvar_write_f32(s.level.table, kBtRow, bp::kFloatHeight, f(16.0f));
        s.hero_at(200.0f, 200.0f, c.hero_z);
        // The float closes in gradually, so it gets far more ticks than it needs before the height
        // is compared.
        for (int k = 0; k < 1500; ++k) s.tick();
        EXPECT_NEAR(s.f32(bp::kFloatHeight), c.goal, 0.01f) << c.hero_z;
    }
}

TEST(DadurudeBoat, SkipPutsTheBoatBeforeItsLastPoint) {
    struct Case {
        PathPoints path;
        float x, y, heading;
    };
    // The heading runs from the point before the last to the last: (5, 5) to (5, 9) is a quarter
    // turn, (2, 6) to (5, 9) is atan2(3, 3) = 0.7854.
    const Case cases[] = {
        {{{f(0.0f), f(0.0f), f(10.0f), f(0.0f)}, {f(5.0f), f(5.0f), f(10.0f), f(0.0f)},
          {f(5.0f), f(9.0f), f(10.0f), f(0.0f)}},
         5.0f, 5.0f, 1.5707964f},
        {{{f(0.0f), f(0.0f), f(10.0f), f(0.0f)}, {f(2.0f), f(6.0f), f(10.0f), f(0.0f)},
          {f(5.0f), f(9.0f), f(10.0f), f(0.0f)}},
         2.0f, 6.0f, 0.7853982f},
        // One point: the point before it lies before the path and reads as
        // zero, the boat faces that point from the origin.
        {{{f(0.0f), f(-4.0f), f(10.0f), f(0.0f)}}, 0.0f, 0.0f, -1.5707964f},
        // No points: both read as zero, heading 0.
        {{}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        BoatRig r;
        r.tick();
        // The path is replaced after the start tick, so the skip itself has to cope with the short
        // ones.
        r.level.game.path_table[0] = c.path;
        r.skip();
        EXPECT_EQ(r.i32(bp::kSkip), 1);
        // The skip raises its flag first; the tick that follows leaves the boat settled, without
        // travelling or rising.
        r.tick();
        EXPECT_EQ(r.m().state, bs::kSettled);
        EXPECT_EQ(r.m().position.x.to_host(), c.x) << c.path.size();
        EXPECT_EQ(r.m().position.y.to_host(), c.y) << c.path.size();
        EXPECT_FLOAT_EQ(r.m().rotation.z.to_host(), c.heading) << c.path.size();
    }
}

// ---- Headless ----------------------------------------------------------------------

// The boat starts on tick 0 and is boarded on tick 20; the hero steps off
// between ticks 200 and 260; the biter stops fighting on tick 600.
struct BoatRun {
    BoatRig rig;
    void tick(uint64_t t) {
        // On board from 20 to 199 and again from 260, so the run covers slowing down and picking
        // up speed again.
        const bool on = t >= 20 && (t < 200 || t >= 260);
        rig.board(on);
        // While off, the hero keeps 6 from the boat in x, close enough for the spray to go on.
        if (!on) rig.hero_at(rig.m().position.x.to_host() + 6.0f, 100.0f, 10.0f);
        if (t >= 20) {
            ServicesContext ctx = rig.level.context(rig.frame);
            // Asked on every tick from 20 on; the call checks the boarding itself.
            boat_start_if_boarded(ctx, kBtRow);
        }
        // State 12 no longer holds the boat, so it can leave its end stop.
        if (t == 600) rig.m(kBtBiter).state = 12;
        rig.tick();
    }
};

void boat_digest(Digest& d, const std::unique_ptr<BoatRun>& r) { test::digest_fields(d, r->rig.level); }

const test::GoldenDigests kBoatGoldens[] = {
    {"DadurudeBoatTrip", 1200, 0x10130e008fe5214f,
     {0x4c3f86d995ba6906, 0x97f6b5fd502ca84c, 0x764d5475ec5d0ff9, 0xe7146913677ac2e2, 0xba6f5ec08ade8768,
      0x304d93948e156bee, 0x8a0136d110ac59c0, 0x7079a99f75222d41, 0x48f5e2c1e4f00f79, 0xf6adf10243f54641,
      0xbe7e1f3ce6c97da0, 0xa41cfd2858ddaea5, 0x45640ff781225930, 0x31fe05f23430e439, 0x06bbe3c178f1b4e9,
      0xed0e6fe57d39ec69, 0xe11ae878f9b1909c, 0x3fa234a554f1c08f, 0x705f5fcf6db2e41a, 0x81f37bd0f7bbe20e,
      0x4cd61f12ebf07bc7}},
};

TEST(DadurudeBoatHeadless, TripRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BoatRun>(); };
    const auto tick = [](std::unique_ptr<BoatRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, boat_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, boat_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kBoatGoldens, "DadurudeBoatTrip", digests));
    // The digests don't tell which states were passed, so a third run collects them.
    auto run = build();
    std::array<bool, 6> seen{};
    for (uint64_t t = 0; t < 1200; ++t) {
        run->tick(t);
        // The state is recorded after the tick. The start state is already left by then on tick 0,
        // so the check below asks for 1 to 5 and not for 0.
        if (run->rig.m().state < seen.size()) seen[run->rig.m().state] = true;
    }
    for (uint8_t s = 1; s < 6; ++s) EXPECT_TRUE(seen[s]) << int(s);
}

}  // namespace
}  // namespace qz::game
