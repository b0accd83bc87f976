// The level-14 flying car (class 1417): its start (the path measured, the
// trigger cuboid hiding it), its flight along open and closed paths, the
// wreck at the end of an open path or below 25 and the respawn 500 frames
// later, the sinking under the hero's load, the hang timer with its camera
// request and the class-803 target's words, the hit test, and a headless run
// of hang, crash and respawn, pinned.
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/shared/car.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace car_pv = voruziz_car_pvar;
namespace car_st = voruziz_car_state;
using test::f32_of;
using test::i32_of;

constexpr uint64_t kCar = 1, kTarget = 2;

// Each rig owns a fresh level with the car and its target set up but not yet updated. A test must
// write its own path, speed or trigger into the pvars before the first update, since that update
// performs the start and leaves state 0.
struct CarRig {
    test::VoruzizLevel v;
    test::RecordingCarNeighbours neighbours;
    int32_t open = 0, closed = 0, low = 0, single = 0, trigger = 0;
    CarRig() {
        // This path stays between heights 60 and 62, so a car on it is wrecked only by reaching
        // the end, not by its height. The low path, at 24, is already under the limit of 25.
        open = v.add_path({{0, 0, 60}, {30, 20, 60}, {60, 20, 62}, {90, 40, 60}});
        closed = v.add_path({{0, 0, 60}, {40, 0, 60}, {40, 40, 60}, {0, 40, 60}});
        low = v.add_path({{0, 0, 24}, {30, 20, 24}});
        single = v.add_path({{5, 5, 60}});
        // The hero is put at (100, 100, 0) below, outside this cuboid; a test moves him to (-20,
        // -20, 0) to enter it. The car ignores the cuboid until a test writes its index to
        // kTrigger.
        trigger = v.add_cuboid(-20, -20, 0);
        MobyRecord& m = car();
        m.class_id = kVoruzizCarClass;
        m.state = 0;
        // A field the rig does not set reads as 0. That makes the path open, because kClosed is 0
        // unless a test writes 1.
        m.pvars.assign(128, 0);
        // Three different bytes, so that a respawn which restores the colour in the wrong order is
        // noticed.
        m.pvars[car_pv::kColour] = 10;
        m.pvars[car_pv::kColour + 1] = 20;
        m.pvars[car_pv::kColour + 2] = 30;
        test::put_i32(m, car_pv::kPath, open);
        test::put_f32(m, car_pv::kSpeed, 6.0f);
        test::put_i32(m, car_pv::kTarget, int32_t(kTarget));
        test::put_vec(m, car_pv::kTargetOffset, {0.0f, 0.0f, -1.5f, 0.0f});
        // The sinking speed grows by this much a tick while the hero hangs: about 0.30 after six
        // ticks, and the seventh would give 0.35 but is held at a third.
        test::put_f32(m, car_pv::kSinkAcceleration, 0.05f);
        // With -1 there is no trigger, and the first update takes the car straight to flying.
        test::put_i32(m, car_pv::kTrigger, -1);
        m.matrix = {};
        m.matrix[0] = Ps2Float::from_host(1.0f);
        m.matrix[5] = Ps2Float::from_host(1.0f);
        m.matrix[10] = Ps2Float::from_host(1.0f);
        MobyRecord& t = target();
        t.class_id = kVoruzizCarTargetClass;
        t.state = 1;
        v.put_hero(100, 100, 0);
        // The trigger test expects the car to carry this 2 again once it is shown.
        v.level.classes->templates[kVoruzizCarClass].kept_in_grid = 2;
    }
    MobyRecord& car() { return v.moby(kCar); }
    MobyRecord& target() { return v.moby(kTarget); }
    // Each tick takes a new context from the level and hands in the recording neighbours, so calls
    // to the timer are logged in the rig instead of running the game's own.
    void update() {
        ServicesContext ctx = v.context();
        voruziz_car_update_with(ctx, kCar, neighbours);
    }
    // Gives the number of updates needed to reach the state, or -1 when the limit runs out. It
    // updates before it looks, so 1 is the smallest success and a state already held on entry does
    // not count by itself.
    int until(uint8_t state, int limit = 3000) {
        for (int n = 1; n <= limit; ++n) {
            update();
            if (car().state == state) return n;
        }
        return -1;
    }
    // Letting go clears both kinds but leaves the handle pointing at the target. The handle alone
    // must therefore not count as hanging, which the sink test relies on when it expects the speed
    // to fall to 0.
    void hang(bool on) {
        HeroRecord& hero = v.level.hero;
        hero.state_kind = on ? 14 : 0;
        hero.swing_target_kind = on ? 1 : 0;
        hero.swing_target_handle = kTarget;
    }
    float z() { return car().position.z.to_host(); }
};

TEST(VoruzizCar, IsTheBuiltRoutineOfItsRow) {
    // The row's position in kUnitRows is used as the index into the routines, so the two tables
    // must keep the same order. The assertion that follows stops the test before a missing row
    // could index past the end.
    const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U520 1417"; });
    ASSERT_NE(it, kUnitRows.end());
    EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], &voruziz_car_update);
}

// The program's entry starts the colour flash on the timer record at its
// start: the countdown from the record's rise frames, the car's colour saved
// over the level's three bytes; a second start while rising changes nothing.
TEST(VoruzizCar, TheProgramsStartBeginsTheTimerRecordsColourFlash) {
    CarRig rig;
    MobyRecord& m = rig.car();
    // These differ from the 10, 20, 30 the rig stored, so the check on the pvars can tell a saved
    // colour from an untouched one.
    m.colour = {41, 42, 43, 44};
    // Two 16-bit halves in one word: the low half at offset 12 holds 7, the high half at offset 14
    // holds 11. The shift binds tighter than the or, so no brackets are needed.
    test::put_i32(m, car_pv::kTimer + 12, 7 | 11 << 16);  // rise 7 frames, fall 11
    ServicesContext ctx = rig.v.context();
    // This is the entry without a neighbours argument, unlike the rig's update, so the real timer
    // code runs and fills the record.
    voruziz_car_update(ctx, kCar);
    EXPECT_EQ(m.state, car_st::kFlying);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kCar, car_pv::kTimer), 7) << "the rise's countdown";
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kCar, car_pv::kTimer + 2), 0) << "rising";
    EXPECT_EQ((std::array<uint8_t, 3>{m.pvars[car_pv::kColour], m.pvars[car_pv::kColour + 1], m.pvars[car_pv::kColour + 2]}),
              (std::array<uint8_t, 3>{41, 42, 43}));
    GameCarNeighbours again;
    // The timer is called directly, without a car update, so that only the second start can be the
    // cause of a change in the countdown.
    again.creature_timer_tick(ctx, kCar, car_pv::kTimer);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kCar, car_pv::kTimer), 7) << "a running rise is left alone";
}

TEST(VoruzizCar, StartsAtItsPathsFirstPointFacingTheSecondWithThePathMeasured) {
    CarRig rig;
    rig.update();
    const MobyRecord& m = rig.car();
    EXPECT_EQ(m.state, car_st::kFlying);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.spawn_mark, 255);
    EXPECT_EQ(rig.target().spawn_mark, 255);
    EXPECT_EQ(rig.neighbours.timer_ticks, (std::vector<std::pair<uint64_t, uint64_t>>{{kCar, car_pv::kTimer}}));
    // The start writes into the level's path table itself: the w of each checked point becomes the
    // distance to the next one. From (0, 0) to (30, 20) that is the root of 1300, about 36.06, and
    // the last point closes the ring with the root of 9700, about 98.49. Heights are equal in both
    // pairs and add nothing.
    const PathPoints& p = rig.v.level.game.path_table[size_t(rig.open)];
    EXPECT_EQ(p[0].w.to_host(), std::sqrt(30.0f * 30.0f + 20.0f * 20.0f));
    EXPECT_EQ(p[3].w.to_host(), std::sqrt(90.0f * 90.0f + 40.0f * 40.0f)) << "the last point back to the first";
    EXPECT_EQ(i32_of(m, car_pv::kVoice), 0) << "its engine loop";
    // One index below the table and one beyond the four paths a rig adds. The car must go to a
    // state of 253 or more instead of reading a path that is not there.
    for (int32_t bad : {-1, 9}) {
        CarRig gone;
        test::put_i32(gone.car(), car_pv::kPath, bad);
        gone.update();
        EXPECT_GE(gone.car().state, 253) << bad;
    }
    // Here the index is valid but the path has no points, so there is no first point to start from
    // and the car ends the same way.
    CarRig empty;
    test::put_i32(empty.car(), car_pv::kPath, empty.v.add_path({}));
    empty.update();
    EXPECT_GE(empty.car().state, 253);
}

TEST(VoruzizCar, AResetFacesTheSecondPointAndClearsTheMotion) {
    struct Case {
        std::vector<std::array<float, 3>> points;
        float heading;
    };
    // The heading is the angle of the step from the first point to the second: (1, 1) to (1, 6) is
    // a step of (0, 5), a quarter turn. The last two cases have no direction, one for want of a
    // second point and one because both points coincide, and must give 0.
    const Case cases[] = {
        {{{1, 1, 50}, {1, 6, 50}}, 1.5707964f}, {{{1, 1, 50}, {6, 1, 50}}, 0.0f}, {{{1, 1, 50}, {-4, 1, 50}}, 3.1415927f},
        {{{1, 1, 50}, {1, -4, 50}}, -1.5707964f}, {{{1, 1, 50}}, 0.0f}, {{{1, 1, 50}, {1, 1, 50}}, 0.0f},
    };
    for (const Case& c : cases) {
        CarRig rig;
        rig.car().pvars.resize(car_pv::kBlock);
        // A leftover heading of 0.7 makes the cases that expect 0 meaningful: the reset has to
        // write the 0, not just skip the turn. The 0.5 speeds and the cursor at segment 3 serve
        // the same purpose.
        rig.car().rotation.z = Ps2Float::from_host(0.7f);
        for (uint64_t at : {car_pv::kVelocity, car_pv::kRollSpeed, car_pv::kTurnSpeed}) test::put_f32(rig.car(), at, 0.5f);
        test::put_i32(rig.car(), car_pv::kCursorSegment, 3);
        PathPoints p;
        for (const auto& q : c.points)
            p.push_back({Ps2Float::from_host(q[0]), Ps2Float::from_host(q[1]), Ps2Float::from_host(q[2]), Ps2Float::from_host(0.0f)});
        voruziz_car_reset_to_spline(rig.v.level.table, kCar, p);
        EXPECT_EQ(rig.car().rotation.z.to_host(), c.heading) << c.points.size() << " " << c.points.back()[0];
        // The whole vector is compared, w included, so the reset takes the point as it stands.
        EXPECT_EQ(rig.car().position, p[0]);
        EXPECT_EQ(i32_of(rig.car(), car_pv::kCursorSegment), 0);
        for (uint64_t at : {car_pv::kVelocity, car_pv::kRollSpeed, car_pv::kTurnSpeed}) EXPECT_EQ(f32_of(rig.car(), at), 0.0f);
    }
}

TEST(VoruzizCar, ATriggerCuboidKeepsCarAndTargetHiddenUntilTheHeroEntersIt) {
    CarRig rig;
    // Written before the first update because the start decides between hidden and flying.
    test::put_i32(rig.car(), car_pv::kTrigger, rig.trigger);
    rig.update();
    EXPECT_EQ(rig.car().state, car_st::kHidden);
    // Comparing the masked value with 0x41 demands both bits, 0x40 and 0x01. After the reveal the
    // same mask must give 0, so both have to be cleared, on the car and on the target.
    EXPECT_EQ(rig.car().flags & 0x41, 0x41);
    EXPECT_EQ(rig.target().flags & 0x41, 0x41);
    const Ps2Vec at = rig.car().position;
    // Ten more ticks with the hero still outside: a hidden car must neither advance along its path
    // nor queue any event.
    for (int n = 0; n < 10; ++n) rig.update();
    EXPECT_EQ(rig.car().position, at);
    EXPECT_TRUE(rig.v.level.game.moby_events.empty()) << "no engine while hidden";
    rig.v.put_hero(-20, -20, 0);
    rig.update();
    EXPECT_EQ(rig.car().state, car_st::kFlying);
    EXPECT_EQ(rig.car().flags & 0x41, 0);
    EXPECT_EQ(rig.car().kept_in_grid, 2);
    EXPECT_EQ(rig.target().flags & 0x41, 0);
}

TEST(VoruzizCar, FlightEndsOnAnOpenPathOrLowDownAndNeverOnAClosedOne) {
    struct Case {
        // A pointer to a member, because the path's index exists only once a rig has been built
        // and each case builds its own.
        int32_t CarRig::*path;
        bool closed;
        float speed;
        int wreck_by;  // the flying ticks it survives at most; 0: never wrecked in 3000
    };
    // The low path fails on height at the first flying tick, and the single point has no second
    // one to fly to, so it ends as soon. At speed 0 the open path's end is never reached, which is
    // why that case expects no wreck although the path is open.
    const Case cases[] = {
        {&CarRig::open, false, 6.0f, 2000}, {&CarRig::closed, true, 6.0f, 0}, {&CarRig::low, false, 6.0f, 1},
        {&CarRig::single, false, 6.0f, 1},  {&CarRig::open, false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        CarRig rig;
        test::put_i32(rig.car(), car_pv::kPath, rig.*c.path);
        test::put_f32(rig.car(), car_pv::kSpeed, c.speed);
        pvar_write_u16(rig.v.level.table, kCar, car_pv::kClosed, c.closed ? 1 : 0);
        rig.car().pvars.resize(car_pv::kBlock);
        // This update is spent on the start, so the count from until begins with the first flying
        // tick.
        rig.update();
        const int n = rig.until(car_st::kWrecked, 3000);
        if (c.wreck_by == 0) {
            EXPECT_EQ(n, -1) << rig.*c.path << " " << c.speed;
            continue;
        }
        // Without this check a car that never crashed would slip through, since its -1 also
        // satisfies the upper bound below.
        ASSERT_GT(n, 0) << rig.*c.path;
        EXPECT_LE(n, c.wreck_by) << rig.*c.path;
        EXPECT_EQ(rig.car().flags & 0x41, 0x41);
        EXPECT_EQ(rig.target().position.x.to_host(), 5.0f) << "parked out of the way";
        EXPECT_EQ(i32_of(rig.car(), car_pv::kVoice), -1);
    }
    // Speed 0: hovering at the first point, wobbling.
    CarRig hover;
    test::put_f32(hover.car(), car_pv::kSpeed, 0.0f);
    // The first of the hundred updates is the start; the other 99 fly with no speed, so the
    // position must hold while the rotation still moves.
    for (int n = 0; n < 100; ++n) hover.update();
    EXPECT_NEAR(hover.car().position.x.to_host(), 0.0f, 1e-4f);
    EXPECT_NE(hover.car().rotation.x.to_host(), 0.0f) << "wobbling";
}

TEST(VoruzizCar, AWreckLastsFiveHundredFramesAndTheCarIsBackAtItsStart) {
    CarRig rig;
    test::put_i32(rig.car(), car_pv::kPath, rig.low);
    rig.update();
    rig.update();
    ASSERT_EQ(rig.car().state, car_st::kWrecked) << "low down: wrecked at its first flying tick";
    // The count starts at 1 because the car was already wrecked by the second update. The loop
    // adds only updates that leave it wrecked, so the one that brings it back is not counted and
    // 500 is the full length.
    int wrecked = 1;
    // The bound of 2000 ends the loop if the car never comes back; the check on 500 then fails
    // instead of the test hanging.
    while (rig.car().state == car_st::kWrecked && wrecked < 2000) {
        rig.update();
        if (rig.car().state == car_st::kWrecked) ++wrecked;
    }
    EXPECT_EQ(wrecked, 500);
    // The colour is restored from the three bytes at kColour that the rig filled, with 0 as the
    // fourth.
    EXPECT_EQ(rig.car().colour, (std::array<uint8_t, 4>{10, 20, 30, 0}));
    EXPECT_EQ(rig.car().position.x.to_host(), 0.0f);
    EXPECT_EQ(rig.car().flags & 0x41, 0);
}

TEST(VoruzizCar, TheHeroSwingingOnTheTargetSinksTheCarAtMostAThirdATick) {
    CarRig rig;
    test::put_i32(rig.car(), car_pv::kPath, rig.closed);
    // A closed path has no end to crash at, so in this test only the sinking can bring the car
    // down.
    pvar_write_u16(rig.v.level.table, kCar, car_pv::kClosed, 1);
    rig.update();
    rig.hang(true);
    float last = 0.0f;
    // Compared exactly, so the speed must be summed step by step in single precision as here. By
    // the seventh tick the cap holds, and the remaining ticks show that it stays.
    for (int n = 1; n <= 12; ++n) {
        rig.update();
        const float w = f32_of(rig.car(), car_pv::kSinkSpeed);
        EXPECT_EQ(w, std::min(last + 0.05f, 0.33333334f)) << n;
        last = w;
    }
    EXPECT_EQ(last, 0.33333334f);
    const float depth = f32_of(rig.car(), car_pv::kSink);
    // On release the speed drops to 0 in one tick, but the depth does not: it shrinks by a twelfth
    // a tick, a quarter of the fastest sinking.
    rig.hang(false);
    rig.update();
    EXPECT_EQ(f32_of(rig.car(), car_pv::kSinkSpeed), 0.0f);
    EXPECT_EQ(f32_of(rig.car(), car_pv::kSink), depth - 0.083333336f) << "recovering a twelfth a tick";
    // Hung on long enough, the car is pulled below 25 and wrecked; the aim
    // never drops below 10.
    rig.hang(true);
    // From 60 down to 25 is 35 units, roughly 105 ticks at a third each, so 600 leaves ample room.
    EXPECT_GT(rig.until(car_st::kWrecked, 600), 0);
    EXPECT_LE(rig.z(), 25.0f);
}

TEST(VoruzizCar, HangingTurnsTheCameraAndHoldsTheTargetsWords) {
    CarRig rig;
    test::put_i32(rig.car(), car_pv::kPath, rig.closed);
    pvar_write_u16(rig.v.level.table, kCar, car_pv::kClosed, 1);
    rig.update();
    // The first update only starts the car; the target's words are read after a flying tick.
    rig.update();
    EXPECT_EQ(f32_of(rig.target(), 32), 40.0f) << "a class-803 target, timer 0";
    // Checked by its bits because the value is one step above the float nearest to 0.4, which is
    // 0x3ECCCCCD; a plain literal would not match.
    EXPECT_EQ(pvar_read_word(rig.v.level.table, kTarget, 44).bits, 0x3ECCCCCEu);
    EXPECT_EQ(f32_of(rig.target(), 36), 0.01f);
    EXPECT_EQ(f32_of(rig.target(), 40), 0.2f);
    rig.hang(true);
    // Emptied so that the single request found below must come from the next update.
    rig.v.level.game.scene_requests.clear();
    rig.update();
    ASSERT_EQ(rig.v.level.game.scene_requests.size(), 1u);
    EXPECT_EQ(rig.v.level.game.scene_requests[0].code, kSceneSwingHeading);
    EXPECT_EQ(rig.v.level.game.scene_requests[0].argument, rig.car().rotation.z.bits);
    EXPECT_EQ(i32_of(rig.car(), car_pv::kHang), 30);
    rig.hang(false);
    // The timer stands at 30 while the hero hangs and runs down after he lets go. Through these 29
    // ticks, from 29 to 1, the target's word stays at 2; the thirtieth reaches 0 and brings back
    // 40.
    for (int n = 1; n <= 29; ++n) {
        rig.update();
        EXPECT_EQ(i32_of(rig.car(), car_pv::kHang), 30 - n);
        EXPECT_EQ(f32_of(rig.target(), 32), 2.0f);
    }
    rig.update();
    EXPECT_EQ(i32_of(rig.car(), car_pv::kHang), 0);
    EXPECT_EQ(f32_of(rig.target(), 32), 40.0f);
    rig.target().class_id = 804;
    rig.update();
    EXPECT_EQ(f32_of(rig.target(), 32), 0.0f) << "another class: 0";
    // The target rides 1.5 below the car (the car's axes fixed here).
    EXPECT_EQ(rig.target().position.z.to_host(), rig.car().position.z.to_host() - 1.5f);
}

TEST(VoruzizCar, OnlyABurstingHitOfAMobyWrecksTheCarAndTheSlotIsClearedAnyway) {
    struct Case {
        int32_t hit_kind;
        uint64_t source_kind;
        bool wrecks;
    };
    // The deciding bit is 0x800000, tested as a mask: 0x830000 carries it among others and wrecks,
    // 0x330000 lacks it and does not. A source kind of 2 blocks the wreck even with the bit set,
    // while 0 and 1 allow it.
    for (const Case& c : {Case{0x800000, 1, true}, Case{0x800000, 2, false}, Case{0x330000, 1, false},
                          Case{0x830000, 0, true}}) {
        CarRig rig;
        rig.update();
        // The record's index must agree with the damage_slot given to the car, which is how the
        // car finds it. The slot then has to read 255 after the update, wreck or no wreck.
        DamageRecord& r = rig.v.level.game.damage_table.records[3];
        r.target = kCar;
        r.hit_kind = c.hit_kind;
        r.source_kind = c.source_kind;
        rig.car().damage_slot = 3;
        rig.update();
        EXPECT_EQ(rig.car().state == car_st::kWrecked, c.wrecks) << c.hit_kind << " " << c.source_kind;
        EXPECT_EQ(rig.car().damage_slot, 255);
    }
    // The second half hits a car that is already wrecked. Ten ticks pass first so that a restarted
    // respawn countdown would stand clearly apart from one that has just run on.
    CarRig twice;
    test::put_i32(twice.car(), car_pv::kPath, twice.low);
    twice.update();
    twice.update();
    ASSERT_EQ(twice.car().state, car_st::kWrecked);
    for (int n = 0; n < 10; ++n) twice.update();
    const int16_t left = int16_t(pvar_read_u16(twice.v.level.table, kCar, car_pv::kRespawn));
    DamageRecord& r = twice.v.level.game.damage_table.records[0];
    r.target = kCar;
    r.hit_kind = 0x800000;
    r.source_kind = 1;
    twice.car().damage_slot = 0;
    // This one update may take only its usual 1 from the countdown.
    twice.update();
    EXPECT_EQ(int16_t(pvar_read_u16(twice.v.level.table, kCar, car_pv::kRespawn)), left - 1) << "not restarted";
}

TEST(VoruzizCar, FlyingStraightAlongXKeepsItsHeading) {
    CarRig rig;
    // All three points share y and z, so the direction never changes. Turn and roll speeds are
    // required to be exactly 0, which leaves no room for rounding errors that would slowly tilt
    // the car.
    test::put_i32(rig.car(), car_pv::kPath, rig.v.add_path({{0, 10, 60}, {50, 10, 60}, {100, 10, 60}}));
    rig.update();
    const float heading = rig.car().rotation.z.to_host();
    for (int n = 0; n < 100; ++n) rig.update();
    EXPECT_EQ(rig.car().rotation.z.to_host(), heading);
    EXPECT_EQ(f32_of(rig.car(), car_pv::kTurnSpeed), 0.0f);
    EXPECT_EQ(f32_of(rig.car(), car_pv::kRollSpeed), 0.0f);
    EXPECT_GT(rig.car().position.x.to_host(), 5.0f);
}

// ---- Headless ------------------------------------------------------------------------------

// A car on the open path with a trigger cuboid: the hero walks in, hangs on
// the target for a while, lets go; the car flies to the end of its path,
// is wrecked and comes back hidden.
struct CarRun {
    CarRig rig;
    CarRun() { test::put_i32(rig.car(), car_pv::kTrigger, rig.trigger); }
    void tick(uint64_t t) {
        GameState& g = rig.v.level.game;
        // Both lists are emptied every tick, so they hold one tick's entries and do not grow
        // through the run.
        g.moby_events.clear();
        g.scene_requests.clear();
        // One visit is enough: the hero is gone again at 30 and the car goes on flying. His
        // absence later matters too, because the car that returns finds nobody in the cuboid and
        // stays hidden.
        if (t == 20) rig.v.put_hero(-20, -20, 0);
        if (t == 30) rig.v.put_hero(100, 100, 0);
        // The hero hangs for 30 ticks, 100 to 129, long enough for the sinking speed to reach its
        // cap.
        if (t == 100) rig.hang(true);
        if (t == 130) rig.hang(false);
        rig.update();
    }
};

void car_digest(Digest& d, const std::unique_ptr<CarRun>& r) { test::digest_fields(d, r->rig.v.level); }

const test::GoldenDigests kCarGoldens[] = {
    {"VoruzizCar", 2000, 0x91e998e13049c53d,
     {0xffe579e6db4dc6e2, 0x0e1a5f7c3d77180a, 0x2fc2090fbdddc222, 0x7d26085abdaf1777, 0x72b2dccd6d0470e2,
      0x58dab955a4ca8764, 0xf37ff21933ea3cd1, 0x79193e7643f5cee9, 0x01e8aa934b89b1f8, 0x31a786c3f0a40c89,
      0xc46fa4640862b099, 0x635becfb4978471b, 0x1627a06f5c712a51, 0x1ee4e3879d7efb80, 0xc4647548f51c6482,
      0x7485dcb3e41637b7, 0x562c363340d5446a, 0x466740878d5a9c60, 0xd30b26be4522d65e, 0xbcdc1395f80f8c37,
      0x3f7cd05c89601f5f, 0x3cfd2214a2a7a96e, 0xb01ed12dd45907a6, 0x6f18630c9fe2fe47, 0xaf07a8c63debb354,
      0xbe699a489c029cec, 0x7e59e4200b81e7b8, 0x7e59e4200b81e7b8, 0x7e59e4200b81e7b8, 0x7e59e4200b81e7b8,
      0x7e59e4200b81e7b8, 0x7e59e4200b81e7b8, 0x7e59e4200b81e7b8, 0x7e59e4200b81e7b8, 0x7e59e4200b81e7b8}},
};

TEST(VoruzizCarHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CarRun>(); };
    const auto tick = [](std::unique_ptr<CarRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, car_digest, 2000);
    // Two separate builds are compared before the pinned values are, so a run that differs from
    // itself can be told from a steady change in behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, car_digest, 2000)));
    EXPECT_TRUE(test::matches_golden(kCarGoldens, "VoruzizCar", digests));
    // A third run follows the states alone, noting a state only when a tick has changed it.
    auto run = build();
    std::vector<uint8_t> order;
    for (uint64_t t = 0; t < 2000; ++t) {
        const uint8_t before = run->rig.car().state;
        tick(run, t);
        if (run->rig.car().state != before) order.push_back(run->rig.car().state);
    }
    // Read as hidden, flying, wrecked and hidden again. The trigger applies after the respawn as
    // well, so the last entry is not flying.
    EXPECT_EQ(order, (std::vector<uint8_t>{1, 2, 3, 1}));
}

}  // namespace
}  // namespace qz::game
