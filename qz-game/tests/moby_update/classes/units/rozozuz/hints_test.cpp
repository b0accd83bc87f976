// The rozozuz tutorial hints: the start, the countdown, which text each rule
// raises and when it stays quiet, the bolt crank's third and sixth count,
// the wall-jump counter and its two texts (each once), the health texts
// (hurt, or at full health with the pickup in view);
// the registry row; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rozozuz/hints.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/help_unit_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rozozuz_hints_pv = rozozuz_hints_pvar;

// Rows of the rig's four-row arena. Row 0 stays unused by these tests, and the hints unit finds
// the bolt and the pickup by class, state and distance, not by these numbers.
constexpr uint64_t kHints = 1, kBolt = 2, kPickup = 3;
using Shown = std::pair<int32_t, uint32_t>;
// What update() returns when the unit asked for nothing: reset_word still at -1, with the index
// forced to 0 so that the pair compares equal.
constexpr Shown kNone{-1, 0};

// The hints unit in row 1 running (state 1) with every box at -1; a bolt
// (class 280) and a health pickup (class 806) far from the hero; the help
// record of 221 free slots on help level 1; the hero at (150, 150) in phase 2.
struct HintsRig : test::UnitArena {
    // Two words a slot, state at 2 * s and stamp at 2 * s + 1, hence 442 for 221 slots. These are
    // the rig's own copy; the unit sees them after install().
    std::vector<uint16_t> table = std::vector<uint16_t>(442, 0);
    // One mask a slot. On help level 1 the level's own bit is 2, and the top bit 0x80000000 says
    // the slot was met on some level.
    std::vector<uint32_t> masks = std::vector<uint32_t>(221, 0);
    HintsRig() : UnitArena(4) {
        MobyRecord& m = moby(kHints);
        m.class_id = kRozozuzHintsClass;
        // Past the start tick, so a test's first update already runs the rules. Tests of the start
        // set this back to 0.
        m.state = 1;
        m.pvars.assign(64, 0);
        // The zeroed block would name cuboid 0 in each of these words; -1 turns the box rules off
        // until a test gives one a cuboid.
        for (uint64_t o : {rozozuz_hints_pv::kWallBoxA, rozozuz_hints_pv::kWallBoxB, rozozuz_hints_pv::kCrankBox, rozozuz_hints_pv::kLookBox, rozozuz_hints_pv::kLongPlayBox}) word(o, -1);
        // Both are running but at (20, 20), far outside the 3-unit bolt range and the 10-unit
        // pickup range of the hero at (150, 150), so they raise nothing until a test moves them.
        for (uint64_t row : {kBolt, kPickup}) {
            moby(row).state = 1;
            moby(row).activation_distance = 255;
            place(row, 20, 20, 8);
        }
        moby(kBolt).class_id = kRozozuzBoltClass;
        moby(kPickup).class_id = kRozozuzHealthClass;
        // The first word reads as the float 0.0, below the 1.0 from which a bolt no longer counts.
        moby(kBolt).pvars.assign(4, 0);
        game().help_state.progress.level = 1;
        // Full health on both sides, so the hurt text stays quiet until a test lowers the hero's
        // health.
        game().max_health = 4;
        ctx.hero.health = 4;
        ctx.hero.state_kind = 2;
        // Late enough to keep the opening text quiet, which needs a frame below 400.
        ctx.frame = 1000;
    }
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kHints, offset, uint32_t(v)); }
    int32_t i32(uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, kHints, offset)); }
    // Changes the rig's copy alone. Call it before install() or once(); a later call has no effect
    // on the unit until the next install.
    void slot(uint64_t s, int16_t state, uint16_t stamp = 0) {
        table[2 * s] = uint16_t(state);
        table[2 * s + 1] = stamp;
    }
    // Reads the game's slot record, not the rig's copy, so it shows the marks the unit made during
    // an update.
    HintSlot read(uint64_t s) { return help_record_slot(game(), s); }
    // The record the unit sees: the rig's slots, the help free.
    void install() {
        // Overwrites the slot records from the rig's copy, which also wipes marks the unit has
        // made. Words such as busy, open and second_word are left alone, so a test may set them
        // before or after.
        HelpState& h = game().help_state;
        // The level's help table holds every help index; the rig's slot
        // words and masks go to the slot records.
        h.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        // The casts bring the sign back: a state of -1 is kept as 0xFFFF in the unsigned table and
        // must reach the record as -1, the value for a slot switched off.
        for (uint64_t s = 0; s < kHelpRecordSlots; ++s)
            set_hint_slot_record(h, s, {int32_t(masks[s]), int16_t(table[2 * s]), int16_t(table[2 * s + 1])});
        h.reset_word = -1;
        h.pending_index = 0;
    }
    // One update on the installed record; the text it asked for.
    Shown update() {
        // Frees the help before the tick, so a text asked for by an earlier update cannot hold
        // back this one. The slot records are not reinstalled: marks carry over from update to
        // update, which the "once" tests rely on.
        game().help_state.reset_word = -1;
        game().help_state.pending_index = 0;
        rozozuz_hints_update(ctx, kHints);
        const HelpState& h = game().help_state;
        // A reset_word still at -1 means no request, so a leftover index is dropped and the result
        // equals kNone.
        return {h.reset_word, h.reset_word == -1 ? 0u : h.pending_index};
    }
    // For tests of a single tick. Calling it repeatedly would reinstall the slots each time and
    // lose the unit's marks; use install() once and then update() for a longer run.
    Shown once() {
        install();
        return update();
    }
};

// Starts from state 0 with a block of 8 bytes of 0xAB, too short and not zero, so both the
// clearing and the growing to 44 bytes can be seen.
TEST(RozozuzHints, TheStartClearsItsWordsAndTheCountdownRunsDownToZero) {
    HintsRig r;
    r.moby(kHints).state = 0;
    r.moby(kHints).pvars.assign(8, 0xAB);
    EXPECT_EQ(r.once(), kNone) << "the start tick asks for nothing";
    EXPECT_EQ(r.moby(kHints).state, 1);
    EXPECT_EQ(r.moby(kHints).activation_distance, 255);
    EXPECT_EQ(r.moby(kHints).pvars.size(), 44u) << "grown for the words it writes";
    EXPECT_EQ(r.i32(rozozuz_hints_pv::kCleared), 0);
    EXPECT_EQ(r.i32(rozozuz_hints_pv::kWallOff), 0);
    EXPECT_EQ(r.i32(rozozuz_hints_pv::kCountdown), 0) << "a block too short for it reads 0";
    struct Case {
        int32_t before, after;
    };
    // The countdown drops by one and is held at 0 from below: 5 gives 4, while 0 and -3 give 0.
    // INT32_MIN checks that the step is not taken first, since subtracting 1 there would overflow.
    for (const Case c : {Case{5, 4}, Case{1, 0}, Case{0, 0}, Case{-3, 0}, Case{INT32_MIN, 0}}) {
        r.word(rozozuz_hints_pv::kCountdown, c.before);
        r.update();
        EXPECT_EQ(r.i32(rozozuz_hints_pv::kCountdown), c.after) << c.before;
    }
    // Another state does nothing but the countdown.
    r.moby(kHints).state = 2;
    // The planet flags set here would raise text 1001 in state 1. In state 2 the update asks for
    // nothing, yet the countdown still goes from 3 to 2, so it runs ahead of the state check.
    r.word(rozozuz_hints_pv::kCountdown, 3);
    r.game().planet_flags = {0, 0, 1, 0};
    EXPECT_EQ(r.update(), kNone);
    EXPECT_EQ(r.i32(rozozuz_hints_pv::kCountdown), 2);
}

// Four base set-ups each satisfy one rule exactly at its edge or just inside it; the cases then
// break one condition at a time, so a failing case points to a single condition.
TEST(RozozuzHints, EachRuleRaisesItsTextOnlyWhenItHolds) {
    struct Case {
        const char* what;
        std::function<void(HintsRig&)> set;
        Shown shown;
    };
    // Slot stamps count units of 600 frames, so stamp 2 stands for frame 1200. The play time of
    // 2299 is 1099 frames later, the last that still raises the text, and 399 is the last frame
    // that does.
    const auto opening = [](HintsRig& r) {
        r.ctx.frame = 399;
        r.slot(160, 1, 2);
        r.game().help_state.progress.play_time = 1200 + 1099;
    };
    // Stamp 1 is frame 600, equal to the play time, so no time has passed since slot 177 was
    // stamped.
    const auto second = [](HintsRig& r) {
        r.ctx.frame = 10;
        r.slot(177, 2, 1);
        r.game().help_state.progress.play_time = 600;
    };
    // The box, the hero's place inside it and phase 1 together raise text 1004, as long as slot 64
    // is not shown and fewer than three looks are counted.
    const auto look = [](HintsRig& r) {
        r.word(rozozuz_hints_pv::kLookBox, test::kUnitCuboidA);
        r.hero_at(140, 140);
        r.ctx.hero.state_kind = 1;
    };
    // Builds on the first look: slot 64 is now shown, so 1004 is quiet and 1005 takes its place.
    // That text also needs hero state 1 and a look timer that is no longer running, here -1.
    const auto look_again = [look](HintsRig& r) {
        look(r);
        r.ctx.hero.state = 1;
        r.ctx.hero.look_help_timer = -1;
        r.slot(64, 1);
    };
    // Stamp 10 is frame 6000, and the wait must be longer than 216000 frames, so 216001 is the
    // first play time past it that raises the text. Phase 9 is one that counts as at ease; phase 2
    // does not.
    const auto long_play = [](HintsRig& r) {
        r.word(rozozuz_hints_pv::kLongPlayBox, test::kUnitCuboidB);
        r.hero_at(90, 90);
        r.ctx.hero.state_kind = 9;
        r.slot(157, 1, 10);
        r.game().help_state.progress.play_time = 6000 + 216001;
    };
    // The masks are tested in two ways. The opening text is held back by the top bit, met on any
    // level, so a mask of 4 does not stop it. The long-play text is held back by this level's bit
    // 2, so 0x80000001 does not stop it. The planet texts read the slot's shown state, and slot 4
    // once shown also silences the text for both planets.
    const std::vector<Case> cases = {
        {"opening text within 1099 frames of slot 160's stamp", opening, {20007, 81}},
        {"opening text: frame 400 is too late", [&](HintsRig& r) { opening(r); r.ctx.frame = 400; }, kNone},
        {"opening text: 1100 frames after the stamp",
         [&](HintsRig& r) { opening(r); r.game().help_state.progress.play_time += 1; }, kNone},
        {"opening text: slot 160 not shown", [&](HintsRig& r) { opening(r); r.slot(160, 0, 2); }, kNone},
        {"opening text: slot 159 shown", [&](HintsRig& r) { opening(r); r.slot(159, 1); }, kNone},
        {"opening text: slot 81 already shown somewhere",
         [&](HintsRig& r) { opening(r); r.masks[81] = 0x80000000u; }, kNone},
        {"opening text: another level's bit does not count", [&](HintsRig& r) { opening(r); r.masks[81] = 4; },
         {20007, 81}},
        {"second opening text", second, {20008, 114}},
        {"second opening text: slot 114 shown", [&](HintsRig& r) { second(r); r.masks[114] = 0x80000002u; }, kNone},
        {"second opening text: the help is busy", [&](HintsRig& r) { second(r); r.game().help_state.busy = 1; },
         kNone},
        {"both planets open", [](HintsRig& r) { r.game().planet_flags = {0, 0, 1, 1}; }, {1002, 6}},
        {"both planets open, slot 6 shown",
         [](HintsRig& r) { r.game().planet_flags = {0, 0, 1, 1}; r.slot(6, 1); }, kNone},
        {"only planet 3 open", [](HintsRig& r) { r.game().planet_flags = {0, 0, 0, 1}; }, {1000, 4}},
        {"only planet 3 open, slot 4 shown", [](HintsRig& r) { r.game().planet_flags = {0, 0, 0, 1}; r.slot(4, 1); },
         kNone},
        {"both planets open, slot 4 shown", [](HintsRig& r) { r.game().planet_flags = {0, 0, 1, 1}; r.slot(4, 1); },
         kNone},
        {"only planet 2 open", [](HintsRig& r) { r.game().planet_flags = {0, 0, 1}; }, {1001, 5}},
        {"only planet 2 open, slot 5 shown", [](HintsRig& r) { r.game().planet_flags = {0, 0, 1}; r.slot(5, 2); },
         kNone},
        {"planets open in another mode",
         [](HintsRig& r) { r.game().planet_flags = {0, 0, 1, 1}; r.game().flow_mode = 2; }, kNone},
        {"long play past 216000 frames", long_play, {1007, 67}},
        {"long play: exactly 216000", [&](HintsRig& r) { long_play(r); r.game().help_state.progress.play_time -= 1; },
         kNone},
        {"long play: slot 67 met on this level", [&](HintsRig& r) { long_play(r); r.masks[67] = 2; }, kNone},
        {"long play: another level's bit", [&](HintsRig& r) { long_play(r); r.masks[67] = 0x80000001u; }, {1007, 67}},
        {"long play: not at ease", [&](HintsRig& r) { long_play(r); r.ctx.hero.state_kind = 2; }, kNone},
        {"long play: outside the box", [&](HintsRig& r) { long_play(r); r.hero_at(150, 150); }, kNone},
        {"look stance", look, {1004, 64}},
        {"look stance: looked three times", [&](HintsRig& r) { look(r); r.ctx.hero.look_help_count = 3; }, kNone},
        {"look stance: a text open", [&](HintsRig& r) { look(r); r.game().help_state.open = 1; }, kNone},
        {"look again after the first look", look_again, {1005, 65}},
        {"look again: not in the look stance", [&](HintsRig& r) { look_again(r); r.ctx.hero.state = 2; }, kNone},
        {"look again: the look still timing", [&](HintsRig& r) { look_again(r); r.ctx.hero.look_help_timer = 5; },
         kNone},
        {"look again: slot 65 shown", [&](HintsRig& r) { look_again(r); r.slot(65, 1); }, kNone},
        {"look: box index -1", [&](HintsRig& r) { look(r); r.word(rozozuz_hints_pv::kLookBox, -1); }, kNone},
        {"look: box past the level's cuboids", [&](HintsRig& r) { look(r); r.word(rozozuz_hints_pv::kLookBox, 40); }, kNone},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, with the change made before once(), because that call copies
        // the slots and masks into the game.
        HintsRig r;
        c.set(r);
        EXPECT_EQ(r.once(), c.shown) << c.what;
    }
}

// Checks the count and the text apart: the first part follows eight updates in a row, the case
// table asks whether one update counts at all, and the last two rigs start one short of the third
// count.
TEST(RozozuzHints, TheBoltCrankShowsItsTextOnTheThirdAndSixthCount) {
    HintsRig r;
    r.word(rozozuz_hints_pv::kCrankBox, test::kUnitCuboidA);
    r.hero_at(140, 140);
    r.place(kBolt, 142, 140, 8);  // 2 away
    r.ctx.hero.prev_state = 59;
    std::vector<uint64_t> shown_at;
    // Installed once, before the loop, so the slot records and the counter in the block carry
    // through the eight updates.
    r.install();
    for (uint64_t k = 1; k <= 8; ++k)
        if (r.update() == Shown{1006, 66}) shown_at.push_back(k);
    EXPECT_EQ(shown_at, (std::vector<uint64_t>{3, 6}));
    // The count goes on past the second text. It would have stopped had slot 66 reached a shown
    // count of 2, so the unit does not bring the slot there by asking for the text.
    EXPECT_EQ(r.i32(rozozuz_hints_pv::kCrankCounter), 8);
    struct Case {
        const char* what;
        std::function<void(HintsRig&)> set;
        int32_t counted;
    };
    // Each case spoils or stretches one condition of a set-up that would count. The limits are 3
    // units inclusive for the distance, and strictly below 1.0 for the bolt's first word;
    // 0.99999994 is the largest float under 1. Slot 66 may have been shown once but not twice,
    // which leaves room for the text at the sixth count.
    const std::vector<Case> cases = {
        {"a bolt whose first word is 1.0", [](HintsRig& r) { pvar_write_f32(r.ctx.table, kBolt, 0, f(1.0f)); }, 0},
        {"a bolt whose first word is just below 1.0",
         [](HintsRig& r) { pvar_write_f32(r.ctx.table, kBolt, 0, f(0.99999994f)); }, 1},
        {"a bolt exactly 3 away", [](HintsRig& r) { r.place(kBolt, 143, 140, 8); }, 1},
        {"a bolt further than 3", [](HintsRig& r) { r.place(kBolt, 143.001f, 140, 8); }, 0},
        {"a bolt of another class", [](HintsRig& r) { r.moby(kBolt).class_id = 281; }, 0},
        {"a bolt not running", [](HintsRig& r) { r.moby(kBolt).state = 130; }, 0},
        {"the hero left another state", [](HintsRig& r) { r.ctx.hero.prev_state = 58; }, 0},
        {"slot 66 shown twice", [](HintsRig& r) { r.slot(66, 2); }, 0},
        {"slot 66 switched off", [](HintsRig& r) { r.slot(66, -1); }, 0},
        {"slot 66 shown once", [](HintsRig& r) { r.slot(66, 1); }, 1},
        {"the hero outside the box", [](HintsRig& r) { r.hero_at(150, 150); }, 0},
    };
    for (const Case& c : cases) {
        HintsRig s;
        s.word(rozozuz_hints_pv::kCrankBox, test::kUnitCuboidA);
        s.hero_at(140, 140);
        s.place(kBolt, 142, 140, 8);
        s.ctx.hero.prev_state = 59;
        c.set(s);
        s.once();
        EXPECT_EQ(s.i32(rozozuz_hints_pv::kCrankCounter), c.counted) << c.what;
    }
    // On the third count with the slot switched off, or the help taken, no text.
    HintsRig off;
    off.word(rozozuz_hints_pv::kCrankBox, test::kUnitCuboidA);
    // One short of the third count, so the next update lands on it.
    off.word(rozozuz_hints_pv::kCrankCounter, 2);
    off.hero_at(140, 140);
    off.place(kBolt, 142, 140, 8);
    off.ctx.hero.prev_state = 59;
    // A nonzero second_word marks the help as taken, and install() does not clear it. The text is
    // held back but the counter still moves to 3, so this showing is passed over and not kept for
    // later.
    off.game().help_state.second_word = 4;
    EXPECT_EQ(off.once(), kNone);
    EXPECT_EQ(off.i32(rozozuz_hints_pv::kCrankCounter), 3);
    // The text reads its own slot: the next one switched off holds nothing back.
    HintsRig next;
    next.word(rozozuz_hints_pv::kCrankBox, test::kUnitCuboidA);
    next.word(rozozuz_hints_pv::kCrankCounter, 2);
    next.hero_at(140, 140);
    next.place(kBolt, 142, 140, 8);
    next.ctx.hero.prev_state = 59;
    next.slot(67, -1);
    EXPECT_EQ(next.once(), (Shown{1006, 66}));
}

// Replaces the readings the unit takes from outside its own state, to show that a set mark stops
// the count although the box, the bolt and the hero's earlier state all fit.
TEST(RozozuzHints, TheBoltCrankCountsOnlyWithTheLeaveMarkClear) {
    test::ScriptedHelpUnitReadings readings;
    readings.mark = 1;
    // The setting is global and holds a pointer to a local object.
    set_help_unit_readings(&readings);
    HintsRig r;
    r.word(rozozuz_hints_pv::kCrankBox, test::kUnitCuboidA);
    r.hero_at(140, 140);
    r.place(kBolt, 142, 140, 8);
    r.ctx.hero.prev_state = 59;
    r.once();
    // Must be put back before the object goes out of scope, or later tests would read through a
    // dangling pointer. The check comes after it so that the restore happens whatever the result.
    set_help_unit_readings(nullptr);
    EXPECT_EQ(r.i32(rozozuz_hints_pv::kCrankCounter), 0);
    // The same rig with nothing else changed: the single count now made shows that the mark alone
    // had held it back.
    r.update();
    EXPECT_EQ(r.i32(rozozuz_hints_pv::kCrankCounter), 1) << "the stand-in reads 0";
}

// Follows the counter through its life: it grows by one on each update in the box in phase 18, is
// kept by phase 17, and goes back to 0 when a condition fails.
TEST(RozozuzHints, TheWallJumpCounterAndItsTwoTextsEachOnce) {
    // Box A: the text once the counter had reached 240, slot 170 marked.
    HintsRig r;
    r.word(rozozuz_hints_pv::kWallBoxA, test::kUnitCuboidA);
    r.hero_at(140, 140);
    r.ctx.hero.state_kind = 18;
    // Gives the mark on slot 170 a stamp that can be told from zero: 1800 / 600 = 3.
    r.game().help_state.progress.play_time = 1800;
    r.install();
    std::vector<uint64_t> shown_at;
    // Update k leaves the counter at k. The 241st update is the first to find 240 already counted,
    // so the text comes there and not on the 240th.
    for (uint64_t k = 1; k <= 300; ++k)
        if (r.update() == Shown{1008, 68}) shown_at.push_back(k);
    EXPECT_EQ(shown_at, (std::vector<uint64_t>{241}));
    // The mark has the top bit and level 1's bit in its mask, a shown count of 1 and the stamp 3.
    // It is this mark that keeps the text from coming back during the remaining 59 updates.
    EXPECT_EQ(r.read(170), (HintSlot{0x80000002u, 1, 3}));
    // Asking for the text does not restart or stop the count.
    EXPECT_EQ(rozozuz_hints_counter(r.ctx, kHints), 300);
    // Another phase starts the count again; phase 17 switches slot 68 off and keeps it.
    r.ctx.hero.state_kind = 2;
    r.update();
    EXPECT_EQ(rozozuz_hints_counter(r.ctx, kHints), 0);
    // One update in phase 18 brings the counter from 0 to 1, so the check after phase 17 can tell
    // a kept count from a cleared one.
    r.ctx.hero.state_kind = 18;
    r.update();
    r.ctx.hero.state_kind = 17;
    r.update();
    EXPECT_EQ(rozozuz_hints_counter(r.ctx, kHints), 1) << "phase 17 keeps the count";
    EXPECT_EQ(r.read(68).shown, -1);
    // The hint switched off in the block, a text open or outside both boxes: the count restarts.
    for (const auto& set : std::vector<std::function<void(HintsRig&)>>{
             [](HintsRig& s) { s.word(rozozuz_hints_pv::kWallOff, 1); }, [](HintsRig& s) { s.game().help_state.open = 1; },
             [](HintsRig& s) { s.hero_at(150, 150); }}) {
        HintsRig s;
        s.word(rozozuz_hints_pv::kWallBoxA, test::kUnitCuboidA);
        // Starts at 50 so that a restart shows as 0; a count merely held would stay 50, and one
        // that went on would be 51.
        s.word(rozozuz_hints_pv::kWallCounter, 50);
        s.hero_at(140, 140);
        s.ctx.hero.state_kind = 18;
        set(s);
        s.once();
        EXPECT_EQ(rozozuz_hints_counter(s.ctx, kHints), 0);
    }
    // Box B: the text once the count reaches 361, slot 171 marked; box A's slot is not needed.
    HintsRig b;
    b.word(rozozuz_hints_pv::kWallBoxB, test::kUnitCuboidB);
    b.hero_at(90, 90);
    b.ctx.hero.state_kind = 18;
    // Slot 170 is box A's mark. With it already shown, box A's text would be quiet, so the text
    // seen here proves that box B goes by slot 171.
    b.slot(170, 1);
    b.install();
    shown_at.clear();
    // Box B waits longer: the 361st update is the first to find 360 counted before it. The loop
    // runs on to 400 to show that the text is not repeated.
    for (uint64_t k = 1; k <= 400; ++k)
        if (b.update() == Shown{1008, 68}) shown_at.push_back(k);
    EXPECT_EQ(shown_at, (std::vector<uint64_t>{361}));
    EXPECT_EQ(b.read(171).shown, 1);
    EXPECT_EQ(b.read(170).shown, 1);
}

// Pins how words beyond the end of the block behave: a read gives 0 and a write grows the block
// just far enough.
TEST(RozozuzHints, TheCounterWordsReadAndGrowTheBlock) {
    HintsRig r;
    // One byte short of the counter word, which ends at byte 48. The read gives 0 and not a value
    // made from the three 0xFF bytes present, while the box word at 36 is complete and reads -1.
    r.moby(kHints).pvars.assign(47, 0xFF);
    EXPECT_EQ(rozozuz_hints_counter(r.ctx, kHints), 0);
    EXPECT_FALSE(rozozuz_hints_hero_in_box(r.ctx, kHints)) << "box 36 reads -1";
    rozozuz_hints_set_counter(r.ctx, kHints, 7);
    EXPECT_EQ(r.moby(kHints).pvars.size(), 48u);
    EXPECT_EQ(rozozuz_hints_counter(r.ctx, kHints), 7);
    // A block too short for box 36 reads cuboid 0.
    r.moby(kHints).pvars.assign(36, 0);
    r.hero_at(140, 140);
    EXPECT_TRUE(rozozuz_hints_hero_in_box(r.ctx, kHints));
}

// The hurt branch, which needs no view: the pickup in state 2 within 10 units, health below the
// maximum, and slots 1, 2 and 161 not yet shown.
TEST(RozozuzHints, TheHealthPickupNearTheHero) {
    // Hurt: slot 161 marked once and text 1.
    HintsRig r;
    r.moby(kPickup).state = 2;
    r.place(kPickup, 150, 159, 8);  // 9 away
    r.ctx.hero.health = 3;
    // Stamped on slot 161 as 3000 / 600 = 5.
    r.game().help_state.progress.play_time = 3000;
    EXPECT_EQ(r.once(), (Shown{1, 1}));
    EXPECT_EQ(r.read(161), (HintSlot{0x80000002u, 1, 5}));
    EXPECT_EQ(r.update(), kNone) << "slot 161 shown: skipped";
    struct Case {
        const char* what;
        std::function<void(HintsRig&)> set;
    };
    // Each case breaks one condition of the set-up above. The last restores full health without
    // giving a view, so neither the hurt text nor the in-view text may come.
    for (const Case& c : std::vector<Case>{
             {"further than 10", [](HintsRig& s) { s.place(kPickup, 150, 160.01f, 8); }},
             {"its state byte 1", [](HintsRig& s) { s.moby(kPickup).state = 1; }},
             {"slot 1 shown", [](HintsRig& s) { s.slot(1, 1); }},
             {"slot 2 shown", [](HintsRig& s) { s.slot(2, 1); }},
             {"a text open", [](HintsRig& s) { s.game().help_state.open = 1; }},
             {"full health and no view", [](HintsRig& s) { s.ctx.hero.health = 4; }},
         }) {
        HintsRig s;
        s.moby(kPickup).state = 2;
        s.place(kPickup, 150, 159, 8);
        s.ctx.hero.health = 3;
        c.set(s);
        EXPECT_EQ(s.once(), kNone) << c.what;
        // A quiet tick must not mark slot 161 either, or the text would be lost for the moment
        // when the conditions do hold.
        EXPECT_EQ(s.read(161).shown, 0) << c.what;
    }
}

// At full health the pickup's text asks for the pickup in view: its
// bounding sphere (world units x 1024) whole inside the view's cone.
TEST(RozozuzHints, TheHealthPickupInViewAtFullHealth) {
    // The camera 10 behind the hero, looking along +y past him at the pickup.
    const ViewRecord ahead =
        view_frustum_record({150, 140, 9}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.5f, 0.375f);
    // The same camera 250 and 300 units back: the sphere inside and past
    // the test's 255-unit far limit.
    const ViewRecord back_250 =
        view_frustum_record({150, 159 - 250, 9}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.5f, 0.375f);
    // The camera stands at y = -141, so the pickup at y = 159 is straight ahead but 300 units off,
    // past the 255 limit. The camera at y = -91 is 250 off and within it.
    const ViewRecord back_300 =
        view_frustum_record({150, 159 - 300, 9}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.5f, 0.375f);
    // The same place as the first camera, turned half a circle about the vertical: the side vector
    // flips together with the viewing direction.
    const ViewRecord behind =
        view_frustum_record({150, 140, 9}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0.5f, 0.375f);
    struct Case {
        const char* what;
        const ViewRecord* view;
        float radius;
        int32_t health;
        Shown shown;
    };
    // The radius of 20 is larger than the roughly 19 units from the camera to the pickup, so that
    // sphere reaches around the camera itself and cannot lie whole inside the cone.
    for (const Case& c : std::vector<Case>{
             {"in view", &ahead, 1.0f, 4, {2, 2}},
             {"250 units from the camera", &back_250, 1.0f, 4, {2, 2}},
             {"300 units from the camera", &back_300, 1.0f, 4, kNone},
             {"behind the camera", &behind, 1.0f, 4, kNone},
             {"partly out of view", &ahead, 20.0f, 4, kNone},
             {"no view", nullptr, 1.0f, 4, kNone},
             {"hurt: the health text whatever the view", &ahead, 1.0f, 3, {1, 1}},
         }) {
        HintsRig r;
        r.moby(kPickup).state = 2;
        r.place(kPickup, 150, 159, 8);
        // The view test reads these bounds, so they must match the placed position scaled by 1024:
        // y = 159 becomes 162816, and a radius of 1 becomes 1024.
        r.moby(kPickup).bounds = {Ps2Float::from_host(150.0f * 1024.0f), Ps2Float::from_host(159.0f * 1024.0f),
                                  Ps2Float::from_host(8.0f * 1024.0f), Ps2Float::from_host(c.radius * 1024.0f)};
        r.ctx.hero.health = c.health;
        r.ctx.view = c.view;
        EXPECT_EQ(r.once(), c.shown) << c.what;
        // Slot 161 belongs to the hurt text alone. The in-view text at full health leaves it at 0,
        // so a later injury can still raise text 1.
        EXPECT_EQ(r.read(161).shown, c.health < 4 ? 1 : 0) << c.what;
    }
}

TEST(RozozuzHints, TheRegistryRowRunsTheHints) {
    const std::span<const UnitRoutine, kUnitCount> routines = unit_routines();
    // Ties the fixed index 34 to the row's name first; if rows are added or moved, the test stops
    // here and does not run some other unit's routine.
    ASSERT_EQ(kUnitRows[34].name, "U82");
    HintsRig r;
    r.moby(kHints).state = 0;
    r.install();
    // Called through the table and not by name. The step from state 0 to 1 shows that the routine
    // found there performs the start.
    routines[34](r.ctx, kHints);
    EXPECT_EQ(r.moby(kHints).state, 1);
}

// Headless: the hero stands in the wall-jump box in phase 18 from tick 30,
// leaves at 200 and comes back at 260; he stands hurt by the pickup from
// 600; both planets open at 700; the help closes every 50 ticks.
struct HintsRun {
    HintsRig r;
    HintsRun() {
        // Begins at the start tick, so the run covers the start as well as the running state.
        r.moby(kHints).state = 0;
        r.word(rozozuz_hints_pv::kWallBoxA, test::kUnitCuboidA);
        r.word(rozozuz_hints_pv::kCountdown, 90);
        // Once for the whole run, so the marks made by the unit last to the end and texts meant to
        // come once stay quiet afterwards.
        r.install();
    }
    // The text asked for on this tick (-1 none).
    int32_t tick(uint64_t k) {
        r.ctx.frame = k;
        // One frame of play time a tick, so stamps made during the run follow from the tick number
        // alone.
        r.game().help_state.progress.play_time = static_cast<uint32_t>(k);
        if (k == 30) {
            r.hero_at(140, 140);
            r.ctx.hero.state_kind = 18;
        }
        // Ticks 30 to 199 give 170 counts, short of the 240 needed, and leaving the box throws
        // them away. The return at 260 therefore starts again from 0.
        if (k == 200) r.hero_at(150, 150);
        if (k == 260) r.hero_at(140.5f, 139.5f);
        if (k == 600) {
            r.place(kPickup, 141, 141, 8);
            r.moby(kPickup).state = 2;
            r.ctx.hero.health = 2;
        }
        if (k == 700) r.game().planet_flags = {0, 0, 1, 1};
        // Stands for the help closing. Between these ticks an earlier text keeps the help taken,
        // which is why the unit is called directly here: the rig's update() would free the help on
        // every tick.
        if (k % 50 == 0) r.game().help_state.reset_word = -1;
        // Read after the help may have been freed, so a text asked for again after closing counts
        // as new, while one merely still held is reported as -1.
        const int32_t before = r.game().help_state.reset_word;
        rozozuz_hints_update(r.ctx, kHints);
        const int32_t after = r.game().help_state.reset_word;
        return after != before ? after : -1;
    }
};

// Takes in the unit's record and the help words it writes, so a change in either alters the pinned
// values. The order and the choice of fields are part of the pin too.
void hints_digest(Digest& d, const std::unique_ptr<HintsRun>& run) {
    const MobyRecord& m = run->r.moby(kHints);
    const HelpState& h = run->r.game().help_state;
    d.add(m.state, m.pvars, m.activation_distance, h.reset_word, h.pending_index, *h.help_table, h.area,
          h.queue.count);
}

// Pinned for the run of 900 ticks as scripted in HintsRun. A change to the script, the digest's
// fields or the unit's behaviour calls for new values.
const test::GoldenDigests kHintsGoldens[] = {
    {"RozozuzHints", 900, 0x0d4b231066bcf256,
     {0x1fa52d7ac49bde3d, 0xeafc55751846a3dc, 0x967bfcd08f5693c9, 0x5a478b025ebc8dd9, 0x4bf2910527eb67c7,
      0x2d46a0235878ffda, 0x3410294a2314bd0f, 0x7d2c592e99ed9d14, 0x10431fed5f79a7cd, 0x6268d6a2b06ce740,
      0x6296cdd94cbc3165, 0x795b3dcf7c31288a, 0xea2c966044c15358, 0xea2c966044c15358, 0xea2c966044c15358,
      0xea2c966044c15358}},
};

TEST(RozozuzHintsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HintsRun>(); };
    const auto tick = [](std::unique_ptr<HintsRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, hints_digest, 900);
    // The second run is built afresh, so state leaking from one run into the next, or a value that
    // is not set, can show up as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hints_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kHintsGoldens, "RozozuzHints", digests));
    // Guards against a run that is repeatable merely because nothing happens in it.
    EXPECT_GE(test::distinct_digests(digests), 20u);
    // The run as told: the wall-jump text on the 241st tick back in the box
    // and never again, the health text once, then the travel text whenever
    // the help is free.
    HintsRun run;
    // Pairs of tick and text, gathered from a third run made by hand because the headless runner
    // drops the value tick() returns.
    std::vector<std::pair<uint64_t, int32_t>> asked;
    for (uint64_t k = 0; k < 900; ++k)
        if (const int32_t m = run.tick(k); m != -1) asked.push_back({k, m});
    // The wall-jump text comes at 260 + 240 = 500, the first tick to find 240 counted. The hurt
    // text comes at 600, when the help has just been freed. Text 1002 returns at each freeing from
    // 700 on, since nothing in this run marks slot 6 as shown.
    EXPECT_EQ(asked, (std::vector<std::pair<uint64_t, int32_t>>{
                         {500, 1008}, {600, 1}, {700, 1002}, {750, 1002}, {800, 1002}, {850, 1002}}));
}

}  // namespace
}  // namespace qz::game
