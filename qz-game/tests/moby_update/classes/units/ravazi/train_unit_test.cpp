// The ravazi train unit: the links and the look-at aim, the set-up, the
// blocks and links that stop it, the station (one point, none), the
// departure (and what keeps it waiting), the climb to cruise speed, the
// loop requested without a sound side and the horn's interval, the braking
// from a missing marker, the restart that wakes the waiting troopers, the
// trooper parked on the jump to the approach, the fall watch, and a pinned
// headless cycle with the hero riding.
#include <bit>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace tuf = ravazi_train_field;
namespace tus = ravazi_train_state;
namespace tuh = creature_host;

// Slots in the rig's moby table. The train's blocks refer to other mobys by these numbers, stored
// as 32-bit words with -1 for no link. Slots 7 and 8 have no name here; the tests that need more
// troopers fill them in.
constexpr uint64_t kTuEngine = 1, kTuRunner = 2, kTuCar = 3, kTuDepartLook = 4, kTuArrivalLook = 5,
                   kTuTrooper = 6;
// Indices into the path table. They hold only while the rig's constructor pushes its four paths in
// this order, directly after the two the arena must already have.
constexpr int32_t kTuTrack = 2, kTuStation = 3, kTuApproach = 4, kTuOnePoint = 5;

// The engine on a track along y = 100 from x = 100 to 220 (path 2), its
// station at (110, 100) heading +x (path 3), its approach along y = 130 with
// the marker at its third point (path 4); departure cuboid 1 around
// (90, 90, 8), restart cuboid 0 around (140, 140, 8); cruise 30 a second.
// The runner flies the track (as a loop: a flyer advances only along a
// closed path); one car (class 1210, coupling 4); the two
// look-at mobys (the arrival one names cuboid 4); a trooper waiting in 16.
struct TrainUnitRig : test::UnitArena {
    // The word the update writes: 0 from the set-up on, 1 once departed. It starts at 7, a value
    // neither of those writes gives, so a 7 afterwards proves that the update returned before
    // touching it.
    uint32_t running = 7;
    TrainUnitRig() : UnitArena(8) {
        auto& paths = game().path_table;
        paths.push_back({tuh::point(100, 100, 8), tuh::point(140, 100, 8), tuh::point(180, 100, 8),
                         tuh::point(220, 100, 8)});
        paths.push_back({tuh::point(110, 100, 8), tuh::point(120, 100, 8)});
        // The fourth argument is the point's w, and the 1 on the third point is what marks it. The
        // set-up turns that into marker index 2.
        paths.push_back({tuh::point(100, 130, 8), tuh::point(120, 130, 8), tuh::point(140, 130, 8, 1),
                         tuh::point(160, 130, 8)});
        paths.push_back({tuh::point(50, 60, 8)});
        MobyRecord& e = moby(kTuEngine);
        e.class_id = kRavaziTrainClass;
        e.state = 1;
        // Sizes and clears the block before the fields are written; assigning it later would wipe
        // them. The size is the exact minimum, since one byte less stops the update.
        e.pvars.assign(tuf::kEngineBlock, 0);
        place(kTuEngine, 110, 100, 8);
        set_i(kTuEngine, tuf::kFirstCar, int32_t(kTuCar));
        set_i(kTuEngine, tuf::kTrack, kTuTrack);
        set_i(kTuEngine, tuf::kStation, kTuStation);
        set_i(kTuEngine, tuf::kApproach, kTuApproach);
        set_i(kTuEngine, tuf::kRestartCuboid, test::kUnitCuboidA);
        set_i(kTuEngine, tuf::kDepartCuboid, test::kUnitCuboidB);
        set_i(kTuEngine, tuf::kRunner, int32_t(kTuRunner));
        // Not an index the approach could give. It shows whether the set-up stored a result (2 or
        // -1) or left the field as loaded.
        set_i(kTuEngine, tuf::kMarker, 77);
        set_i(kTuEngine, tuf::kArrivalLook, int32_t(kTuArrivalLook));
        set_i(kTuEngine, tuf::kDepartLook, int32_t(kTuDepartLook));
        // Eight 4-byte links, of which only the first is in use. The others need an explicit -1,
        // because the cleared block would leave them naming slot 0.
        for (uint64_t k = 0; k < 8; ++k) set_i(kTuEngine, tuf::kTroopers + 4 * k, k == 0 ? int32_t(kTuTrooper) : -1);
        // Loaded in units a second. The set-up multiplies it by 1/60, so after the first step the
        // field holds 0.5 a tick, and a second set-up on the same block would scale it again.
        tuh::set_pvar_f32(ctx.table, kTuEngine, tuf::kCruise, 30.0f);
        MobyRecord& r = moby(kTuRunner);
        r.class_id = kRavaziTrainClass;  // a hidden moby of the train's class: always seen
        r.state = 0;
        r.pvars.assign(tuf::kRunnerBlock, 0);
        set_i(kTuRunner, tuf::kRunnerPath, kTuTrack);
        MobyRecord& c = moby(kTuCar);
        c.class_id = kRavaziTrainCarClass;
        c.state = 1;
        c.pvars.assign(tuf::kCarBlock, 0);
        place(kTuCar, 96, 100, 8);
        set_i(kTuCar, tuf::kNextCar, -1);
        tuh::set_pvar_f32(ctx.table, kTuCar, tuf::kCoupling, 4.0f);
        for (uint64_t l : {kTuDepartLook, kTuArrivalLook}) {
            moby(l).class_id = 900;
            moby(l).state = 1;
            // 48 bytes is the least the aim accepts: with 47 it writes nothing.
            moby(l).pvars.assign(48, 0);
            place(l, 130, 90, 12);
        }
        // Offset 40 names the cuboid that the jump to the approach moves behind the train.
        set_i(kTuArrivalLook, 40, test::kUnitLockCameraCuboid);
        moby(kTuTrooper).class_id = 574;
        // 16 is the waiting state that the restart turns into 17. A trooper in 15 is left as it
        // is.
        moby(kTuTrooper).state = 16;
        // Away from both the departure and the restart cuboid, so neither fires until a test moves
        // the hero.
        hero_at(70, 70);
        ctx.view_position = tuh::point(100, 80, 20);
    }
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, std::bit_cast<uint32_t>(v)); }
    int32_t i(uint64_t r, uint64_t at) { return tuh::pvar_i32(ctx.table, r, at); }
    float f(uint64_t r, uint64_t at) { return tuh::pvar_f32(ctx.table, r, at); }
    // The train's own state lives in scene_state. The record's state field is a separate value,
    // and it is the one the troopers are parked and woken through.
    uint8_t st() { return moby(kTuEngine).scene_state; }
    void step() { ravazi_train_update_with(ctx, kTuEngine, running); }
    // Up to the wait at the station (states 0 to 2).
    void to_station() {
        for (int k = 0; k < 3; ++k) step();
    }
    // The fourth step is the one that sees the hero in the cuboid and leaves the station. The hero
    // stays at (90, 90) afterwards unless the test moves him.
    void depart() {
        to_station();
        hero_at(90, 90);
        step();
    }
};

TEST(RavaziTrainUnit, LinksAndTheLookAtAim) {
    TrainUnitRig r;
    struct Case {
        int32_t value;
        bool valid;
    };
    // A link is valid only if it names a slot in the table: 9999 lies past the end and negative
    // values name none. The raw value is returned in each case, so a caller can still tell -1 from
    // a bad number.
    for (const Case c : {Case{3, true}, Case{-1, false}, Case{-5, false}, Case{9999, false}}) {
        r.set_i(kTuEngine, 256, c.value);
        const MobyLinkWord l = moby_link_at(r.ctx.table, kTuEngine, 256);
        EXPECT_EQ(l.valid, c.valid);
        EXPECT_EQ(l.value, c.value);
    }
    moby_aim_from_view(r.ctx, kTuDepartLook, tuh::point(110, 90, 10));
    // From the view at (100, 80, 20) to (110, 90, 10) the offset is (10, 10, -10). The yaw at
    // offset 24 is atan2(10, 10), about 0.785.
    EXPECT_EQ(r.f(kTuDepartLook, 24), host::atan2_f32(10.0f, 10.0f));
    // The pitch at offset 20 is the negated angle of the drop over the flat distance: sqrt(10² +
    // 10²) is about 14.14, so a target 10 below gives about +0.615.
    EXPECT_EQ(r.f(kTuDepartLook, 20), -host::atan2_f32(-10.0f, host::sqrt_f32(200.0f)));
    // With no offset there is no direction, and both angles must come out as zero, replacing those
    // of the aim before.
    moby_aim_from_view(r.ctx, kTuDepartLook, r.ctx.view_position);
    EXPECT_EQ(r.f(kTuDepartLook, 24), 0.0f) << "the camera's own point";
    EXPECT_EQ(r.f(kTuDepartLook, 20), 0.0f);
    r.moby(kTuDepartLook).pvars.assign(47, 0);
    moby_aim_from_view(r.ctx, kTuDepartLook, tuh::point(0, 0, 0));
    EXPECT_EQ(r.moby(kTuDepartLook).pvars, std::vector<uint8_t>(47, 0)) << "a short block is left alone";
}

TEST(RavaziTrainUnit, InitTakesTheSpeedsAndTheMarker) {
    TrainUnitRig r;
    r.step();
    EXPECT_EQ(r.st(), tus::kToTrack);
    EXPECT_EQ(r.running, 0u);
    EXPECT_EQ(r.f(kTuEngine, tuf::kCruise), 30.0f * 0.016666668f);
    EXPECT_EQ(r.f(kTuEngine, tuf::kSpeed), 30.0f * 0.016666668f);
    EXPECT_EQ(r.f(kTuEngine, tuf::kLeadGap), 20.0f);
    EXPECT_EQ(r.i(kTuEngine, tuf::kMarker), 2);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTuEngine, 156), 3u);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTuEngine, 62), 13) << "the car header";
    EXPECT_EQ(r.moby(kTuRunner).flags & 0x6, 0x6);
    // An approach without a marked point gives -1; an invalid one keeps the loaded value.
    TrainUnitRig q;
    // A w of 0.5 does not count as a mark, so the search runs through the whole approach and
    // stores -1.
    q.game().path_table[kTuApproach][2].w = tuh::w(0.5f);
    q.step();
    EXPECT_EQ(q.i(kTuEngine, tuf::kMarker), -1);
    TrainUnitRig v;
    v.set_i(kTuEngine, tuf::kApproach, 99);
    v.step();
    EXPECT_EQ(v.i(kTuEngine, tuf::kMarker), 77);
}

TEST(RavaziTrainUnit, BlocksAndLinksThatStopTheUpdate) {
    TrainUnitRig a;
    // One byte short of the engine's block: the update leaves at once, with neither the state nor
    // the running word touched.
    a.moby(kTuEngine).pvars.resize(tuf::kEngineBlock - 1);
    a.step();
    EXPECT_EQ(a.st(), tus::kInit);
    EXPECT_EQ(a.running, 7u);
    TrainUnitRig b;
    // Without a track the moby is handled as a car: it gets the car header, but the state machine
    // does not run.
    b.set_i(kTuEngine, tuf::kTrack, -1);
    b.step();
    EXPECT_EQ(pvar_read_u16(b.ctx.table, kTuEngine, 62), 13) << "a car's header";
    EXPECT_EQ(b.st(), tus::kInit);
    TrainUnitRig c;
    // A bad runner link removes the engine itself. The car it links to is not taken along.
    c.set_i(kTuEngine, tuf::kRunner, 9999);
    c.step();
    EXPECT_TRUE(c.gone(kTuEngine));
    EXPECT_FALSE(c.gone(kTuCar));
    TrainUnitRig d;
    d.moby(kTuRunner).pvars.resize(tuf::kRunnerBlock - 1);
    d.step();
    EXPECT_EQ(d.st(), tus::kInit);
    EXPECT_EQ(d.running, 7u);
    // The runner's short block still stops the state machine here, yet the change counter is
    // copied. That copy therefore comes before the check on the runner.
    d.moby(kTuEngine).change_counter = 41;
    d.step();
    EXPECT_EQ(pvar_read_u32(d.ctx.table, kTuEngine, tuf::kBoundsCopy), 41u);
    // A track past the path table: put on the track at the origin.
    TrainUnitRig e;
    e.set_i(kTuEngine, tuf::kTrack, 99);
    e.step();
    e.step();
    EXPECT_EQ(e.st(), tus::kToStation);
    EXPECT_EQ(e.moby(kTuRunner).position, (Ps2Vec{}));
}

TEST(RavaziTrainUnit, TheStationGivesThePlaceAndHeading) {
    struct Case {
        int32_t station;
        float x, y, yaw;
    };
    const Case cases[] = {
        {kTuStation, 110, 100, -3.1415927f},  // heading +x, the engine turned half round
        // One point: its missing second point is the origin.
        {kTuOnePoint, 50, 60, host::atan2_f32(-60.0f, -50.0f) + 3.1415927f},
        {99, 0, 0, -3.1415927f},              // invalid: the origin
    };
    for (const Case& c : cases) {
        TrainUnitRig r;
        r.set_i(kTuEngine, tuf::kStation, c.station);
        r.to_station();
        SCOPED_TRACE(c.station);
        EXPECT_EQ(r.st(), tus::kWaiting);
        EXPECT_EQ(tuh::f(r.moby(kTuRunner).position.x), c.x);
        EXPECT_EQ(tuh::f(r.moby(kTuRunner).position.y), c.y);
        // The engine's model faces against its travel, so the yaw is the heading plus half a turn.
        // For a heading of 0 that is pi, which is wrapped to -pi.
        EXPECT_EQ(tuh::f(r.moby(kTuEngine).rotation.z), c.yaw);
        EXPECT_EQ(r.f(kTuEngine, tuf::kSpeed), 0.0f);
        EXPECT_EQ(r.i(kTuRunner, tuf::kRunnerPoint), 1);
    }
}

TEST(RavaziTrainUnit, TheHeroInTheDepartureCuboidStartsTheTrain) {
    struct Case {
        const char* name;
        float hero_x;
        uint32_t kind;
        bool look;
        bool departs;
    };
    // Besides the place, the hero's state kind and the look-at link decide: kind 2 holds the train
    // back inside the cuboid, kind 12 does not, and without a departure look-at it keeps waiting.
    const Case cases[] = {
        {"walking in", 90, 1, true, true},
        {"standing in, kind 12", 90, 12, true, true},
        {"outside", 80, 0, true, false},
        {"falling in, kind 2", 90, 2, true, false},
        {"no departure look-at", 90, 0, false, false},
    };
    for (const Case& c : cases) {
        TrainUnitRig r;
        r.to_station();
        // Cleared only after the station is reached, so the missing link bears on the departure
        // alone.
        if (!c.look) r.set_i(kTuEngine, tuf::kDepartLook, -1);
        r.hero_at(c.hero_x, 90);
        r.ctx.hero.state_kind = c.kind;
        r.step();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.st(), c.departs ? tus::kRunning : tus::kWaiting);
        EXPECT_EQ(r.running, c.departs ? 1u : 0u);
        EXPECT_EQ(r.moby(kTuEngine).template_byte, kTrainStandingTemplate);
        if (!c.departs) continue;
        EXPECT_EQ(r.moby(kTuDepartLook).scene_state, 1);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kTuDepartLook, 44), 860u);
        // The first horn is due 30 ticks after the departure; the later intervals are drawn at
        // random.
        EXPECT_EQ(r.i(kTuEngine, tuf::kHorn), 30);
        EXPECT_EQ(r.i(kTuEngine, tuf::kVoice), -1);
    }
}

// The registry's row runs the train on the game state's train-running word:
// 0 while it waits at the station, 1 from the departure.
TEST(RavaziTrainUnit, TheRegistryRowRunsTheTrainOnTheGameStatesWord) {
    // Looks the routine up through its registry row, so the test covers the wiring to the game
    // state and not just the update function.
    const UnitRoutine routine = test::only_row_routine("U123 822");
    ASSERT_NE(routine, nullptr);
    TrainUnitRig r;
    const uint32_t rigs_word = r.running;
    for (int n = 0; n < 3; ++n) routine(r.ctx, kTuEngine);
    EXPECT_EQ(r.st(), tus::kWaiting);
    EXPECT_EQ(r.ctx.game.train_running, 0u);
    r.hero_at(90, 90);
    routine(r.ctx, kTuEngine);
    EXPECT_EQ(r.st(), tus::kRunning);
    EXPECT_EQ(r.ctx.game.train_running, 1u);
    EXPECT_EQ(r.running, rigs_word) << "the rig's own word is not the one written";
}

TEST(RavaziTrainUnit, TheTrainClimbsToCruiseSpeedInFiveSeconds) {
    TrainUnitRig r;
    r.depart();
    const float cruise = r.f(kTuEngine, tuf::kCruise);
    int ticks = 0;
    // The 400 is a guard: a train that never reached cruise speed would fail the count below
    // instead of looping for ever.
    while (r.f(kTuEngine, tuf::kSpeed) < cruise && ticks < 400) {
        r.step();
        ++ticks;
        ASSERT_EQ(r.running, 1u);
    }
    // Each step adds cruise / 300; the 300 of them fall a hair short of the
    // cruise speed in single precision, the next one reaches it.
    EXPECT_EQ(ticks, 301);
    // Exact equality, because the last step is clamped: an unclamped 301st step would overshoot
    // the cruise speed.
    EXPECT_EQ(r.f(kTuEngine, tuf::kSpeed), cruise);
    EXPECT_GT(tuh::f(r.moby(kTuEngine).position.x), 120.0f) << "it ran along the track";
}

TEST(RavaziTrainUnit, WithoutASoundSideTheLoopIsAskedEveryTickAndTheHornKeepsItsInterval) {
    TrainUnitRig r;
    r.ctx.sound = nullptr;
    r.depart();
    // Counted after the departure, so that events raised by the departure itself stay out of the
    // sums.
    const size_t before = r.game().moby_events.size();
    for (int k = 0; k < 29; ++k) r.step();
    EXPECT_EQ(r.game().moby_events.size(), before + 29) << "the loop each tick, no horn yet";
    EXPECT_EQ(r.i(kTuEngine, tuf::kVoice), -1);
    // The 30th tick brings the countdown from 30 to its end and adds two events, the loop and the
    // horn: 29 + 2 = 31.
    r.step();
    EXPECT_EQ(r.game().moby_events.size(), before + 31) << "the horn";
    const int32_t next = r.i(kTuEngine, tuf::kHorn);
    EXPECT_GE(next, 900);
    EXPECT_LE(next, 1398);
}

TEST(RavaziTrainUnit, TheHornSoundsEvery900To1398TicksScaledByTheFrameTime) {
    struct Case {
        uint32_t seed;
        float factor;
    };
    const Case cases[] = {{1, 1.0f}, {0x5eed, 1.0f}, {0xabcdef, 1.0f}, {77, 2.0f}, {0x1234567, 0.5f}};
    std::set<int32_t> intervals;
    for (const Case& c : cases) {
        TrainUnitRig r;
        r.ctx.seed = c.seed;
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        r.depart();
        // One tick left, so the next step sounds the horn and draws the new interval.
        r.set_i(kTuEngine, tuf::kHorn, 1);
        r.step();
        // The width of the draw is the difference of two scaled counts. Unscaled, that is 900 -
        // 400 = 500, so the bound checked is 1400, just above the largest draw of 1398.
        const int32_t lo = tuh::scaled_frames(r.ctx, 900), extra = lo - tuh::scaled_frames(r.ctx, 400);
        const int32_t next = r.i(kTuEngine, tuf::kHorn);
        SCOPED_TRACE(c.seed);
        EXPECT_GE(next, lo);
        EXPECT_LE(next, lo + extra);
        intervals.insert(next);
    }
    EXPECT_EQ(intervals.size(), std::size(cases)) << "each seed draws its own";
}

TEST(RavaziTrainUnit, RidingTheEngineJumpsToTheApproachAndParksATrooper) {
    TrainUnitRig r;
    r.depart();
    HeroRecord& h = r.ctx.hero;
    // Standing on the engine is told by the ground hit: its kind and the moby that was hit. The
    // hero's position is not moved onto the train here.
    h.ground_hit_kind = 1;
    h.ground_hit_moby = kTuEngine;
    r.step();
    EXPECT_EQ(r.st(), tus::kRunning) << "the departure look-at is still active";
    // Releases the jump. While the departure look-at is active, the ride goes on along the track
    // even with the hero aboard.
    r.moby(kTuDepartLook).scene_state = 0;
    r.moby(kTuTrooper).state = moby_state::kRemoved;  // skipped
    r.moby(7).class_id = 574;
    r.moby(7).state = 14;  // already parked: skipped
    r.set_i(kTuEngine, tuf::kTroopers + 4, 7);
    r.moby(8).class_id = 575;
    r.moby(8).state = 3;
    // The links are tried in order: the first is removed, the second already in 14, so the third
    // is taken. It is of class 575, so parking is not limited to class 574.
    r.set_i(kTuEngine, tuf::kTroopers + 8, 8);
    const float cruise = r.f(kTuEngine, tuf::kCruise);
    r.step();
    EXPECT_EQ(r.st(), tus::kBraking);
    EXPECT_EQ(r.moby(8).state, 14) << "the first link left gets parked";
    EXPECT_EQ(r.f(kTuEngine, tuf::kCruise), cruise + cruise);
    EXPECT_EQ(r.i(kTuRunner, tuf::kRunnerPath), kTuApproach);
    EXPECT_EQ(r.moby(kTuArrivalLook).scene_state, 1);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTuArrivalLook, 44), 10000u);
    // The arrival look-at's cuboid is moved in the shared level record. Its x is the approach's
    // start less the lead gap and 4 more, 100 - 20 - 4 = 76, and its z is the start's height plus
    // 2.7.
    const formats::LevelShape& box = r.game().shared_level_record->shapes->cuboids[test::kUnitLockCameraCuboid];
    EXPECT_EQ(formats::shape_float(box, 48), 100.0f - 24.0f) << "the gap and 4 behind the approach's start";
    EXPECT_EQ(formats::shape_float(box, 56), 8.0f + 2.7f);
    EXPECT_EQ(formats::shape_float(box, 120), 0.0f) << "heading +x";
}

TEST(RavaziTrainUnit, BrakingFromAMissingMarkerStopsAtOnceAndHalvesTheCruise) {
    TrainUnitRig r;
    r.depart();
    // With no marker there is no point to measure the braking distance to, so the lead gap drops
    // to 0 on the first braking tick.
    r.set_i(kTuEngine, tuf::kMarker, -1);
    // Entered without the jump, so the cruise speed was not doubled first, and the halving at the
    // stop takes it from 0.5 to 0.25.
    r.moby(kTuEngine).scene_state = tus::kBraking;
    const float cruise = r.f(kTuEngine, tuf::kCruise);
    r.step();
    EXPECT_EQ(r.f(kTuEngine, tuf::kLeadGap), 0.0f);
    // Counts the step already made above.
    int ticks = 1;
    while (r.st() == tus::kBraking && ticks < 400) {
        r.step();
        ++ticks;
    }
    EXPECT_EQ(r.st(), tus::kStopped);
    EXPECT_LT(ticks, 400);
    EXPECT_EQ(r.f(kTuEngine, tuf::kCruise), cruise * 0.5f);
    EXPECT_EQ(r.moby(kTuArrivalLook).scene_state, 0);
    EXPECT_EQ(r.i(kTuEngine, tuf::kVoice), -1);
}

TEST(RavaziTrainUnit, TheRestartCuboidWakesTheWaitingTroopers) {
    TrainUnitRig r;
    r.to_station();
    // The train stands at the station with speed 0, so the full speed checked after the restart
    // can only come from the restart itself.
    r.moby(kTuEngine).scene_state = tus::kStopped;
    r.moby(7).class_id = 574;
    r.moby(7).state = 15;
    r.set_i(kTuEngine, tuf::kTroopers + 4, 7);
    r.step();
    EXPECT_EQ(r.st(), tus::kStopped) << "the hero is away";
    EXPECT_EQ(r.moby(kTuEngine).template_byte, kTrainStandingTemplate);
    r.hero_at(140, 140);
    r.step();
    EXPECT_EQ(r.st(), tus::kToTrack);
    EXPECT_EQ(r.moby(kTuTrooper).state, 17);
    EXPECT_EQ(r.moby(7).state, 15) << "not waiting: left";
    // The restart sets the cruise speed at once, unlike the departure, which climbs to it.
    EXPECT_EQ(r.f(kTuEngine, tuf::kSpeed), r.f(kTuEngine, tuf::kCruise));
    EXPECT_EQ(r.f(kTuEngine, tuf::kLeadGap), 20.0f);
}

TEST(RavaziTrainUnit, TheFallWatchEndsTheRideAfterSixtyTicksBelowTheTrack) {
    TrainUnitRig r;
    r.depart();
    HeroRecord& h = r.ctx.hero;
    // A nonzero hold counts as being off the ground. The watch needs this together with a height
    // below the track, here -5 against 8.
    h.ground_hold = 1;
    h.position = tuh::point(150, 100, -5);
    for (int k = 0; k < 60; ++k) {
        r.step();
        ASSERT_EQ(r.i(kTuEngine, tuf::kFallTicks), k + 1);
    }
    h.ground_hold = 0;
    r.step();
    EXPECT_EQ(r.i(kTuEngine, tuf::kFallTicks), 0) << "a tick on the ground resets it";
    h.ground_hold = 1;
    for (int k = 0; k < 60; ++k) r.step();
    // Kind 255 means no override has been asked for. The count may reach 60 without effect; only
    // the 61st tick in a row ends the ride, with an override of kind 8 and a flow request.
    EXPECT_TRUE(hero_snapshot(r.ctx).overrides[0].kind == 255) << "not yet: 60 ticks";
    r.step();
    const HeroSnapshot s = hero_snapshot(r.ctx);
    EXPECT_EQ(s.overrides[0].kind, 8);
    EXPECT_FALSE(r.game().flow_requests.empty());
}

// ---- A headless cycle ------------------------------------------------------------------------

// The hero waits by the station, walks into the departure cuboid at tick 20
// and boards the engine at tick 60 (standing on it from then on, carried
// with it); the departure look-at lets go at tick 200; after the stop the
// hero walks to the restart cuboid, and at tick 300 back into the departure
// cuboid: the train leaves again without him.
struct TrainCycle : TrainUnitRig {
    std::set<uint8_t> seen;
    // Stays set after the first stop, so the hero is not put back on the engine when the train
    // starts moving again.
    bool stopped = false;
    void tick(uint64_t t) {
        ctx.frame = t;
        HeroRecord& h = ctx.hero;
        if (t < 20) hero_at(80, 80);
        else if (t < 60) hero_at(90, 90);
        if (t == 60) {
            h.ground_hit_kind = 1;
            h.ground_hit_moby = kTuEngine;
        }
        if (t >= 60 && !stopped) {
            const tuh::Vec4 e = tuh::vec(moby(kTuEngine).position);
            hero_at(e[0], e[1], e[2] + 1);
            h.ground_hit_kind = 1;
            h.ground_hit_moby = kTuEngine;
        }
        if (t == 200) moby(kTuDepartLook).scene_state = 0;
        if (st() == tus::kStopped && !stopped) {
            stopped = true;
            // Takes the hero off the engine. Left standing, the ground hit would count as riding
            // on the second run and could send the train to the approach again.
            h.ground_hit_kind = 0;
        }
        if (stopped) hero_at(t < 300 ? 140.0f : 90.0f, t < 300 ? 140.0f : 90.0f);
        step();
        // Recorded after the step, so the initial state does not appear: the first step already
        // leaves it.
        seen.insert(st());
    }
};

// The name and tick count match those the last test uses. The digests depend on the rig, the
// script in tick(), and the fields and order in the digest lambda, so a change to any of these
// moves them even if the train behaves the same.
const test::GoldenDigests kTrainGoldens[] = {
    {"TrainCycle", 900, 0x7116a8c3f2c4d441,
     {0xc978bfd90f151fa6, 0x887fe253c39293f4, 0xd6d40fb21bf2919d, 0x4d2f38340ea53e7b, 0x7457d33e2f805038,
      0xb4864b73a33bb2c1, 0x5b102ea979958dd6, 0xa3cbe3e78c428906, 0x41a5821b87d1d95d, 0xef3672df9b3c6a00,
      0xe2c4d89ed2e2ce92, 0xea0b163d426ceb74, 0x79c96c168a76c2cb, 0x1602d11f0112987c, 0x5eba603d9c79f763,
      0xeb7f1df458398362}},
};

TEST(RavaziTrainUnitHeadless, ACycleWithTheHeroRiding) {
    TrainCycle c;
    for (uint64_t t = 0; t < 900; ++t) c.tick(t);
    for (uint8_t s : {1, 2, 3, 4, 5, 6}) EXPECT_TRUE(c.seen.contains(s)) << int(s);
    // 0.5 goes to 1.0 on the jump and back to 0.5 at the stop. The factors of two are exact in
    // floating point, so plain equality holds.
    EXPECT_EQ(c.f(kTuEngine, tuf::kCruise), 30.0f * 0.016666668f) << "doubled on the jump, halved at the stop";
    EXPECT_EQ(c.running, 1u) << "running again";
}

TEST(RavaziTrainUnitHeadless, ACycleRunsRepeatablyAndAsPinned) {
    // A fresh rig for each run, so the second run below can only agree if nothing carries over
    // from the first.
    auto build = [] { return std::make_unique<TrainCycle>(); };
    auto tick = [](std::unique_ptr<TrainCycle>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<TrainCycle>& v) {
        // Starts at 1, as the rig's mobys do. The whole pvar block goes in, which brings the
        // countdowns, speeds and links under the digest.
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.template_byte);
        }
        // The seed shows an extra or missing random draw even when no moby has changed yet.
        d.add(v->ctx.seed, v->running, v->game().moby_events.size());
    };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kTrainGoldens, "TrainCycle", digests));
    // Guards against a cycle that repeats perfectly because little happens: a train stuck at the
    // station would give few distinct digests.
    EXPECT_GT(test::distinct_digests(digests), 600u) << test::distinct_digests(digests);
}

}  // namespace
}  // namespace qz::game
