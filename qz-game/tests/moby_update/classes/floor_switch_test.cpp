// The floor switch of kind 62: its set-up (the phase drawn, the sink, found
// pressed by the respawn sets or by its group), its grey pulse, its press
// by the hero standing on it once placed, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/floor_switch.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;
using formats::test::f;
namespace fsp = floor_switch_pvar;

// Runs the switch's update one tick at a time on a small level and checks the record, the logged
// path calls and the queued events after it. The state byte carries the flow: 0 is set up on the
// first update and becomes 1 (armed) or 2 (pressed), and 1 becomes 2 when the hero presses it.
// Tests of the armed state therefore either spend one update on set-up or write state 1
// themselves. The headless run at the end plays the same rig over 600 ticks and compares digests
// of its state.
constexpr uint64_t kSwitchSlot = 1;
constexpr int16_t kSwitchId = 41;
constexpr uint8_t kSwitchGroup = 6;

// A level with one switch in a known state: unpressed, not yet set up, with nothing recorded
// against its id or group. Each test case builds its own, so no state passes between cases.
struct SwitchRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    LevelGroupRecords groups;
    uint64_t frame = 1;
    SwitchRig() {
        // Both level numbers are 3, which is why a destroyed id recorded for level 3 counts in the
        // cases below and one for level 4 does not.
        level.game.current_level = 3;
        groups.level = 3;
        MobyRecord& m = level.table.records[kSwitchSlot];
        m.class_id = 830;
        m.state = 0;
        m.spawn_id = kSwitchId;
        m.respawn_group = kSwitchGroup;
        m.position = {f(5), f(6), f(2), f(1)};
        // The whole block starts at zero, so the group does not count unless a test writes
        // kGroupCounts.
        m.pvars.assign(fsp::kBlock, 0);
        // The path 2 and the mark 7.0 come back as the two arguments of the logged path call.
        pvar_write_u32(level.table, kSwitchSlot, fsp::kPath, 2);
        pvar_write_f32(level.table, kSwitchSlot, fsp::kMark, f(7.0f));
    }
    MobyRecord& sw() { return level.table.records[kSwitchSlot]; }
    float phase() { return pvar_read_word(level.table, kSwitchSlot, fsp::kPhase).to_host(); }
    void set_phase(float p) { pvar_write_f32(level.table, kSwitchSlot, fsp::kPhase, f(p)); }
    // Sets the three hero fields that decide a press. They stay as set over later updates until a
    // test changes them.
    void stand(uint64_t kind, uint64_t moby, uint16_t hold) {
        level.hero.ground_hit_kind = kind;
        level.hero.ground_hit_moby = moby;
        level.hero.ground_hold = hold;
    }
    // The context is built anew for each tick with the next frame number, so the group records
    // have to be attached every time.
    void update() {
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        floor_switch_update(ctx, kSwitchSlot);
    }
    // Picks the path calls out of the rig's log in the order they were made. The log is not
    // cleared, so the result covers all updates so far.
    std::vector<std::string> path_calls() {
        std::vector<std::string> out;
        for (const std::string& c : level.rig->log.calls())
            if (c.starts_with("floor_switch_path_time")) out.push_back(c);
        return out;
    }
};

// The figures follow (4 x sin - 3) x 128, held at 32 from below and cut to a whole number. For
// phase 1.2 that is (3.728 - 3) x 128 = 93.2, so 93 or 0x5D, repeated in the three low bytes under
// a top byte of 0x80.
TEST(FloorSwitch, PulseColourRestsAtGrey32AndFlaresTo128) {
    struct Case {
        float phase;
        uint32_t colour;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.5707964f, 0x80808080u},  // sin 1: 128
        {0.0f, 0x80202020u},        // (0 - 3) x 128 below 32
        {-1.5707964f, 0x80202020u},
        {1.2f, 0x805D5D5Du},        // sin 0.932: 93.2
        {0.95f, 0x80202020u},       // sin 0.813 (just over 0.8125): 32.2, 32
        {0.9f, 0x80202020u},        // sin 0.783: below 32, held at 32
        {nan, 0x80202020u},         // NaN converts to 0, held at 32
    };
    for (const Case& c : cases) EXPECT_EQ(floor_switch_pulse_colour(c.phase), c.colour) << c.phase;
}

TEST(FloorSwitch, SetUpDrawsThePhaseSinksAndArms) {
    SwitchRig r;
    const uint32_t before = r.level.seed;
    uint32_t model = before;
    // Drawing from a copy of the seed gives the expected phase and leaves the level's own seed for
    // the update to advance.
    const Ps2Float drawn = ps2_rand_angle(model);
    r.update();
    // One step of the generator in 32-bit arithmetic that wraps; a second draw in set-up would
    // fail here.
    EXPECT_EQ(r.level.seed, before * 1103515245u + 12345u) << "one draw";
    EXPECT_EQ(pvar_read_word(r.level.table, kSwitchSlot, fsp::kPhase), drawn);
    // The range includes -pi but not pi, the same interval that the armed phase is wrapped into.
    EXPECT_GE(r.phase(), -3.14159265f);
    EXPECT_LT(r.phase(), 3.14159265f);
    // The exact comparison works because the expected value is the same single-precision
    // subtraction, about 1.65.
    EXPECT_EQ(r.sw().position.z.to_host(), 2.0f - 0.35f);
    EXPECT_EQ(r.sw().state, 1);
    EXPECT_TRUE(r.path_calls().empty());

    SwitchRig short_block;
    short_block.sw().pvars.resize(12);
    short_block.update();
    EXPECT_EQ(short_block.sw().state, 0) << "a block of 12 bytes: nothing";
    EXPECT_EQ(short_block.sw().position.z.to_host(), 2.0f) << "not sunk";
    // The seed of the first rig can be used here because both rigs start from the same one.
    EXPECT_EQ(short_block.level.seed, before);
}

// Two records press the switch by themselves: a non-zero respawn byte for its id, or its id
// destroyed on the current level. The group's state, queued or 255 in the table, presses it only
// when kGroupCounts is non-zero; the rows use 1 and 9 to show that the exact value does not
// matter.
TEST(FloorSwitch, FoundPressedByTheRespawnSetsOrItsGroupWhenItCounts) {
    struct Case {
        const char* what;
        int pending;  // -1: no entry; else the byte
        int destroyed_level;  // -1: none
        uint32_t group_counts;
        bool flow_request;
        uint8_t group_state;
        bool pressed;
    };
    const Case cases[] = {
        {"nothing recorded", -1, -1, 0, false, 0, false},
        {"respawn set, non-zero byte", 1, -1, 0, false, 0, true},
        {"respawn set, zero byte: as absent", 0, -1, 0, false, 0, false},
        {"destroyed on this level", -1, 3, 0, false, 0, true},
        {"destroyed on another level", -1, 4, 0, false, 0, false},
        {"group request queued, group ignored", -1, -1, 0, true, 0, false},
        {"group done in the table, group ignored", -1, -1, 0, false, 255, false},
        {"group request queued, group counts", -1, -1, 1, true, 0, true},
        {"group done in the table, group counts", -1, -1, 9, false, 255, true},
        {"group not done, group counts", -1, -1, 1, false, 7, false},
    };
    for (const Case& c : cases) {
        SwitchRig r;
        // No entry is made for -1, which keeps an absent id apart from one present with a zero
        // byte.
        if (c.pending >= 0) r.level.game.pending_respawn_ids[kSwitchId] = static_cast<uint8_t>(c.pending);
        if (c.destroyed_level >= 0) r.level.game.destroyed_ids.insert({c.destroyed_level, kSwitchId});
        pvar_write_u32(r.level.table, kSwitchSlot, fsp::kGroupCounts, c.group_counts);
        if (c.flow_request) r.level.game.flow_requests.push_back({2, kSwitchGroup, 0});
        r.groups.states[kSwitchGroup] = c.group_state;
        r.update();
        EXPECT_EQ(r.sw().state, c.pressed ? 2 : 1) << c.what;
        EXPECT_EQ(r.sw().position.z.to_host(), 2.0f - 0.35f) << c.what;
        if (c.pressed) {
            // The three low bytes differ from each other, so this colour can never be mistaken for
            // one of the pulse's greys.
            EXPECT_EQ(r.sw().colour_override, 0x80208020u) << c.what;
            // Found pressed gives scene state 2, while a press by the hero gives 1; the two must
            // stay distinct.
            EXPECT_EQ(r.sw().scene_state, 2) << c.what << ": found pressed";
            EXPECT_THAT(r.path_calls(), ElementsAre("floor_switch_path_time(2, 7.0(0x40e00000))")) << c.what;
        } else {
            EXPECT_EQ(r.sw().scene_state, 0) << c.what;
            EXPECT_TRUE(r.path_calls().empty()) << c.what;
        }
        EXPECT_TRUE(r.level.game.moby_events.empty()) << c.what << ": no sound at set-up";
        // State 2 is final: later ticks change nothing.
        const MobyRecord kept = r.sw();
        if (c.pressed) {
            // This stance would press an armed switch, so an unchanged record shows that state 2
            // ignores the hero.
            r.stand(1, kSwitchSlot, 0);
            r.update();
            EXPECT_EQ(r.sw(), kept) << c.what;
        }
    }
}

// The wrap is decided on the phase after the step: -pi itself steps back into range and is not
// wrapped, while a phase that reaches pi is. The expected values are compared exactly, so the
// order of the operations matters: going back is two subtractions of pi, going on is one addition
// of 6.2831855.
TEST(FloorSwitch, ArmedPhaseStepsAndWrapsByATurn) {
    struct Case {
        float from, to;
    };
    const float pi = 3.14159265f, step = kFloorSwitchPulseStep;
    const Case cases[] = {
        {0.0f, step},
        {1.0f, 1.0f + step},
        {3.1f, (3.1f + step) - pi - pi},     // reaching pi: back a turn
        {pi - step, (pi - step + step) - pi - pi},
        {-3.3f, (-3.3f + step) + 6.2831855f},  // below -pi after the step: on a turn
        {-pi, -pi + step},
    };
    for (const Case& c : cases) {
        SwitchRig r;
        // Writing state 1 directly skips set-up, which would draw a phase and sink the switch.
        r.sw().state = 1;
        r.set_phase(c.from);
        r.update();
        EXPECT_EQ(r.phase(), c.to) << c.from;
        // The colour comes from the stepped phase, not from the one the tick started with.
        EXPECT_EQ(r.sw().colour_override, floor_switch_pulse_colour(c.to)) << c.from;
        EXPECT_EQ(r.sw().state, 1);
    }
    SwitchRig nan;
    nan.sw().state = 1;
    nan.set_phase(std::numeric_limits<float>::quiet_NaN());
    nan.update();
    // NaN is not equal to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(nan.phase()));
    EXPECT_EQ(nan.sw().colour_override, 0x80202020u);
}

// A press needs all three at once: a non-zero ground kind, this switch's slot as the ground moby,
// and a clear landing flag. Each failing row breaks just one of them.
TEST(FloorSwitch, PressedByTheHeroStandingOnItOncePlaced) {
    struct Case {
        const char* what;
        uint64_t kind, moby;
        uint16_t hold;
        bool pressed;
    };
    const Case cases[] = {
        {"standing on it", 1, kSwitchSlot, 0, true},
        {"any ground kind", 3, kSwitchSlot, 0, true},
        {"just placed: the landing flag set", 1, kSwitchSlot, 1, false},
        {"on another moby", 1, 0, 0, false},
        {"in the air", 0, kSwitchSlot, 0, false},
    };
    for (const Case& c : cases) {
        SwitchRig r;
        r.update();  // set-up
        r.stand(c.kind, c.moby, c.hold);
        r.update();
        EXPECT_EQ(r.sw().state, c.pressed ? 2 : 1) << c.what;
        // One event for the press and none for set-up, so the count alone tells whether the switch
        // fired.
        EXPECT_EQ(r.level.game.moby_events.size(), c.pressed ? 1u : 0u) << c.what;
        if (c.pressed) {
            EXPECT_EQ(r.sw().scene_state, 1) << c.what;
            EXPECT_EQ(r.sw().colour_override, 0x80208020u) << c.what;
            EXPECT_EQ(r.path_calls().size(), 1u) << c.what;
        }
    }
    // Holds the flag over five updates to show that waiting does not press the switch, then clears
    // it with the hero still in place.
    SwitchRig placed;
    placed.update();
    placed.stand(1, kSwitchSlot, 1);
    for (int i = 0; i < 5; ++i) placed.update();
    EXPECT_EQ(placed.sw().state, 1);
    placed.level.hero.ground_hold = 0;
    placed.update();
    EXPECT_EQ(placed.sw().state, 2) << "pressed once the flag clears";
}

TEST(FloorSwitch, KindSixtyTwoRunsTheSwitch) {
    EXPECT_EQ(default_dispatch_table().kinds.at(62), &floor_switch_update);
}

// ---- Headless ----------------------------------------------------------------------

// The switch pulses for 300 ticks; the hero lands on it at 300 with the
// landing flag set, which clears at 320; it stays pressed to 600.
struct SwitchRun {
    SwitchRig rig;
    // Entry t is the colour after tick t. Tick 0 is the set-up, so the pulse starts at entry 1.
    std::vector<uint32_t> colours;
    // The hero's change is made before the update, so clearing the flag at 320 presses the switch
    // within tick 320 itself.
    void tick(uint64_t t) {
        if (t == 300) rig.stand(1, kSwitchSlot, 1);
        if (t == 320) rig.level.hero.ground_hold = 0;
        rig.update();
        colours.push_back(rig.sw().colour_override);
    }
};

// The goldens depend on these fields and on their order, so adding, dropping or moving one changes
// the digests. The sizes are cast to 64 bits to feed the same width on every platform.
void switch_digest(Digest& d, const std::unique_ptr<SwitchRun>& r) {
    const MobyRecord& m = r->rig.sw();
    d.add(m.state, m.scene_state, m.colour_override, m.position, m.pvars, r->rig.level.seed,
          static_cast<uint64_t>(r->rig.level.game.moby_events.size()),
          static_cast<uint64_t>(r->rig.level.game.pending_respawn_ids.size()));
}

const test::GoldenDigests kSwitchGoldens[] = {
    {"FloorSwitch", 600, 0xbcb8b3a0c1071571,
     {0x4893369cd1da1732, 0x7556f20b4c00e266, 0x5cb9751c806b22be, 0x7914fd1f63524df3, 0x529e962c105c3011,
      0x8617fc78357d8ce3, 0x06f94940fb7c8a44, 0x06f94940fb7c8a44, 0x06f94940fb7c8a44, 0x06f94940fb7c8a44,
      0x06f94940fb7c8a44}},
};

TEST(FloorSwitchHeadless, PulsesUntilPressedRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SwitchRun>(); };
    const auto tick = [](std::unique_ptr<SwitchRun>& r, uint64_t t) { r->tick(t); };
    // Each run builds a fresh rig; comparing two of them catches state that leaks from one run
    // into the next, which the pinned values alone would not tell apart from a changed rule.
    const auto digests = test::run_headless(build, tick, switch_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, switch_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSwitchGoldens, "FloorSwitch", digests));

    // A further run, ticked by hand, because the digests do not give the single colours.
    SwitchRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    // One flare a second: of every 60 armed ticks, those above grey 32 (sin
    // over 0.8125, about 12 of 60) come in one run.
    for (size_t from : {60u, 120u, 240u}) {
        // The windows cover ticks 60 to 119, 120 to 179 and 240 to 299, all before the hero lands
        // at 300.
        int bright = 0, runs = 0;
        for (size_t t = from; t < from + 60; ++t) {
            const bool b = run.colours[t] != 0x80202020u;
            bright += b ? 1 : 0;
            // Counts a flare where it starts. The look back at t - 1 stays in bounds since the
            // first window begins at 60, and a flare already under way at a window's start adds
            // nothing, hence at most one rather than exactly one.
            if (b && run.colours[t - 1] == 0x80202020u) ++runs;
        }
        // The sine is over 0.8125 from about 0.948 to 2.193, which is 1.245 of 6.283 radians or
        // 11.9 of 60 ticks; the tolerance of 1 allows for where the drawn phase falls.
        EXPECT_NEAR(bright, 12, 1) << from;
        EXPECT_LE(runs, 1) << from;
    }
    EXPECT_NE(run.colours[319], 0x80208020u) << "not pressed while the landing flag is set";
    EXPECT_EQ(run.colours[320], 0x80208020u);
    EXPECT_EQ(run.colours[599], 0x80208020u);
    // The hero stands on the switch to the end, yet the press is counted once.
    EXPECT_EQ(run.rig.level.game.moby_events.size(), 1u);
}

}  // namespace
}  // namespace qz::game
