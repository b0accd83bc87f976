// The timed switch group: three presses complete it and record its flag, the
// timer's length and quickening beeps, the time-out that resets every
// switch, a flag already recorded, the floor and wall switch's press test,
// and headless runs of a completed and a timed-out group, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/timed_switch.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace tsp = timed_switch_pvar;

// The group number indexes the level's group table and the flag is what completion records. The
// slots repeat the members listed in that table and must agree with it.
constexpr uint8_t kSwGroup = 3;
constexpr uint8_t kSwFlag = 17;
constexpr std::array<uint64_t, 3> kSwSlots{1, 2, 3};

// Three switches of group 3 in a row along x, flag 17, a limit of 3 s.
struct TimedSwitchRig {
    test::MobyRunLevel level;
    test::RecordingLevelGroups groups;
    uint64_t frame = 1;
    TimedSwitchRig() : level(test::MobyRunLevel::plain(4, 4)) {
        level.game.current_level = 7;
        // The table needs at least four entries for group 3 to exist; its members are then stored
        // by slot number.
        level.game.groups.groups.resize(8);
        level.game.groups.groups[kSwGroup] = std::vector<uint16_t>{1, 2, 3};
        for (uint64_t s : kSwSlots) {
            MobyRecord& m = level.table.records[s];
            m.class_id = kTimedSwitchClass;
            m.state = 0;
            m.group = kSwGroup;
            // The switch reads the flag to record from this field; 255 there means it has none.
            m.respawn_group = kSwFlag;
            m.position = {f(10.0f * float(s)), f(0.0f), f(1.0f), f(0.0f)};
            // The block must be at least this long for a switch to run its own update, and it has
            // to exist before the limit is written into it.
            m.pvars.assign(tsp::kBlock, 0);
            pvar_write_u32(level.table, s, tsp::kLimit, 3);
        }
        // The press test refuses a hero in the air, so he has to start on the ground for stand_on
        // to have any effect.
        level.hero.airborne_frames = 0;
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    uint32_t u32(uint64_t s, uint64_t at) { return pvar_read_u32(level.table, s, at); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        // Each tick builds a new context, so the fake level groups must be attached every time,
        // before the first switch asks whether its flag is recorded.
        ctx.level_groups = &groups;
        // The switches run in slot order but act on the whole group: a press on one moves the
        // state of all three.
        for (uint64_t s : kSwSlots) timed_switch_update(ctx, s);
    }
    void stand_on(uint64_t s) {
        // A press needs both values: the hit has to be of kind 1 and name this switch's slot.
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = s;
    }
    // Clearing the kind is enough to end the press; the slot of the last switch stays behind and
    // has no effect without it.
    void step_off() { level.hero.ground_hit_kind = 0; }
    // One tick on the switch, one off it.
    void press(uint64_t s) {
        // A press costs two ticks of the running timer. Tests that need the countdown at its full
        // length use stand_on and a single tick instead.
        stand_on(s);
        tick();
        step_off();
        tick();
    }
    // Events pile up over the ticks, so the list covers everything since the rig was built or
    // since the test last cleared it.
    std::vector<int32_t> sounds() {
        std::vector<int32_t> out;
        for (const MobyEvent& e : level.game.moby_events) out.push_back(e.sound);
        return out;
    }
    std::array<uint8_t, 3> colour(uint64_t s) { return {m(s).colour[0], m(s).colour[1], m(s).colour[2]}; }
    // Read after whole ticks, the state tells how far the group is: 1 for no press, 3 after one, 5
    // after two and 7 when complete.
    std::vector<uint8_t> states() { return {m(1).state, m(2).state, m(3).state}; }
};

constexpr std::array<uint8_t, 3> kSwNeutral{128, 128, 128};
constexpr std::array<uint8_t, 3> kSwGreen{0, 255, 0};

TEST(TimedSwitch, ThreePressesCompleteTheGroupAndRecordTheFlag) {
    TimedSwitchRig r;
    // The first tick takes the switches from state 0 to 1, the state in which they wait for a
    // press.
    r.tick();
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{1, 1, 1}));
    r.press(2);
    EXPECT_EQ(r.m(2).scene_state, 1) << "the first switch pressed runs the timer";
    EXPECT_EQ(r.m(1).scene_state, 0);
    EXPECT_EQ(r.colour(2), kSwGreen);
    EXPECT_EQ(r.colour(1), kSwNeutral);
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{3, 3, 3}));
    // Pressing the same switch again does not count.
    r.press(2);
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{3, 3, 3}));
    r.press(1);
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{5, 5, 5}));
    r.press(3);
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(r.colour(3), (std::array<uint8_t, 3>{128, 255, 128})) << "pale green on completion";
    EXPECT_TRUE(r.level.game.flow_requests.empty()) << "recorded from state 7 on";
    // The request is made by the update in state 7, one tick after the last press has completed
    // the group.
    r.tick();
    EXPECT_EQ(r.sounds().front(), 3) << "the first press";
    const std::vector<int32_t> s = r.sounds();
    // The third press plays sound 1 in place of 3, so three presses leave only two of the press
    // sound.
    EXPECT_EQ(std::count(s.begin(), s.end(), 3), 2) << "first and second press";
    EXPECT_EQ(std::count(s.begin(), s.end(), 1), 1) << "the set completed";
    ASSERT_FALSE(r.level.game.flow_requests.empty());
    EXPECT_EQ(r.level.game.flow_requests[0].kind, 2u);
    EXPECT_EQ(r.level.game.flow_requests[0].value, kSwFlag);
    // All three switches are in state 7 and updated in that tick, yet one request results: the
    // later ones find it in the queue.
    EXPECT_EQ(r.level.game.flow_requests.size(), 1u) << "a queued request is not queued again";
    // The blink: green and white every 20 ticks.
    std::vector<std::array<uint8_t, 3>> seen;
    // Only changes of colour are kept, so 60 ticks reduce to the pale green at the start and the
    // three phases that follow it.
    for (int i = 0; i < 60; ++i) {
        r.tick();
        if (seen.empty() || seen.back() != r.colour(1)) seen.push_back(r.colour(1));
    }
    // Pale green, then green and white in turn, 20 ticks each.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], kSwGreen);
    EXPECT_EQ(seen[2], (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(seen[3], kSwGreen);
}

TEST(TimedSwitch, TimerLengthFromTheLimit) {
    struct Case {
        int32_t limit;
        uint32_t ticks;
    };
    // The limit counts seconds of 60 ticks, so 3 gives 180. Zero and negative limits fall back to
    // 900 ticks, which is 15 seconds.
    for (const Case c : {Case{0, 900}, Case{3, 180}, Case{-4, 900}, Case{1, 60}}) {
        TimedSwitchRig r;
        for (uint64_t s : kSwSlots) pvar_write_u32(r.level.table, s, tsp::kLimit, uint32_t(c.limit));
        r.tick();
        r.stand_on(1);
        // A single tick is enough, and more would spoil the check: the tick of the press loads the
        // countdown without stepping it.
        r.tick();
        EXPECT_EQ(r.u32(1, tsp::kCountdown), c.ticks) << c.limit;
    }
}

TEST(TimedSwitch, BeepsQuickenAsTimeRunsOut) {
    // The interval a beep reloads with: min(45, left / 40 + 5), left the
    // countdown after its step.
    struct Case {
        uint32_t before;
        uint32_t interval;
    };
    // The division drops the remainder. From 1601 the step leaves 1600, and 1600 / 40 + 5 = 45;
    // from 1600 it leaves 1599, and 39 + 5 = 44. From 4001 the sum is 105 and is cut to 45.
    for (const Case c : {Case{401, 15}, Case{4001, 45}, Case{41, 6}, Case{2, 5}, Case{1601, 45}, Case{1600, 44}}) {
        TimedSwitchRig r;
        r.tick();
        r.press(1);
        // Switch 1 was pressed first and so runs the timer; the counters are set on it and not on
        // the other two.
        pvar_write_u32(r.level.table, 1, tsp::kCountdown, c.before);
        // A beep counter of 1 runs out on the next tick, so the beep and the new interval can both
        // be read after one update.
        pvar_write_u32(r.level.table, 1, tsp::kBeep, 1);
        // The press has left its own sound in the list, which would hide whether exactly one beep
        // follows.
        r.level.game.moby_events.clear();
        r.tick();
        EXPECT_EQ(r.u32(1, tsp::kCountdown), c.before - 1) << c.before;
        EXPECT_EQ(r.u32(1, tsp::kBeep), c.interval) << c.before;
        EXPECT_EQ(r.sounds(), (std::vector<int32_t>{0})) << c.before;
        if (c.before <= 2) continue;  // the next tick is the time-out
        r.level.game.moby_events.clear();
        r.tick();
        EXPECT_EQ(r.u32(1, tsp::kBeep), c.interval - 1) << c.before << ": counting down, silent";
        EXPECT_TRUE(r.sounds().empty());
    }
}

TEST(TimedSwitch, TimeOutResetsEverySwitchIncludingThePressedOnes) {
    TimedSwitchRig r;
    // One second is 60 ticks. The two presses below use four, so both fit in, and the 70 ticks
    // afterwards run well past the end.
    for (uint64_t s : kSwSlots) pvar_write_u32(r.level.table, s, tsp::kLimit, 1);
    r.tick();
    r.press(1);
    r.press(3);
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{5, 5, 5}));
    r.level.game.moby_events.clear();
    for (int i = 0; i < 70; ++i) r.tick();
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{1, 1, 1}));
    for (uint64_t s : kSwSlots) {
        EXPECT_EQ(r.colour(s), kSwNeutral) << s;
        // A latch left set would make the switch ignore the next press, and the group could not be
        // completed on a second try.
        EXPECT_EQ(r.u32(s, tsp::kLatch), 0u) << s;
        EXPECT_EQ(r.m(s).scene_state, 0) << s;
    }
    const std::vector<int32_t> s = r.sounds();
    // Three switches are reset but only one sound is heard, since a single switch runs the timer.
    EXPECT_EQ(std::count(s.begin(), s.end(), 2), 1) << "time up, once";
    EXPECT_TRUE(r.level.game.flow_requests.empty());
    // The group starts over with a fresh first press.
    r.press(2);
    EXPECT_EQ(r.states(), (std::vector<uint8_t>{3, 3, 3}));
    // Switch 1 ran the timer the first time; now it is switch 2, so the role goes to whichever
    // switch is pressed first in the new round.
    EXPECT_EQ(r.m(2).scene_state, 1);
}

TEST(TimedSwitch, RecordedFlagCompletesTheGroupWithoutAPress) {
    struct Case {
        const char* what;
        bool table_says;
        bool queued;
        uint8_t flag;
        uint8_t state;
    };
    // The last case sets both sources and still expects the waiting state: a flag of 255 means
    // there is nothing to look up.
    const Case cases[] = {
        {"the level-group table", true, false, kSwFlag, 7},
        {"a queued request", false, true, kSwFlag, 7},
        {"not recorded", false, false, kSwFlag, 1},
        {"no flag", true, true, 255, 1},
    };
    for (const Case& c : cases) {
        TimedSwitchRig r;
        for (uint64_t s : kSwSlots) r.m(s).respawn_group = c.flag;
        r.groups.state = c.table_says ? 255 : 0;
        // This is the same kind and value that a completed group queues, so a completion not yet
        // carried out counts as recorded.
        if (c.queued) r.level.game.flow_requests.push_back({2, kSwFlag, 0});
        // Three ticks leave room for the start step and for the recorded flag to bring the group
        // to 7 without any press.
        r.tick();
        r.tick();
        r.tick();
        EXPECT_EQ(r.m(1).state, c.state) << c.what;
    }
}

// ---- The press test ------------------------------------------------------------------

// A switch at the origin turned by `pitch` about y, its matrix the rotation's
// rows, and the hero beside it.
TEST(TimedSwitch, FloorSwitchIgnoresWallJumpsWallSwitchTakesThem) {
    struct Case {
        const char* what;
        float pitch;
        bool standing;
        uint32_t state;
        int32_t frames;
        std::array<float, 3> hero;
        bool pressed;
    };
    // The pitches 0.5 and 1.2 lie on either side of the limit between floor and wall, and -1.2
    // shows that its sign does not matter. A wall jump is hero state 17 in its first few ticks: 3
    // is accepted and 7 is too late.
    const Case cases[] = {
        {"floor, standing", 0.5f, true, 0, 0, {0.0f, 0.0f, 0.5f}, true},
        {"floor, wall jump in the box", 0.5f, false, 17, 3, {0.1f, 0.0f, 0.0f}, false},
        {"floor, standing, not kind 1", 0.5f, false, 0, 0, {0.0f, 0.0f, 0.5f}, false},
        {"wall, standing", 1.2f, true, 0, 0, {0.0f, 0.0f, 0.5f}, true},
        {"wall, wall jump in the box", 1.2f, false, 17, 3, {0.1f, 0.1f, 0.0f}, true},
        {"wall, wall jump of 7 ticks", 1.2f, false, 17, 7, {0.1f, 0.1f, 0.0f}, false},
        {"wall, another state", 1.2f, false, 16, 3, {0.1f, 0.1f, 0.0f}, false},
        {"wall, 2.0 across", 1.2f, false, 17, 3, {2.0f, 0.0f, 0.0f}, false},
        {"wall, outside the box's third axis", 1.2f, false, 17, 3, {0.0f, 0.0f, 1.5f}, false},
        {"wall, outside the first two axes", 1.2f, false, 17, 3, {0.0f, 0.7f, 0.0f}, false},
        {"wall, standing, outside: the base answer", 1.2f, true, 17, 3, {0.0f, 0.7f, 0.0f}, true},
        {"wall of negative pitch", -1.2f, false, 17, 3, {0.1f, 0.1f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        TimedSwitchRig r;
        MobyRecord& m = r.m(1);
        m.position = {f(0.0f), f(0.0f), f(0.0f), f(0.0f)};
        m.rotation.y = f(c.pitch);
        // A turn about y leaves the y axis alone, so a hero at (0, 0.7, 0) is 0.7 off along the
        // second axis at any pitch. The fourth row has no offset because the switch sits at the
        // origin.
        const float cs = std::cos(c.pitch), sn = std::sin(c.pitch);
        const std::array<float, 16> rows{cs, 0, -sn, 0, 0, 1, 0, 0, sn, 0, cs, 0, 0, 0, 0, 1};
        for (size_t k = 0; k < 16; ++k) m.matrix[k] = f(rows[k]);
        r.level.hero.position = {f(c.hero[0]), f(c.hero[1]), f(c.hero[2]), f(0.0f)};
        r.level.hero.state = c.state;
        r.level.hero.state_frames = c.frames;
        if (c.standing) r.stand_on(1);
        ServicesContext ctx = r.level.context(1);
        // The press test is called directly, without a tick, so the answer rests on the hero, the
        // matrix and the pitch and not on the state of the group.
        EXPECT_EQ(timed_switch_hero_presses(ctx, 1), c.pressed) << c.what;
    }
    // The ground hit still names switch 1 and has the right kind, so the airborne count alone must
    // turn the answer to no.
    TimedSwitchRig air;
    air.stand_on(1);
    air.level.hero.airborne_frames = 2;
    ServicesContext ctx = air.level.context(1);
    EXPECT_FALSE(timed_switch_hero_presses(ctx, 1)) << "in the air";
}

TEST(TimedSwitch, ShortBlockDoesNothing) {
    TimedSwitchRig r;
    // Only switch 1 gets the short block. Its neighbours run normally and carry it from state 0 to
    // 1, but the hero standing on it does not bring the group to 3.
    r.m(1).pvars.assign(tsp::kBlock - 1, 0);
    r.stand_on(1);
    r.tick();
    r.tick();
    EXPECT_EQ(r.m(1).state, 1) << "moved by its group, not by itself";
    EXPECT_EQ(r.m(1).colour[0], 64) << "never coloured";
}

// The rigs call the update functions directly, so these checks are what ties them to their rows in
// the routine table.
TEST(TimedSwitch, RowsRunTheirRoutines) {
    EXPECT_EQ(unit_routines()[20], &timed_switch_update);
    EXPECT_EQ(unit_routines()[210], &timed_switch_launcher_update);
    EXPECT_EQ(unit_routines()[211], &timed_switch_pod_update);
}

// ---- Headless ----------------------------------------------------------------------

// The hero walks across the three switches, `spacing` ticks apart: with a
// 20-second limit the group is completed and blinks; with one second and 80
// ticks between the presses it times out again and again.
struct TimedSwitchRun {
    TimedSwitchRig rig;
    uint64_t spacing;
    TimedSwitchRun(int32_t limit, uint64_t s) : spacing(s) {
        // The limit replaces the rig's 3 seconds and must be written before the first press, when
        // the timer takes its length from it.
        for (uint64_t k : kSwSlots) pvar_write_u32(rig.level.table, k, tsp::kLimit, uint32_t(limit));
    }
    void tick(uint64_t t) {
        // With a spacing of 50 the hero is off for ticks 0 to 49, on switch 1 from 50, on switch 2
        // from 100 and on switch 3 from 150, then the round repeats from 200.
        const uint64_t on = (t / spacing) % 4;  // beside, then on each switch in turn
        // He stays for 11 ticks (remainders 0 to 10) and steps off before the next switch comes
        // up.
        if (on == 0 || t % spacing > 10)
            rig.step_off();
        else
            rig.stand_on(on);
        rig.tick();
    }
};

void timed_switch_digest(Digest& d, const std::unique_ptr<TimedSwitchRun>& r) {
    // Colour and scene state are included so that the blink and the choice of the timer's switch
    // are pinned too. Changing the fields or their order changes every pinned value.
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.colour, m.scene_state, m.pvars);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
    d.add(static_cast<uint64_t>(r->rig.level.game.flow_requests.size()));
    d.add(r->rig.level.seed);
}

// The names double as keys for the lookup, and the run names in the test below must match them.
const test::GoldenDigests kTimedSwitchGoldens[] = {
    {"TimedSwitchCompleted", 600, 0x826f5872ab2d163f,
     {0x32d0021890c460fb, 0x43225cfc41d9fb76, 0x2a7152a2c5b688ec, 0x9495225d6799d133, 0x9744d82445d33e84,
      0x9495225d6799d133, 0x9744d82445d33e84, 0x9495225d6799d133, 0x9744d82445d33e84, 0x9495225d6799d133,
      0xdd1c600fec6ef3b2}},
    {"TimedSwitchTimedOut", 600, 0x92bededf16a015cb,
     {0x3c3cc5993e89f697, 0x3c3cc5993e89f697, 0x5f4806d502a54104, 0xa46c3bb7f2b8d98b, 0x876c7faeec9330ba,
      0x686f3ee066d10c4b, 0xcc01a1af76f33dd6, 0xac4ec479eaf8d84a, 0x8657fe1b98b0196d, 0x2beaefca22e39df0,
      0xa6bdd55cc051c76b}},
};

TEST(TimedSwitchHeadless, CompletedAndTimedOutRunRepeatablyAndAsPinned) {
    struct Run {
        const char* name;
        int32_t limit;
        uint64_t spacing;
        bool completed;
    };
    // Twenty seconds are 1200 ticks, ample for presses 50 ticks apart. One second is 60 ticks,
    // which run out before the next press 80 ticks later, so that group does not get past its
    // first press.
    for (const Run& run : {Run{"TimedSwitchCompleted", 20, 50, true}, Run{"TimedSwitchTimedOut", 1, 80, false}}) {
        const char* name = run.name;
        const auto build = [run] { return std::make_unique<TimedSwitchRun>(run.limit, run.spacing); };
        const auto tick = [](std::unique_ptr<TimedSwitchRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, timed_switch_digest, 600);
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, timed_switch_digest, 600))) << name;
        EXPECT_TRUE(test::matches_golden(kTimedSwitchGoldens, name, digests)) << name;
        const auto end = build();
        // The digests only compare runs, so the scenario is played again to check its outcome:
        // state 7 and a queued request for the completed group, and neither for the one that times
        // out.
        for (uint64_t t = 0; t < 600; ++t) end->tick(t);
        EXPECT_EQ(end->rig.m(1).state == 7, run.completed) << name;
        EXPECT_EQ(end->rig.level.game.flow_requests.empty(), !run.completed) << name;
    }
}

}  // namespace
}  // namespace qz::game
