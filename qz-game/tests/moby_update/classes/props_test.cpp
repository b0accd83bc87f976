// The props: the lift's rests and travels (and a travel time under one tick),
// the sliding door's states, the spinner's reversals, the shootable's damage
// test, the collapsing structure's trigger, fall and sunk start, its camera
// commands, and a headless run with one of each.
#include "qz-game/src/moby_update/classes/props.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <variant>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Heights in these tests are offsets from this floor: put() and the expected z values add it, so a
// prop's z argument of 4 means four units above the floor.
constexpr float kPropsFloor = test::kBoltFloor;
// These are table slots, and they double as damage targets and as the source of the spawn ids:
// put() stores 40 + slot, so the collapsing structure in slot 5 has spawn id 45.
constexpr uint64_t kLift = 1, kDoor = 2, kSpinner = 3, kShootable = 4, kCollapse = 5;

// One of each prop in slots 1..5 (a lift at (10, 10), a left door leaf at
// (20, 10) facing along x, a spinner at (30, 10), a shootable at (10, 30)
// and a collapsing structure at (30, 30) tied to cuboid 0, a box about
// (30, 30, floor + 1)), eight free slots for debris, the hero far away.
struct PropsLevel {
    // Slot 0 and the five props leave slots 6 and up for debris, which is where the debris test
    // starts its count.
    test::BoltLevel b{5, 8, -30.0f, -30.0f};
    PropsLevel() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(30.0f, 30.0f, kPropsFloor + 1.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        game().shared_level_record = record;
        // put() zero-fills the pvar block, so each prop's fields must be written after its put()
        // call or they would be wiped.
        put(kLift, 703, 10.0f, 10.0f, 4.0f, lift_pvar::kSize);
        at(m(kLift).pvars, lift_pvar::kStartSide) = 0;
        wf(kLift, lift_pvar::kTravel, 4.0f);
        // 0.5 s is 30 ticks at 60 a second, so the lift moves 4.0 / 30 units per tick.
        wf(kLift, lift_pvar::kTravelTime, 0.5f);
        put(kDoor, kDoorLeftClass, 20.0f, 10.0f, 0.0f, door_pvar::kSize);
        wf(kDoor, door_pvar::kRadius, 3.0f);
        put(kSpinner, 705, 30.0f, 10.0f, 0.0f, spinner_pvar::kSize);
        put(kShootable, 1042, 10.0f, 30.0f, 0.0f, 0);
        put(kCollapse, 701, 30.0f, 30.0f, 0.0f, collapse_pvar::kSize);
        pvar_write_u32(b.level.table, kCollapse, collapse_pvar::kCuboid, 0);
        pvar_write_u16(b.level.table, kCollapse, collapse_pvar::kDelay, 30);
        // Any value other than 0xFFFFFFFF will do here: it stands until the debris ends, when the
        // update lets the scene go and writes 0xFFFFFFFF over it.
        pvar_write_u32(b.level.table, kCollapse, collapse_pvar::kSceneMarker, 3);
    }
    // Resets one slot to an unstarted prop: state 0 makes the first update run the start step, so
    // tests that want to skip that step set state 1 themselves.
    void put(uint64_t slot, uint16_t class_id, float x, float y, float z, uint64_t pvars) {
        MobyRecord& r = m(slot);
        r.class_id = class_id;
        r.state = 0;
        r.spawn_id = int16_t(40 + slot);
        r.position = {f(x), f(y), f(kPropsFloor + z), f(0)};
        r.rotation = {f(0), f(0), f(0), f(0)};
        // The block gets exactly the size asked for, because the updates check it: a lift block
        // one byte short is ignored. The shootable gets an empty block.
        r.pvars.assign(pvars, 0);
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    GameState& game() { return b.level.game; }
    float pf(uint64_t slot, uint64_t offset) { return pvar_read_word(b.level.table, slot, offset).to_host(); }
    void wf(uint64_t slot, uint64_t offset, float v) { pvar_write_f32(b.level.table, slot, offset, f(v)); }
    uint16_t pu16(uint64_t slot, uint64_t offset) { return pvar_read_u16(b.level.table, slot, offset); }
    float z(uint64_t slot) { return m(slot).position.z.to_host(); }
    // Runs one update as one tick. The frame number stays at 3 unless a test passes another, so
    // the tick counts in these tests come from the number of calls and not from an advancing
    // frame.
    void run(void (*update)(ServicesContext&, uint64_t), uint64_t slot, uint64_t frame = 3) {
        ServicesContext ctx = b.context(frame);
        update(ctx, slot);
    }
};

// ---- Lift ------------------------------------------------------------------

TEST(PropsLift, StartsRestsThenTravelsAndComesBack) {
    PropsLevel l;
    l.run(lift_update, kLift);
    EXPECT_EQ(l.m(kLift).state, 1);
    EXPECT_EQ(l.m(kLift).scene_state, 0);
    EXPECT_EQ(l.m(kLift).spawn_mark, 255);
    EXPECT_EQ(l.m(kLift).activation_distance, 255);
    EXPECT_EQ(l.pf(kLift, lift_pvar::kRestHeight), kPropsFloor + 4.0f);
    EXPECT_EQ(pvar_read_u32(l.b.level.table, kLift, lift_pvar::kSpare), 0xFFFFFFFFu);
    EXPECT_EQ(at(l.m(kLift).pvars, 40), 4);
    EXPECT_EQ(pvar_read_u16(l.b.level.table, kLift, 62), 13);
    EXPECT_EQ(l.pu16(kLift, lift_pvar::kTimer), 119);  // 120, counted down once
    int travel_start = -1;
    // The cap of 200 only stops a lift that never leaves from hanging the test; travel_start would
    // stay -1 and fail the check below.
    for (int t = 1; t < 200 && travel_start < 0; ++t) {
        l.run(lift_update, kLift);
        if (l.m(kLift).scene_state == 2) travel_start = t;
    }
    // The start call already used one of the 120 rest ticks, so the lift leaves on the 119th call
    // after it.
    EXPECT_EQ(travel_start, 119);
    ASSERT_EQ(l.game().moby_events.size(), 1u);
    EXPECT_EQ(l.game().moby_events[0].sound, 0);  // leaving the upper side
    // 30 ticks of travel time: 4.0 / 30 per tick, first step on the start tick.
    EXPECT_EQ(l.pf(kLift, lift_pvar::kStep), 4.0f / 30.0f);
    // The subtraction is written as the update is expected to do it, from the rest height by one
    // step, because the comparison is exact and another order of operations could round
    // differently.
    EXPECT_EQ(l.z(kLift), kPropsFloor + 4.0f - 4.0f / 30.0f);
    // The timer still reads the full 30 although one step has been taken. A trip therefore makes
    // 31 steps: one on the start tick and one on each of the 30 ticks that follow.
    EXPECT_EQ(l.pu16(kLift, lift_pvar::kTimer), 30);
    // The carrier record holds this tick's move.
    EXPECT_EQ(l.pf(kLift, lift_pvar::kCarrier + 16 + 8), l.z(kLift) - (kPropsFloor + 4.0f));
    EXPECT_EQ(l.pf(kLift, lift_pvar::kCarrier + 16), 0.0f);
    for (int t = 0; t < 29; ++t) l.run(lift_update, kLift);
    // The last step of the trip is run on its own, so that the carrier's recorded move can be
    // compared with the exact change in height of that tick.
    const float z_before = l.z(kLift);
    l.run(lift_update, kLift);
    EXPECT_EQ(l.m(kLift).scene_state, 1);  // resting at the lower side
    EXPECT_EQ(l.pu16(kLift, lift_pvar::kTimer), 120);
    // 31 steps of 4 / 30 come to 4.1333, so the lift rests 0.1333 below the floor height. The
    // tolerance covers the rounding of 31 separate additions.
    EXPECT_NEAR(l.z(kLift), kPropsFloor - 4.0f / 30.0f, 1e-4f);  // no snap at the far side
    EXPECT_EQ(l.pf(kLift, lift_pvar::kCarrier + 16 + 8), l.z(kLift) - z_before);
    // The carrier move must be cleared on the first resting tick; a value left from the last step
    // would go on reporting motion while the lift stands still.
    l.run(lift_update, kLift);
    EXPECT_EQ(l.pf(kLift, lift_pvar::kCarrier + 16 + 8), 0.0f);  // at rest: no move
    // With the rest tick just run this makes 120, a full rest at the lower side.
    for (int t = 0; t < 119; ++t) l.run(lift_update, kLift);
    EXPECT_EQ(l.m(kLift).scene_state, 2);
    EXPECT_EQ(l.pf(kLift, lift_pvar::kStep), -(4.0f / 30.0f));
    ASSERT_EQ(l.game().moby_events.size(), 2u);
    EXPECT_EQ(l.game().moby_events[1].sound, 1);  // leaving the lower side
    // The start tick plus these 30 make 31 steps again, so the way up covers the same 4.1333 as
    // the way down. The snap then removes the rounding left over, which is why the next check can
    // be exact.
    for (int t = 0; t < 30; ++t) l.run(lift_update, kLift);
    EXPECT_EQ(l.m(kLift).scene_state, 0);
    EXPECT_EQ(l.z(kLift), kPropsFloor + 4.0f);  // snapped back to its rest height
}

TEST(PropsLift, TravelTimesUnderOneTickStillTakeOneStep) {
    struct Row {
        float travel_time;
        float step;
    };
    // Only a count of 0 becomes 1: -3.0 s is -180 ticks, scaled to -179 (the
    // half added before the truncation), and the travel divides by that.
    const Row rows[] = {{0.0f, 4.0f}, {0.01f, 4.0f}, {-3.0f, 4.0f / -179.0f}, {NAN, 4.0f}, {1.0f / 30.0f, 2.0f}};
    // Worked rows: 0.01 s is 0.6 ticks, 1.1 with the half added, so 1 tick and a step of 4.0. 1/30
    // s is 2 ticks, a step of 2.0.
    for (const Row& row : rows) {
        PropsLevel l;
        l.wf(kLift, lift_pvar::kTravelTime, row.travel_time);
        // The 120th call is the one that ends the rest and sets the step.
        for (int t = 0; t < 120; ++t) l.run(lift_update, kLift);
        // Both states pass: the rows differ in travel length, and what matters here is that the
        // lift has left its first rest.
        ASSERT_EQ(l.m(kLift).scene_state == 2 || l.m(kLift).scene_state == 1, true) << row.travel_time;
        EXPECT_EQ(l.pf(kLift, lift_pvar::kStep), row.step) << row.travel_time;
        // Catches a division by a zero tick count or a NaN travel time getting into the position.
        EXPECT_TRUE(std::isfinite(l.z(kLift))) << row.travel_time;
    }
}

// Compares the whole record, so with a block one byte short not even the start step may run: state
// stays 0 and the spawn mark is untouched.
TEST(PropsLift, AShortBlockDoesNothing) {
    PropsLevel l;
    l.m(kLift).pvars.resize(lift_pvar::kSize - 1);
    const MobyRecord before = l.m(kLift);
    l.run(lift_update, kLift);
    EXPECT_EQ(l.m(kLift), before);
}

// ---- Sliding door ------------------------------------------------------------

TEST(PropsDoor, OpensWhileTheHeroIsNearAndClosesBehindHim) {
    PropsLevel l;
    l.run(sliding_door_update, kDoor);
    EXPECT_EQ(l.m(kDoor).state, 1);
    // The hero is 1.41 units away on the ground, inside the radius of 3, and at floor height.
    l.b.hero_at(21.0f, 11.0f, 0.0f);
    l.run(sliding_door_update, kDoor);
    EXPECT_EQ(l.m(kDoor).state, 2);
    ASSERT_EQ(l.game().moby_events.size(), 1u);
    // The tick that switched to state 2 did not move the leaf, so these 19 ticks give 19 steps of
    // 1/20. The twentieth, below, reaches 1 and state 3.
    for (int t = 0; t < 19; ++t) l.run(sliding_door_update, kDoor);
    EXPECT_NEAR(l.pf(kDoor, door_pvar::kOpen), 19.0f / 20.0f, 1e-5f);
    EXPECT_EQ(l.m(kDoor).state, 2);
    l.run(sliding_door_update, kDoor);
    EXPECT_EQ(l.m(kDoor).state, 3);
    EXPECT_EQ(l.pf(kDoor, door_pvar::kOpen), 1.0f);
    EXPECT_EQ(l.m(kDoor).position.x.to_host(), 22.0f);  // slid 2 units along its heading
    l.b.hero_at(-30.0f, -30.0f, 0.0f);
    l.run(sliding_door_update, kDoor);
    EXPECT_EQ(l.m(kDoor).state, 4);
    EXPECT_EQ(l.game().moby_events.size(), 2u);
    // As with opening, the tick that changed the state made no step: five steps down from 1 leave
    // 0.75.
    for (int t = 0; t < 5; ++t) l.run(sliding_door_update, kDoor);
    EXPECT_NEAR(l.pf(kDoor, door_pvar::kOpen), 15.0f / 20.0f, 1e-5f);
    // Back in the middle of the closing: it opens again.
    l.b.hero_at(20.0f, 10.0f, 1.0f);
    l.run(sliding_door_update, kDoor);
    EXPECT_EQ(l.m(kDoor).state, 2);
    l.b.hero_at(-30.0f, -30.0f, 0.0f);
    // 60 ticks leave room for the longest way home: five steps up from 0.75 to fully open, the
    // state change, then 20 steps down.
    for (int t = 0; t < 60; ++t) l.run(sliding_door_update, kDoor);
    EXPECT_EQ(l.m(kDoor).state, 1);
    EXPECT_EQ(l.pf(kDoor, door_pvar::kOpen), 0.0f);
    EXPECT_EQ(l.m(kDoor).position.x.to_host(), 20.0f);
}

// Each row forces a state, places the hero and runs one tick. Opening needs a ground distance
// strictly under the radius and a height difference under 2. Closing needs more than 1.1 times the
// radius, so with radius 3 a hero between 3.0 and 3.3 leaves the door as it is, which keeps it
// from flapping at the edge.
TEST(PropsDoor, TheTableOfConditions) {
    struct Row {
        uint16_t class_id;
        float radius, hx, hy, hz;
        uint8_t state;
        uint8_t next;
        size_t sounds;
    };
    const Row rows[] = {
        {768, 0.0f, 20.0f, 10.0f, 0.0f, 1, 1, 0},   // radius 0 never opens
        {768, 3.0f, 22.9f, 10.0f, 0.0f, 1, 2, 1},
        {768, 3.0f, 23.0f, 10.0f, 0.0f, 1, 1, 0},   // d equal to the radius
        {768, 3.0f, 20.0f, 10.0f, 2.0f, 1, 1, 0},   // 2 units above: too high
        {768, 3.0f, 20.0f, 10.0f, 1.9f, 1, 2, 1},
        {769, 3.0f, 21.0f, 10.0f, 0.0f, 1, 2, 0},   // the right leaf is silent
        {768, 3.0f, 23.2f, 10.0f, 0.0f, 3, 3, 0},   // within 1.1 x radius
        {768, 3.0f, 23.4f, 10.0f, 0.0f, 3, 4, 1},
        {769, 3.0f, 23.4f, 10.0f, 0.0f, 3, 4, 0},
        {768, 3.0f, 21.0f, 10.0f, 0.0f, 5, 5, 0},   // a state above 4 is left alone
    };
    for (const Row& row : rows) {
        PropsLevel l;
        l.m(kDoor).class_id = row.class_id;
        l.wf(kDoor, door_pvar::kRadius, row.radius);
        // The start step has to run before the state is forced; otherwise the tick under test
        // would be the start step itself.
        l.run(sliding_door_update, kDoor);
        l.m(kDoor).state = row.state;
        // An open door is given a matching open fraction, so the row tests the state change and
        // not a half-open leaf.
        l.wf(kDoor, door_pvar::kOpen, row.state == 3 ? 1.0f : 0.0f);
        l.b.hero_at(row.hx, row.hy, row.hz);
        l.run(sliding_door_update, kDoor);
        EXPECT_EQ(l.m(kDoor).state, row.next) << row.class_id << " " << row.hx << " " << int(row.state);
        EXPECT_EQ(l.game().moby_events.size(), row.sounds) << row.class_id << " " << row.hx;
    }
}

TEST(PropsDoor, TheLeavesSlideApartAlongTheHeading) {
    for (uint16_t class_id : {kDoorLeftClass, kDoorRightClass}) {
        PropsLevel l;
        l.m(kDoor).class_id = class_id;
        l.m(kDoor).rotation.z = f(0.7f);
        l.run(sliding_door_update, kDoor);
        l.wf(kDoor, door_pvar::kOpen, 0.25f);
        // State 5 is one the update leaves alone, so the open fraction stays at 0.25 while the
        // position is still worked out from it.
        l.m(kDoor).state = 5;
        l.run(sliding_door_update, kDoor);
        // The two leaves share one heading and differ only in sign: at 0.25 open each has moved
        // 0.5 units, in opposite directions.
        const float d = class_id == kDoorLeftClass ? 2.0f : -2.0f;
        EXPECT_EQ(l.m(kDoor).position.x.to_host(), 20.0f + host::cos_f32(0.7f) * 0.25f * d);
        EXPECT_EQ(l.m(kDoor).position.y.to_host(), 10.0f + host::sin_f32(0.7f) * 0.25f * d);
    }
}

// The open fraction moves by 1 / (factor x 20) each tick, so halving the factor doubles the step.
// Of the three calls the first starts the door, the second changes the state and only the third
// moves the leaf.
TEST(PropsDoor, TheFrameTimeSetsTheSpeed) {
    PropsLevel l;
    l.game().frame_time_factor = f(0.5f);
    l.run(sliding_door_update, kDoor);
    l.b.hero_at(21.0f, 10.0f, 0.0f);
    l.run(sliding_door_update, kDoor);
    l.run(sliding_door_update, kDoor);
    EXPECT_EQ(l.pf(kDoor, door_pvar::kOpen), 0.1f);  // 1 / (0.5 x 20)
}

// ---- Spinner -----------------------------------------------------------------

TEST(PropsSpinner, StartDrawsTheSpinAndItsDirection) {
    for (uint32_t seed : {1234u, 7u, 99u, 100u}) {
        PropsLevel l;
        l.b.level.seed = seed;
        // Slot 0's render word is planted here because the spinner's start is expected to copy it.
        l.m(0).render_word = 0xABCD;
        // The model replays the draws in order: a float for the spin, then the direction from the
        // low bit of the seed as that draw left it, then one more advance. Taking the bit after
        // the advance would give other directions, and a missing advance would shift every later
        // draw in the level.
        uint32_t model = seed;
        const float spin = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
        const float direction = (model & 1u) != 0 ? -1.0f : 1.0f;
        rand_next(model);
        l.run(spinner_update, kSpinner);
        EXPECT_EQ(l.b.level.seed, model) << seed;
        EXPECT_EQ(l.m(kSpinner).render_word, 0xABCDu);
        EXPECT_EQ(l.pf(kSpinner, spinner_pvar::kDirection), direction) << seed;
        // The start call also takes one spin step, so the stored spin is the drawn value moved by
        // 0.0667 and clamped to -1..1.
        float expect = spin + direction * 0.06666667f;
        expect = std::min(1.0f, std::max(-1.0f, expect));
        EXPECT_EQ(l.pf(kSpinner, spinner_pvar::kSpin), expect) << seed;
        // The heading turns against the sign of the spin, by 0.2094 radians a tick at full spin,
        // which is a full turn in 30 ticks.
        EXPECT_EQ(l.m(kSpinner).rotation.z.to_host(), 0.0f - 0.20943953f * expect) << seed;
    }
}

TEST(PropsSpinner, ReversesAtOnceTheFirstTimeThenWaitsAtEachEnd) {
    PropsLevel l;
    // State 1 skips the start step, so the spin and direction written next are not replaced by
    // random ones.
    l.m(kSpinner).state = 1;
    l.wf(kSpinner, spinner_pvar::kSpin, 0.9f);
    l.wf(kSpinner, spinner_pvar::kDirection, 1.0f);
    l.run(spinner_update, kSpinner);
    EXPECT_EQ(l.pf(kSpinner, spinner_pvar::kSpin), 0.9f + 0.06666667f);
    // 0.9667 + 0.0667 would be 1.0333. The clamp matters because the turn is tied to reaching the
    // end exactly.
    l.run(spinner_update, kSpinner);
    EXPECT_EQ(l.pf(kSpinner, spinner_pvar::kSpin), 1.0f);  // clamped
    l.run(spinner_update, kSpinner);  // reaches +1 with the timer at 0: reverses
    EXPECT_EQ(l.pf(kSpinner, spinner_pvar::kDirection), -1.0f);
    EXPECT_EQ(pvar_read_u32(l.b.level.table, kSpinner, spinner_pvar::kReverse), 90u);
    // Down to -1, then 89 more ticks held at the end before the next turn.
    int held = 0;
    // From +1 to -1 takes about 30 steps of 0.0667. That 90 ticks are then held shows that the
    // wait is not used up on the way. The tick that turns the direction is not counted, as the
    // direction is already +1 when it is looked at.
    for (int t = 0; t < 400; ++t) {
        l.run(spinner_update, kSpinner);
        if (l.pf(kSpinner, spinner_pvar::kSpin) == -1.0f && l.pf(kSpinner, spinner_pvar::kDirection) == -1.0f) ++held;
        if (l.pf(kSpinner, spinner_pvar::kDirection) == 1.0f) break;
    }
    EXPECT_EQ(held, 89 + 1);
    EXPECT_EQ(pvar_read_u32(l.b.level.table, kSpinner, spinner_pvar::kReverse), 90u);
}

// The expected values repeat the update's arithmetic, as the comparison is exact. First row: the
// spin goes from -0.5 to -0.5667, the heading from 3.1 to about 3.2187, which is past pi, and one
// full turn less gives -3.0645. In the last row -3.1187 is still above -pi and stays.
TEST(PropsSpinner, TheHeadingWrapsOnce) {
    struct Row {
        float heading, spin, direction, expect;
    };
    const float k = 0.20943953f, v = 0.06666667f, two_pi = 6.2831855f;
    const Row rows[] = {
        {3.1f, -0.5f, -1.0f, 3.1f - k * (-0.5f - v) - two_pi},  // past pi: down by 2 pi
        {-3.1f, 0.5f, 1.0f, -3.1f - k * (0.5f + v) + two_pi},   // below -pi: up by 2 pi
        {0.5f, 0.0f, 1.0f, 0.5f - k * v},
        {-3.0f, 0.5f, 1.0f, -3.0f - k * (0.5f + v)},            // still inside
    };
    for (const Row& row : rows) {
        PropsLevel l;
        l.m(kSpinner).state = 1;
        l.m(kSpinner).rotation.z = f(row.heading);
        l.wf(kSpinner, spinner_pvar::kSpin, row.spin);
        l.wf(kSpinner, spinner_pvar::kDirection, row.direction);
        l.run(spinner_update, kSpinner);
        EXPECT_EQ(l.m(kSpinner).rotation.z.to_host(), row.expect) << row.heading;
    }
}

// ---- Shootable ---------------------------------------------------------------

TEST(PropsShootable, VanishesOnlyOnAPositiveHitWithTheDamageBit) {
    struct Row {
        int32_t flags;
        uint64_t kind;
        float strength;
        uint64_t target;
        bool gone;
        uint8_t slot_after;
    };
    // Columns are the hit flags, source kind, strength, target, whether the moby goes, and its
    // damage slot if it stays. Only the hit without bit 16 resets the slot to 255; the other
    // refused hits leave it pointing at record 0. 1e-40 lies below the smallest normal float,
    // about 1.18e-38, and counts as zero.
    const Row rows[] = {
        {0x10000, 1, 1.0f, kShootable, true, 0},
        {0x30001, 0, 0.5f, kShootable, true, 0},
        {0x20000, 1, 1.0f, kShootable, false, 255},  // no bit 16: the record is let go
        {0x10000, 2, 1.0f, kShootable, false, 0},    // kind 2
        {0x10000, 1, 0.0f, kShootable, false, 0},
        {0x10000, 1, -1.0f, kShootable, false, 0},
        {0x10000, 1, 1e-40f, kShootable, false, 0},  // a denormal is no strength
        {0x10000, 1, 1.0f, kDoor, false, 0},         // the record is another moby's
    };
    for (const Row& row : rows) {
        PropsLevel l;
        // State 1 skips the start step, so the single call below goes straight to the damage test.
        l.m(kShootable).state = 1;
        l.m(kShootable).damage_slot = 0;
        DamageRecord& r = l.game().damage_table.records[0];
        r.target = row.target;
        r.hit_kind = row.flags;
        r.source_kind = row.kind;
        r.strength = f(row.strength);
        l.run(shootable_update, kShootable);
        EXPECT_EQ(l.m(kShootable).state >= moby_state::kDormant, row.gone) << row.flags << " " << row.strength;
        if (!row.gone) {
            EXPECT_EQ(l.m(kShootable).damage_slot, row.slot_after) << row.flags;
        }
    }
    // Slot 255 means no damage record, so the update must not look one up and the moby stays as it
    // was.
    PropsLevel l;
    l.m(kShootable).state = 1;
    l.m(kShootable).damage_slot = 255;
    l.run(shootable_update, kShootable);
    EXPECT_EQ(l.m(kShootable).state, 1);
}

// ---- Collapsing structure ----------------------------------------------------

TEST(PropsCollapse, TriggersShakesSinksAndRecordsTheKill) {
    PropsLevel l;
    // The level number is part of the key under which the kill is recorded, checked below as level
    // 3 with spawn id 45.
    l.game().current_level = 3;
    l.run(collapse_update, kCollapse);
    EXPECT_EQ(l.m(kCollapse).state, 1);
    EXPECT_EQ(pvar_read_u16(l.b.level.table, kCollapse, 62), 5);
    // With the hero far away the structure just stands, so the trigger below can only come from
    // moving him.
    for (int t = 0; t < 5; ++t) l.run(collapse_update, kCollapse);
    EXPECT_EQ(l.m(kCollapse).state, 1);
    l.b.hero_at(32.0f, 31.0f, 1.0f);  // above the cuboid's centre, near it, idle
    // The seed is copied just before the trigger tick: the debris time, 300 to 600 ticks, must be
    // the first draw made on it.
    uint32_t model = l.b.level.seed;
    const int32_t debris = ps2_rand_range(model, 300, 600);
    l.run(collapse_update, kCollapse);
    EXPECT_EQ(l.m(kCollapse).state, 2);
    // Unlike the delay timer, the debris timer is not counted down on the tick that sets it.
    EXPECT_EQ(l.pu16(kCollapse, collapse_pvar::kDebrisTimer), uint16_t(debris));
    EXPECT_EQ(l.pu16(kCollapse, collapse_pvar::kDelayTimer), 29);  // set to 30, counted once
    ASSERT_EQ(l.game().shake_requests.size(), 1u);
    EXPECT_EQ(l.game().shake_requests[0], (ShakeRequest{f(0.4f), 30, 0}));
    ASSERT_EQ(l.game().moby_events.size(), 1u);
    EXPECT_EQ(l.game().moby_events[0].sound, 1);
    ASSERT_EQ(l.game().scene_requests.size(), 4u);
    EXPECT_EQ(l.game().scene_requests[0].code, 12);
    EXPECT_EQ(l.game().scene_requests[3].code, 14);
    int sank_at = -1;
    for (int t = 1; t < 400 && sank_at < 0; ++t) {
        l.run(collapse_update, kCollapse);
        if (l.m(kCollapse).state == 4) sank_at = t;
    }
    // 29 ticks of delay, 45 of the fall timer, then falling until 20 deep:
    // the velocity grows by 1/120 a tick.
    EXPECT_GT(sank_at, 29 + 45);
    // The depth is exact, so the last fall step must be cut off at 20 and not overshoot. The tick
    // count above is only held to a lower bound.
    EXPECT_EQ(l.z(kCollapse), kPropsFloor - 20.0f);
    EXPECT_EQ(l.game().shake_requests.back(), (ShakeRequest{f(0.1f), 20, 0}));
    EXPECT_EQ(l.game().moby_events.back().sound, 0);
    // The kill is keyed by level and spawn id, which is what makes the structure start sunk on a
    // later visit to the same level.
    EXPECT_TRUE(l.game().destroyed_ids.contains({3, int16_t(40 + kCollapse)}));
    EXPECT_TRUE(l.game().active_ids.contains(int16_t(40 + kCollapse)));
    EXPECT_EQ(pvar_read_vec4(l.b.level.table, kCollapse, collapse_pvar::kFall), Ps2Vec{});
    // Still dropping debris: the scene waits for the debris to end.
    const size_t scenes = l.game().scene_requests.size();
    while (l.pu16(kCollapse, collapse_pvar::kDebrisTimer) > 1) l.run(collapse_update, kCollapse);
    // The timer is now at 1. Nothing may be sent before it reaches 0, although the structure has
    // long been down.
    EXPECT_EQ(l.game().scene_requests.size(), scenes);
    l.run(collapse_update, kCollapse);  // the debris ends: the scene is let go
    ASSERT_EQ(l.game().scene_requests.size(), scenes + 1);
    EXPECT_EQ(l.game().scene_requests.back().code, scene_kind::kLevel);
    EXPECT_EQ(pvar_read_u32(l.b.level.table, kCollapse, collapse_pvar::kSceneMarker), 0xFFFFFFFFu);
    // The marker is now 0xFFFFFFFF, which keeps the release from being sent a second time.
    l.run(collapse_update, kCollapse);
    EXPECT_EQ(l.game().scene_requests.size(), scenes + 1);
}

// A trigger needs an existing cuboid, the hero at or above its centre, a distance strictly under
// 10 and one of the accepted state kinds. The level has only cuboid 0, so -1 and 1 stand for an
// unset index and one just past the end.
TEST(PropsCollapse, TheTriggerNeedsTheCuboidTheHeightTheReachAndAStandingState) {
    struct Row {
        int32_t cuboid;
        float hx, hy, hz;
        uint32_t state_kind;
        bool triggered;
    };
    const Row rows[] = {
        {0, 30.0f, 30.0f, 1.0f, 0, true},   {0, 30.0f, 30.0f, 1.0f, 1, true},   {0, 30.0f, 30.0f, 1.0f, 9, true},
        {0, 30.0f, 30.0f, 1.0f, 2, false},  {0, 30.0f, 30.0f, 0.9f, 0, false},  // below the centre
        {0, 39.9f, 30.0f, 1.0f, 0, true},   {0, 40.0f, 30.0f, 1.0f, 0, false},  // reach 10
        {-1, 30.0f, 30.0f, 1.0f, 0, false}, {1, 30.0f, 30.0f, 1.0f, 0, false},  // no such cuboid
    };
    for (const Row& row : rows) {
        PropsLevel l;
        pvar_write_u32(l.b.level.table, kCollapse, collapse_pvar::kCuboid, uint32_t(row.cuboid));
        // This call only starts the structure; the trigger is tested on the next one, once the
        // hero has been placed.
        l.run(collapse_update, kCollapse);
        l.b.hero_at(row.hx, row.hy, row.hz);
        l.b.level.hero.state_kind = row.state_kind;
        l.run(collapse_update, kCollapse);
        EXPECT_EQ(l.m(kCollapse).state == 2, row.triggered) << row.cuboid << " " << row.hx << " " << row.hz;
    }
}

// Either a nonzero pending respawn entry or a recorded kill in the current level makes the
// structure start already down.
TEST(PropsCollapse, AMarkedStructureStartsSunkWithNothingElse) {
    for (int mark = 0; mark < 2; ++mark) {
        PropsLevel l;
        l.game().current_level = 2;
        if (mark == 0) l.game().pending_respawn_ids[int16_t(40 + kCollapse)] = 1;
        if (mark == 1) l.game().destroyed_ids.insert({2, int16_t(40 + kCollapse)});
        // The hero stands where an intact structure would trigger, so the empty request lists
        // below mean something.
        l.b.hero_at(30.0f, 30.0f, 1.0f);
        const uint32_t seed = l.b.level.seed;
        for (int t = 0; t < 100; ++t) l.run(collapse_update, kCollapse);
        EXPECT_EQ(l.m(kCollapse).state, 4);
        EXPECT_EQ(l.z(kCollapse), kPropsFloor - 20.0f);
        // An unchanged seed proves that no debris was rolled in 100 ticks. The debris timer stays
        // at 0, so no scene release is sent either, though the marker is set to 3.
        EXPECT_EQ(l.b.level.seed, seed);
        EXPECT_TRUE(l.game().scene_requests.empty());
        EXPECT_TRUE(l.game().shake_requests.empty());
        EXPECT_TRUE(l.game().moby_events.empty());
    }
    // A zero respawn mark, a kill mark (the checkpoint's list) or another
    // level's kill does not count.
    PropsLevel l;
    // None of these three entries may sink it: the first holds 0, the second is in a different
    // list, and the third belongs to level 1 while the current level is 2.
    l.game().current_level = 2;
    l.game().pending_respawn_ids[int16_t(40 + kCollapse)] = 0;
    l.game().respawn_ids[int16_t(40 + kCollapse)] = 1;
    l.game().destroyed_ids.insert({1, int16_t(40 + kCollapse)});
    l.run(collapse_update, kCollapse);
    EXPECT_EQ(l.m(kCollapse).state, 1);
}

TEST(PropsCollapse, TheCameraCommandsCarryTheCuboidWords) {
    PropsLevel l;
    ServicesContext ctx = l.b.context(3);
    collapse_camera_commands(ctx, kCollapse);
    // This is a reference, so the size check at the end also sees what the second call adds.
    const std::vector<SceneRequest>& r = l.game().scene_requests;
    ASSERT_EQ(r.size(), 4u);
    const uint16_t codes[] = {12, 10, 11, 14};
    const float firsts[] = {0.13962634f, 7.0f, 2.5f, 3.5f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].code, codes[i]);
        const auto* pair = std::get_if<SceneRecordPair>(&r[i].body);
        // This has to be an ASSERT, as the lines below read through the pointer.
        ASSERT_NE(pair, nullptr);
        uint32_t w0 = 0, w1 = 0;
        std::memcpy(&w0, pair->records[0].data(), 4);
        std::memcpy(&w1, pair->records[0].data() + 4, 4);
        // Words are compared as bit patterns, so the floats must match exactly. The second word is
        // 0 in the first request and 0.02 in the other three.
        EXPECT_EQ(w0, std::bit_cast<uint32_t>(firsts[i]));
        EXPECT_EQ(w1, i == 0 ? 0u : std::bit_cast<uint32_t>(0.02f));
    }
    const formats::ShapeRecord box = test::cuboid_at(30.0f, 30.0f, kPropsFloor + 1.0f);
    const auto* pair = std::get_if<SceneRecordPair>(&r[0].body);
    // The cuboid's first 12 bytes are split over the pair: 8 bytes from offset 8 of the first
    // record, and the next 4 at the start of the second.
    EXPECT_TRUE(std::equal(box.bytes.begin(), box.bytes.begin() + 8, pair->records[0].begin() + 8));
    EXPECT_TRUE(std::equal(box.bytes.begin() + 8, box.bytes.begin() + 12, pair->records[1].begin()));
    // Index 5 does not exist in this level, so the call must add no request at all, not even those
    // that carry no cuboid bytes.
    pvar_write_u32(l.b.level.table, kCollapse, collapse_pvar::kCuboid, 5);
    collapse_camera_commands(ctx, kCollapse);
    EXPECT_EQ(r.size(), 4u);
}

TEST(PropsCollapse, DebrisFallsWhileTheTimerRuns) {
    PropsLevel l;
    l.run(collapse_update, kCollapse);
    // Forcing the sunk state with a running timer tests the debris alone, without the delay and
    // the fall.
    l.m(kCollapse).state = 4;
    pvar_write_u16(l.b.level.table, kCollapse, collapse_pvar::kDebrisTimer, 200);
    uint32_t model = l.b.level.seed;
    int pieces = 0;
    for (int t = 0; t < 199; ++t) {
        // One roll is made each tick, and remainders 0 to 4 of 100 drop a piece, a 5 percent
        // chance. Each piece then takes six more draws, so one wrong draw count would put all
        // later rolls out of step.
        if (rand_field15(rand_next(model)) % 100 <= 4) {
            ++pieces;
            for (int d = 0; d < 6; ++d) rand_next(model);  // vx, vy, r, angle, class, lifetime
        }
    }
    for (int t = 0; t < 199; ++t) l.run(collapse_update, kCollapse);
    EXPECT_GT(pieces, 0);
    EXPECT_EQ(l.pu16(kCollapse, collapse_pvar::kDebrisTimer), 1);
    l.run(collapse_update, kCollapse);
    EXPECT_EQ(l.pu16(kCollapse, collapse_pvar::kDebrisTimer), 0);
    int spawned = 0;
    // Only the structure's update runs here, so pieces are never moved or removed and can still be
    // counted at the end. There are eight free slots, hence the cap in the last check.
    for (uint64_t s = 6; s < l.b.level.table.size(); ++s)
        if (l.m(s).state < moby_state::kDormant) {
            ++spawned;
            EXPECT_TRUE(l.m(s).class_id >= 696 && l.m(s).class_id <= 698);
        }
    EXPECT_EQ(spawned, std::min(pieces, 8));
}

// ---- Headless run -------------------------------------------------------------

PropsLevel props_run_level() {
    PropsLevel l;
    // The shootable skips its start step, so the hit at tick 500 finds it ready.
    l.m(kShootable).state = 1;
    return l;
}

// One tick of the pinned run. All props share one context and one random seed, so the order of the
// updates decides which prop gets which draw; changing it changes the digests.
void props_run_tick(PropsLevel& l, uint64_t t) {
    // The hero walks from the door to the collapse's cuboid and back.
    const float s = std::abs(float(int64_t(t % 600) - 300)) / 300.0f;
    // s is 1 at t = 0 and 0 at t = 300, so the hero is at (30, 30) on tick 0, at the door at (20,
    // 10) on tick 300 and back at (30, 30) on tick 600. The 1200 ticks make two such rounds.
    l.b.hero_at(20.0f + 10.0f * s, 10.0f + 20.0f * s, 1.0f);
    // Plants one hit that passes the damage test: bit 16 set, kind 1, positive strength, aimed at
    // the shootable. Record 1 is used, and the moby's damage slot must name the same record.
    if (t == 500) {
        l.m(kShootable).damage_slot = 1;
        DamageRecord& r = l.game().damage_table.records[1];
        r.target = kShootable;
        r.hit_kind = 0x10001;
        r.source_kind = 1;
        r.strength = f(1.0f);
    }
    ServicesContext ctx = l.b.context(t + 1);
    lift_update(ctx, kLift);
    sliding_door_update(ctx, kDoor);
    spinner_update(ctx, kSpinner);
    // Once it has vanished the shootable is no longer updated, so its slot is not touched after
    // the hit.
    if (l.m(kShootable).state < moby_state::kDormant) shootable_update(ctx, kShootable);
    collapse_update(ctx, kCollapse);
}

void props_run_digest(Digest& d, const PropsLevel& l) { test::digest_fields(d, l.b.level); }

// Pinned results of the walk. The name and the 1200 ticks must agree with the test below, and a
// deliberate change in the props' behaviour or in their draws needs new values here.
const test::GoldenDigests kPropsGoldens[] = {
    {"PropsRun.Walk", 1200, 0x74b1f20881b55638,
     {0x6f08848856d0401b, 0xbf7264fb1f6268f9, 0x9a0cf5c0cccc6e71, 0xd78c3e29fa219a2b, 0x26e7ad018322c3fe,
      0x8c3eeee4a637606b, 0x92de53c9c6646534, 0x4d41ada87f2a0d3d, 0xa42cf3eeb1b2dcb1, 0x9a56b2c10482dc8a,
      0x407e3e51211c2c89, 0x2cab8f98b378e5c6, 0xeaecb5d303f5d788, 0x600deb8fddbb9faf, 0xbae375f4dae0dee2,
      0x6ade6ab861cc5d51, 0x11617b4ab54289bf, 0xd7211b825258bc97, 0xc86b08805662dd0b, 0x9d5bf8bf15655c43,
      0x505d5396ede19155}},
};

// The two equal runs show that nothing outside the level state, such as leftover globals, affects
// the result; the pinned digests show that it has not changed since they were recorded.
TEST(PropsRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(props_run_level, props_run_tick, props_run_digest, 1200);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(props_run_level, props_run_tick, props_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kPropsGoldens, "PropsRun.Walk", first));
    // The level is played once more by hand to look at its final state, so the digests are known
    // to cover a full collapse and a successful hit.
    PropsLevel end = props_run_level();
    for (uint64_t t = 0; t < 1200; ++t) props_run_tick(end, t);
    EXPECT_EQ(end.m(kCollapse).state, 4);
    EXPECT_GE(end.m(kShootable).state, moby_state::kDormant);
}

}  // namespace
}  // namespace qz::game
