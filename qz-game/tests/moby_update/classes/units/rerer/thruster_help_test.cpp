// The level-12 hover help: the story flag of its watched group (a short
// block watches group 0), the first-use hint in its cuboid and the marking
// of its record (play minutes past 2^24 ticks and past 16 bits), the hover
// and steering counters with the blocks they grow, the steering hint's
// thresholds and its repeat after a quiet spell, the item-4 hint, the busy
// help that holds every hint back, and a headless run of 80,000 ticks of
// hovering, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/thruster_help.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rth = rerer_thruster_help_pvar;

// Row of the help under test in the moby table; row 2 is its watched member, so the two must stay
// apart.
constexpr uint64_t kTh = 1;
constexpr uint32_t kThLevel = 12;
// The bits that marking adds to a record's mask: bit 12 for the level and bit 31, together
// 0x80001000. They are added to what is there, so a mask of 0x10 becomes 0x80001010.
constexpr uint32_t kThHere = (1u << kThLevel) | 0x80000000u;
using ThShown = std::pair<int32_t, uint32_t>;

// The help in row 1 with a 16-byte block: cuboid 1 (round (10, 10, 0),
// 8..12 on each axis), group 2 holding the live moby in row 2. The help
// table holds 12000, 12003 and 12004 at indices 0, 1 and 2; play time one
// hour; the hero on the ground far from the cuboid, owning nothing.
struct ThRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    InventoryCopy inventory;
    uint64_t frame = 1;
    ThRig() {
        // Must stay equal to kThLevel, which fills progress.level below; the expected masks in
        // kThHere are built on the same level.
        level.game.current_level = 12;
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(40.0f, 0.0f, 0.0f), test::cuboid_at(10.0f, 10.0f, 0.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[kTh];
        m.class_id = kRererThrusterHelpClass;
        m.state = 1;
        // Sixteen bytes is the least that holds the whole group word. A block of 15 bytes already
        // reads as group 0, which the short-block cases rely on.
        m.pvars.assign(16, 0);
        put(rth::kCuboid, 1);
        put(rth::kGroup, 2);
        level.table.records[2].state = 1;
        level.table.records[2].class_id = 50;
        level.game.groups.groups.resize(4);
        // Row 2 is the only member and 0xFFFF ends the list. The other three groups stay empty, so
        // a block that falls back to group 0 finds nobody alive.
        level.game.groups.groups[2] = std::vector<uint16_t>{2, 0xFFFF};
        HelpState& h = level.game.help_state;
        // The table is pairs of 16-bit words with the hint id first, so index 1 is the pair
        // starting at word 2, 12003. The queue holds these indices, not the ids.
        h.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{12000, 0, 12003, 0, 12004, 0});
        h.progress.level = kThLevel;
        // 36000 ticks are 60 minutes at 600 ticks a minute, which is why a fresh mark in these
        // tests reads 60.
        h.progress.play_time = 36000;
        hero_at(100.0f, 100.0f);
    }
    MobyRecord& m() { return level.table.records[kTh]; }
    // Extends the block to cover the word before writing it. A case that wants a short block must
    // therefore shorten it after its last put, or the put grows it again.
    void put(uint64_t at, int32_t v) {
        pvar_extend(level.table, kTh, at + 4);
        pvar_write_u32(level.table, kTh, at, static_cast<uint32_t>(v));
    }
    uint32_t word(uint64_t at) { return pvar_read_u32(level.table, kTh, at); }
    void hero_at(float x, float y, float z = 0.0f) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    void in_box() { hero_at(10.5f, 9.0f, 1.0f); }
    void hover(bool on = true) { level.hero.state = on ? kRererThrusterHelpHoverState : 0; }
    void steer(uint32_t buttons, float stick) {
        level.hero.input.pad.buttons = buttons;
        level.hero.stick_magnitude = f(stick);
    }
    // The count comes first here because most cases set only that; the stored record is ordered
    // mask, count, stamp, as in the HintSlot values the tests compare with.
    void slot(uint64_t s, int16_t count, uint32_t mask = 0, uint16_t stamp = 0) {
        help_record_store(level.game, s, {mask, count, stamp});
    }
    HintSlot rec(uint64_t s) { return help_record_slot(level.game, s); }
    // A reset_word of -1 means that no hint is up. Otherwise it is the hint's id, and
    // pending_index names the record that showing it will count, as in {12003, 109}.
    std::optional<ThShown> shown() const {
        const HelpState& h = level.game.help_state;
        if (h.reset_word == -1) return std::nullopt;
        return ThShown{h.reset_word, h.pending_index};
    }
    // Each tick gets a fresh context with the next frame number, while play time stands still
    // unless a test moves it. Marks made over several ticks thus fall in the same minute.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.inventory = &inventory;
        rerer_thruster_help_update(ctx, kTh);
    }
    // One tick, and the hint it asked for shown at once: its record counted
    // and the help freed.
    std::optional<ThShown> tick_and_show() {
        tick();
        // Copied before the help is freed, since shown() reads reset_word and would find nothing
        // afterwards.
        const std::optional<ThShown> s = shown();
        if (s) {
            help_record_mark_shown(level.game, s->second);
            // Only reset_word is cleared. The queue and pending_index keep the last request, and
            // the headless digest takes them in.
            level.game.help_state.reset_word = -1;
        }
        return s;
    }
    bool flag_raised() const {
        // The flag list may be shorter than the flag's index; that counts as not raised, and the
        // size test keeps the read in bounds.
        const auto& flags = level.game.story_flags;
        return flags.size() > kRererThrusterHelpFlag && flags[kRererThrusterHelpFlag] != 0;
    }
};

// Records 109 and 62 already met: only the steering hint's rule can act.
void th_only_steering(ThRig& r) {
    // The first-hover and item hints are asked for only while their record's count is 0, so a
    // count of 1 silences both. Record 110 is left at 0, which lets the steering rule run as soon
    // as the hero hovers.
    r.slot(109, 1);
    r.slot(62, 1);
}

TEST(RererThrusterHelp, RaisesItsFlagWhileTheWatchedGroupHasNoneAlive) {
    struct Case {
        const char* what;
        std::function<void(ThRig&)> set;
        bool raised;
    };
    const Case cases[] = {
        {"a live member", [](ThRig&) {}, false},
        {"the member dead", [](ThRig& r) { r.level.table.records[2].state = 128; }, true},
        {"the member removed", [](ThRig& r) { r.level.table.records[2].state = moby_state::kRemovedStatic; }, true},
        {"a group the table lacks", [](ThRig& r) { r.put(rth::kGroup, 9); }, true},
        {"a short block watches group 0, which is empty", [](ThRig& r) { r.m().pvars.resize(12); }, true},
        {"a short block watches group 0, alive",
         [](ThRig& r) {
             // One byte short of the whole group word, so the word does not count as present and
             // group 0 is watched. Group 0 gets the live row 2 here, so the flag stays down.
             r.m().pvars.resize(15);
             r.level.game.groups.groups[0] = std::vector<uint16_t>{2, 0xFFFF};
         },
         false},
    };
    for (const Case& c : cases) {
        ThRig r;
        c.set(r);
        r.tick();
        EXPECT_EQ(r.flag_raised(), c.raised) << c.what;
        // Taken after the first tick, so the comparison covers only the second: with the flag
        // already up, nothing more may be logged.
        const size_t logged = r.level.game.change_log.size();
        r.tick();
        EXPECT_EQ(r.level.game.change_log.size(), logged) << c.what << ": raised once";
    }
}

TEST(RererThrusterHelp, TheFirstHoverHintInItsCuboid) {
    struct Case {
        const char* what;
        std::function<void(ThRig&)> set;
        std::optional<ThShown> want;
    };
    const Case cases[] = {
        {"in the cuboid, help idle", [](ThRig& r) { r.in_box(); }, ThShown{12003, 109}},
        {"in the cuboid while hovering", [](ThRig& r) { r.in_box(), r.hover(); }, ThShown{12003, 109}},
        {"outside", [](ThRig&) {}, std::nullopt},
        {"no cuboid", [](ThRig& r) { r.in_box(), r.put(rth::kCuboid, -1); }, std::nullopt},
        {"a cuboid the level lacks", [](ThRig& r) { r.in_box(), r.put(rth::kCuboid, 5); }, std::nullopt},
        {"cuboid 0 of an empty block",
         [](ThRig& r) {
             // With no block the cuboid index reads as 0, the cuboid round (40, 0, 0), so the hero
             // is moved there and not into cuboid 1.
             r.m().pvars.clear();
             r.hero_at(40.0f, 0.5f);
         },
         ThShown{12003, 109}},
        {"the hint block open", [](ThRig& r) { r.in_box(), r.level.game.help_state.open = 1; }, std::nullopt},
        {"a help shown", [](ThRig& r) { r.in_box(), r.level.game.help_state.reset_word = 77; }, std::nullopt},
        {"the help busy", [](ThRig& r) { r.in_box(), r.level.game.help_state.busy = 1; }, std::nullopt},
        {"a help requested", [](ThRig& r) { r.in_box(), r.level.game.help_state.second_word = 5; }, std::nullopt},
        {"already met", [](ThRig& r) { r.in_box(), r.slot(109, 1); }, std::nullopt},
        {"switched off", [](ThRig& r) { r.in_box(), r.slot(109, -1); }, std::nullopt},
    };
    for (const Case& c : cases) {
        ThRig r;
        c.set(r);
        // Read after the case is set up, because one case starts with 77 already shown. Comparing
        // with this value covers both an idle help that stays at -1 and a shown hint that must not
        // be replaced.
        const int32_t before = r.level.game.help_state.reset_word;
        r.tick();
        const std::optional<ThShown> got = r.shown();
        if (c.want) {
            EXPECT_EQ(got, c.want) << c.what;
            EXPECT_EQ(r.level.game.help_state.queue.count, 1) << c.what;
            EXPECT_EQ(r.level.game.help_state.queue.entries[0], 1) << c.what << ": the index of 12003";
        } else {
            EXPECT_EQ(r.level.game.help_state.reset_word, before) << c.what;
            EXPECT_EQ(r.level.game.help_state.queue.count, 0) << c.what;
        }
    }
}

TEST(RererThrusterHelp, TheFirstHoverRecordIsMarkedUntilMet) {
    ThRig r;
    // The mask bit 0x10 and the older minute 30 are there to be seen changing: marking must keep
    // the bit and raise the stamp to 60. The hero is outside the cuboid and not hovering, so the
    // mark needs neither.
    r.slot(109, 0, 0x10, 30);
    r.tick();
    EXPECT_EQ(r.rec(109), (HintSlot{0x10 | kThHere, 0, 60})) << "an hour of play: minute 60";
    EXPECT_FALSE(r.shown());
    // Still outside the cuboid, so the count rises from hovering alone, with no hint shown.
    r.hover();
    r.tick();
    EXPECT_EQ(r.rec(109).shown, 1) << "the first hover counts it";
    // Met: the record is left alone from now on.
    r.slot(109, 1, 0, 5);
    // Play time is now minute 600. An unmet record would take that stamp and the level bits; this
    // one keeps stamp 5 and mask 0.
    r.level.game.help_state.progress.play_time = 360000;
    r.tick();
    EXPECT_EQ(r.rec(109), (HintSlot{0, 1, 5}));
}

TEST(RererThrusterHelp, TheTimeMarkOnlyRisesAndKeepsItsLowBits) {
    struct Case {
        uint32_t play_time;
        uint16_t stamp, want;
    };
    // The minute is (ticks + 0.5) / 600 in float, cut to a whole number. For 16799999 the float
    // step is 2, so the sum becomes 16800000 and gives 28000 where exact arithmetic gives 27999.
    // The rise is judged on the full minute before it is cut to 16 bits: 70000 is above 9000, yet
    // 70000 - 65536 = 4464 is stored, so the stored stamp can fall.
    const Case cases[] = {
        {36000, 0, 60},
        {36000, 61, 61},            // never lowered
        {35999, 0, 59},             // 35999.5 truncates
        {36299, 0, 60},             // rounding half a tick up stays in the minute
        {16799999, 0, 28000},       // past 2^24 the float rounds to the next minute
        {42000000, 0, 70000 - 65536},  // minute 70000 kept to 16 bits
        {42000000, 9000, 70000 - 65536},
    };
    for (const Case& c : cases) {
        ThRig r;
        r.level.game.help_state.progress.play_time = c.play_time;
        r.slot(109, 0, 0, c.stamp);
        r.tick();
        EXPECT_EQ(r.rec(109).stamp, c.want) << c.play_time << " from " << c.stamp;
        // The steering record is marked the same way.
        ThRig s;
        th_only_steering(s);
        s.level.game.help_state.progress.play_time = c.play_time;
        s.slot(110, 0, 0, c.stamp);
        s.hover();
        s.steer(0x1, 1.0f);
        // The 41st steered tick is the first past the limit of 40, and it counts and marks record
        // 110. Forty-one hover ticks are far below 1800, so no steering hint gets in the way.
        for (int k = 0; k < 41; ++k) s.tick();
        EXPECT_EQ(s.rec(110), (HintSlot{kThHere, 1, c.want})) << c.play_time << " from " << c.stamp;
    }
}

TEST(RererThrusterHelp, HoveringGrowsItsCountersAndAsksForSteering) {
    ThRig r;
    th_only_steering(r);
    // Too short for either counter. The first hovering tick grows it to 12 bytes and no further,
    // so the group word stays absent.
    r.m().pvars.resize(4);
    r.hover();
    r.tick();
    ASSERT_EQ(r.m().pvars.size(), 12u) << "grown for both counters";
    EXPECT_EQ(r.word(rth::kHoverTicks), 1u);
    EXPECT_EQ(r.word(rth::kSteerTicks), 0u);
    // The limit is strict: the count may stand at 1800 without a hint, and tick 1801 asks for it.
    for (int k = 2; k <= 1800; ++k) {
        r.tick();
        ASSERT_FALSE(r.shown()) << k;
    }
    EXPECT_EQ(r.word(rth::kHoverTicks), 1800u);
    r.tick();
    EXPECT_EQ(r.shown(), (ThShown{12004, 110})) << "more than 1800 hover ticks";
    EXPECT_EQ(r.level.game.help_state.queue.count, 1);
    EXPECT_EQ(r.level.game.help_state.queue.entries[0], 2);
    // The count does not move until the hint is shown; a busy help holds it.
    EXPECT_EQ(r.rec(110).shown, 0);
    // The hint is still up, so the request is not repeated: the hover counter goes on to 1802
    // while the queue keeps its single entry.
    r.tick();
    EXPECT_EQ(r.word(rth::kHoverTicks), 1802u);
    EXPECT_EQ(r.level.game.help_state.queue.count, 1);
}

TEST(RererThrusterHelp, AGrownSteeringCounterStartsAtOne) {
    ThRig r;
    th_only_steering(r);
    // Cuts the block partway through the counters. The tick that grows it must also count itself,
    // so both words read 1 and not 0.
    r.m().pvars.resize(6);
    r.hover();
    r.steer(0x2, 0.5f);
    r.tick();
    ASSERT_EQ(r.m().pvars.size(), 12u);
    EXPECT_EQ(r.word(rth::kHoverTicks), 1u);
    EXPECT_EQ(r.word(rth::kSteerTicks), 1u);
    r.tick();
    EXPECT_EQ(r.word(rth::kHoverTicks), 2u);
    EXPECT_EQ(r.word(rth::kSteerTicks), 2u);
}

TEST(RererThrusterHelp, SteeringIsAButtonAndMoreThanAThirdOfTheStick) {
    struct Case {
        uint32_t buttons;
        float stick;
        bool steering;
    };
    // Either of the two low buttons will do and further bits are ignored, so 0x7 steers and 0x4
    // alone does not. The stick limit is strict and sits at 0.3: 0.3 does not steer, 0.31 does.
    const Case cases[] = {
        {0x1, 0.31f, true}, {0x2, 1.0f, true}, {0x3, 0.5f, true}, {0x7, 0.5f, true},
        {0x1, 0.3f, false}, {0x4, 1.0f, false}, {0x0, 1.0f, false}, {0x2, 0.0f, false},
    };
    for (const Case& c : cases) {
        ThRig r;
        th_only_steering(r);
        r.hover();
        // Starting from 7 tells the outcomes apart: a steered tick carries on to 8, any other
        // drops the counter to 0.
        r.put(rth::kSteerTicks, 7);
        r.steer(c.buttons, c.stick);
        r.tick();
        EXPECT_EQ(r.word(rth::kSteerTicks), c.steering ? 8u : 0u) << c.buttons << " " << c.stick;
    }
}

TEST(RererThrusterHelp, FortyOneSteeredTicksCountTheRecord) {
    ThRig r;
    th_only_steering(r);
    r.hover();
    r.steer(0x1, 0.8f);
    // Forty steered ticks only reach the limit; the next one passes it, counts record 110 and
    // clears the hover counter.
    for (int k = 0; k < 40; ++k) r.tick();
    EXPECT_EQ(r.word(rth::kSteerTicks), 40u);
    EXPECT_EQ(r.word(rth::kHoverTicks), 40u);
    EXPECT_EQ(r.rec(110).shown, 0);
    r.tick();
    EXPECT_EQ(r.word(rth::kHoverTicks), 0u) << "cleared";
    EXPECT_EQ(r.rec(110), (HintSlot{kThHere, 1, 60}));
    EXPECT_FALSE(r.shown());
    // Counted once: the record's fresh mark keeps the rule quiet.
    r.tick();
    // The steering counter is not cleared when the record is counted. It stays at 41 because the
    // rule no longer runs: the mark is minute 60, or tick 36000, and play time is still 36000.
    EXPECT_EQ(r.word(rth::kSteerTicks), 41u);
    EXPECT_EQ(r.rec(110).shown, 1);

    // A break in the steering starts the count again.
    ThRig b;
    th_only_steering(b);
    b.hover();
    b.steer(0x1, 0.8f);
    for (int k = 0; k < 40; ++k) b.tick();
    // The stick stays pushed, so letting go of the button is enough to break the steering.
    b.steer(0x0, 0.8f);
    b.tick();
    EXPECT_EQ(b.word(rth::kSteerTicks), 0u);
    b.steer(0x1, 0.8f);
    for (int k = 0; k < 40; ++k) b.tick();
    EXPECT_EQ(b.rec(110).shown, 0);
    // The break resets only the steering counter. Hovering went on throughout, giving 40 + 1 + 40
    // = 81.
    EXPECT_EQ(b.word(rth::kHoverTicks), 81u);
}

TEST(RererThrusterHelp, WhenTheSteeringRuleRuns) {
    struct Case {
        const char* what;
        int16_t count;
        uint16_t stamp;
        uint32_t play_time;
        bool hovering;
        bool runs;
    };
    // A record met once rests until play time is more than 72000 ticks past its mark. Minute 60 is
    // tick 36000, so 108001 runs the rule and 108000 does not. A count of 2 or of -1 ends it for
    // good, however old the mark.
    const Case cases[] = {
        {"never met", 0, 0, 36000, true, true},
        {"never met, not hovering", 0, 0, 36000, false, false},
        {"met once, 72001 ticks after its mark", 1, 60, 36000 + 72001, true, true},
        {"met once, 72000 ticks after its mark", 1, 60, 36000 + 72000, true, false},
        {"met once, just marked", 1, 60, 36000, true, false},
        {"met once, long ago, not hovering", 1, 1, 360000, false, false},
        {"met twice", 2, 0, 360000, true, false},
        {"switched off", -1, 0, 360000, true, false},
    };
    for (const Case& c : cases) {
        ThRig r;
        th_only_steering(r);
        r.slot(110, c.count, 0, c.stamp);
        r.level.game.help_state.progress.play_time = c.play_time;
        r.hover(c.hovering);
        // Both counters start at 5 so that a tick leaves a trace: if the rule runs, hovering gives
        // 6 and the missing steering gives 0; if it does not, both stay at 5.
        r.put(rth::kHoverTicks, 5);
        r.put(rth::kSteerTicks, 5);
        r.tick();
        EXPECT_EQ(r.word(rth::kHoverTicks), c.runs ? 6u : 5u) << c.what;
        EXPECT_EQ(r.word(rth::kSteerTicks), c.runs ? 0u : 5u) << c.what;
    }
}

TEST(RererThrusterHelp, TheSteeringHintWaitsLongerOnceCounted) {
    struct Case {
        int16_t count;
        uint32_t hover;
        bool shown;
    };
    // The preset is one tick behind what is judged: 1800 becomes 1801 and passes, 1799 becomes
    // 1800 and does not. Once counted, the limit is 9000, so 1900 is no longer enough.
    const Case cases[] = {{0, 1799, false}, {0, 1800, true}, {1, 8999, false}, {1, 9000, true}, {1, 1900, false}};
    for (const Case& c : cases) {
        ThRig r;
        th_only_steering(r);
        r.slot(110, c.count, 0, 0);
        // With a stamp of 0 this is 100000 ticks since the mark, past the 72000 of rest, so the
        // rows with a count of 1 do run the rule and test only the hover limit.
        r.level.game.help_state.progress.play_time = 100000;
        r.hover();
        r.put(rth::kHoverTicks, int32_t(c.hover));
        r.tick();
        EXPECT_EQ(r.shown().has_value(), c.shown) << c.count << " " << c.hover;
        if (c.shown) {
            EXPECT_EQ(r.shown(), (ThShown{12004, 110}));
        }
    }
    // A busy help holds it back.
    ThRig busy;
    th_only_steering(busy);
    busy.hover();
    // Far past the limit of 1800, so only the busy help can be holding the hint back.
    busy.put(rth::kHoverTicks, 5000);
    busy.level.game.help_state.busy = 1;
    busy.tick();
    EXPECT_FALSE(busy.shown());
    EXPECT_EQ(busy.level.game.help_state.queue.count, 0);
}

TEST(RererThrusterHelp, TheItemHint) {
    struct Case {
        const char* what;
        uint8_t owned;
        int16_t count;
        uint8_t busy;
        bool shown;
    };
    const Case cases[] = {
        {"owned, never met", 1, 0, 0, true},   {"owned as any byte", 3, 0, 0, true},
        {"not owned", 0, 0, 0, false},         {"met", 1, 1, 0, false},
        {"switched off", 1, -1, 0, false},     {"the help busy", 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        ThRig r;
        r.slot(109, 1);
        // A count of 2 retires the steering rule, as the 1 above does for the first-hover hint,
        // leaving the item hint alone to act.
        r.slot(110, 2);
        r.inventory.bytes[4] = c.owned;
        // A neighbouring item is always owned, so the case where item 4 is not owned would fail if
        // the wrong byte were read.
        r.inventory.bytes[5] = 1;
        r.slot(62, c.count);
        r.level.game.help_state.busy = c.busy;
        r.tick();
        if (c.shown) {
            EXPECT_EQ(r.shown(), (ThShown{12000, 62})) << c.what;
            EXPECT_EQ(r.level.game.help_state.queue.entries[0], 0) << c.what;
        } else {
            EXPECT_FALSE(r.shown()) << c.what;
        }
    }
    // Without an inventory view nothing is owned.
    ThRig bare;
    bare.slot(109, 1);
    ServicesContext ctx = bare.level.context(1);
    // Record 62 is still at 0 and the help is idle, so the missing inventory is the only thing
    // that can stop the hint.
    ctx.inventory = nullptr;
    rerer_thruster_help_update(ctx, kTh);
    EXPECT_FALSE(bare.shown());
}

TEST(RererThrusterHelp, TheFirstHintAskedForHoldsTheOthersBack) {
    ThRig r;
    r.in_box();
    r.hover();
    // Puts all three hints in reach on the same tick: cuboid, hover count and owned item. The
    // order they come out in is the rule being tested.
    r.put(rth::kHoverTicks, 5000);
    r.inventory.bytes[4] = 1;
    r.tick();
    EXPECT_EQ(r.shown(), (ThShown{12003, 109}));
    EXPECT_EQ(r.level.game.help_state.queue.count, 1);
    EXPECT_EQ(r.word(rth::kHoverTicks), 5001u) << "the counters still run";
    // The steering hint's turn once the first is shown, then the item's.
    r.level.game.help_state.reset_word = -1;
    r.tick();
    EXPECT_EQ(r.shown(), (ThShown{12004, 110}));
    r.level.game.help_state.reset_word = -1;
    // Record 110 is still at 0 and the hover count is past its limit, so 12004 would be asked for
    // again. Leaving the hover stops that rule and lets the item hint through.
    r.hover(false);
    r.tick();
    EXPECT_EQ(r.shown(), (ThShown{12000, 62}));
}

TEST(RererThrusterHelp, IsTheRowOfItsRecord) {
    int found = 0;
    // The rows and the routines are parallel lists, so the index of the named row must also find
    // its update. The count at the end keeps the test from passing when no row matches.
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U391 help") continue;
        EXPECT_EQ(unit_routines()[k], &rerer_thruster_help_update);
        EXPECT_TRUE(kUnitRows[k].classes.contains(kRererThrusterHelpClass));
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// ---- Headless ----------------------------------------------------------------------

// 80,000 ticks, one tick of play time each: the hero stands in the cuboid
// from tick 500 to 560, hovers from tick 600 on, steering for 60 ticks out
// of every 700 from tick 3000, and picks up item 4 at tick 60,000; the
// watched group dies at tick 70,000. Each hint asked for is shown at once.
struct ThRun {
    ThRig rig;
    std::vector<std::pair<uint64_t, ThShown>> shown;
    void tick(uint64_t t) {
        // Play time moves with the tick, so the minute marks and the rest of 72000 ticks run as in
        // play.
        rig.level.game.help_state.progress.play_time = 36000 + uint32_t(t);
        if (t == 500) rig.in_box();
        if (t == 560) rig.hero_at(100.0f, 100.0f);
        if (t == 600) rig.hover();
        // The first steered window opens at tick 3500, since 3000 % 700 is 200. Each window lasts
        // 60 ticks, more than the 41 needed to count the record.
        const bool steering = t >= 3000 && t % 700 < 60;
        rig.steer(steering ? 0x1 : 0x0, steering ? 0.9f : 0.1f);
        if (t == 60000) rig.inventory.bytes[4] = 1;
        // 200 lies past 128, the state that already counts as dead, so the group has nobody alive
        // and the story flag goes up.
        if (t == 70000) rig.level.table.records[2].state = 200;
        if (const auto s = rig.tick_and_show()) shown.emplace_back(t, *s);
    }
};

void thh_digest(Digest& d, const std::unique_ptr<ThRun>& r) {
    const GameState& g = r->rig.level.game;
    d.add(r->rig.level.table.records[kTh].pvars);
    for (uint64_t s : {62, 109, 110}) {
        const HintSlot h = help_record_slot(g, s);
        d.add(h.level_mask, h.shown, h.stamp);
    }
    // Taken after tick_and_show, so reset_word is -1 in every digest; a hint shows up here through
    // pending_index, the queue and the records.
    d.add(g.help_state.reset_word, g.help_state.pending_index, g.help_state.queue.count, g.help_state.queue.entries);
    d.add(g.story_flags, g.change_log.size(), r->rig.level.seed);
}

// A run this long is pinned by the hash of its whole list of digests and
// the digests of the ticks around its events.
constexpr uint64_t kThRunList = 0x77ec037cc092ea16;
struct ThPinned {
    uint64_t tick, digest;
};
// Equal neighbours show stretches where nothing may change. Ticks 0 and 499 match because play
// time 36499 is still minute 60. Ticks 2400 and 59999 match because the steering record is
// resting, so the counters stand still even while the hero hovers and steers.
const ThPinned kThPinned[] = {
    {0, 0x0648bfb33ce772de},     {499, 0x0648bfb33ce772de},   {500, 0xce0ab02be4b23a94},
    {2399, 0x08445262304b2b0b},  {2400, 0x643c1dc0d2f9088e},  {59999, 0x643c1dc0d2f9088e},
    {60000, 0xfd14985812b780f9}, {70000, 0x3fb5a3513c464197}, {79999, 0x5823dfbb44889c09},
};

TEST(RererThrusterHelpHeadless, HoversRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ThRun>(); };
    const auto tick = [](std::unique_ptr<ThRun>& r, uint64_t t) { r->tick(t); };
    // Every run builds its own rig, so the second run below shares no state with this one and a
    // difference means that the update is not repeatable.
    const auto digests = test::run_headless(build, tick, thh_digest, 80000);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, thh_digest, 80000)));
    EXPECT_EQ(test::golden_of("RererThrusterHelp", digests).list, kThRunList);
    for (const ThPinned& p : kThPinned) {
        EXPECT_EQ(digests.at(p.tick), p.digest) << "tick " << p.tick;
    }
    // Digests can tell that something changed but not what, so the run is played once more to
    // compare the hints themselves and their ticks.
    ThRun run;
    for (uint64_t t = 0; t < 80000; ++t) run.tick(t);
    // Hovering starts at tick 600, so hover tick 1801 falls on tick 2400. The item hint comes on
    // the very tick that the item is picked up.
    const std::vector<std::pair<uint64_t, ThShown>> want = {
        {500, {12003, 109}}, {2400, {12004, 110}}, {60000, {12000, 62}}};
    EXPECT_EQ(run.shown, want);
    EXPECT_TRUE(run.rig.flag_raised());
    // Showing the hint at tick 2400 gave the first count. The second needs the 72000 ticks of rest
    // to pass and then a steered window, and it brings no new hint.
    EXPECT_EQ(run.rig.rec(110).shown, 2) << "counted once more by the steering after its quiet spell";
    EXPECT_EQ(run.rig.rec(109).shown, 1) << "met in the cuboid, the display counted it";
}

}  // namespace
}  // namespace qz::game
