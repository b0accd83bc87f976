// The vazera help manager: which text each rule raises and when it stays
// quiet (the owned items, the group, the seen box, the swing, the item box,
// the ride), the slots it switches off, the story step, the reward, the
// hero's copied position; the registry row; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/vazera/help.hpp"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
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

namespace vazera_help_pv = vazera_help_pvar;

// Row numbers in the arena's moby table. kRide doubles as the ground_hit_moby value that puts the
// hero on the ride.
constexpr uint64_t kHelp = 1, kRide = 2;
using Shown = std::pair<int32_t, uint32_t>;
// No text asked for. update() forces the second number to 0 whenever the text is -1, so a quiet
// tick compares equal to this pair.
constexpr Shown kNone{-1, 0};

// The manager in row 1 with every box at -1 and no group (300); a class-615
// moby in row 2; group 3 of the level's table with word 6, not released;
// the help record of 221 free slots on help level 2; nothing owned (every
// item's value 0); the hero at (150, 150) in phase 2.
struct HelpRig : test::UnitArena {
    // Two words a slot, state then stamp, so 442 = 2 * 221. The state is 0 for a free slot,
    // positive once shown and -1 when switched off.
    std::vector<uint16_t> table = std::vector<uint16_t>(442, 0);
    // One bit per help level on which a slot was met: level 2 is bit 2, the value 4.
    std::vector<uint32_t> masks = std::vector<uint32_t>(221, 0);
    InventoryCopy inventory;
    LevelGroupRecords groups;
    test::ScriptedHelpUnitReadings readings;
    HelpRig() : UnitArena(4) {
        MobyRecord& m = moby(kHelp);
        m.class_id = kVazeraHelpClass;
        m.state = 1;
        // The block starts zeroed, so the box words have to be written to -1 afterwards: 0 would
        // be an index, not "no box".
        m.pvars.assign(96, 0);
        // Above 255 the group rules are off, so cases about other rules cannot raise a group text
        // by accident.
        word(vazera_help_pv::kGroup, 300);
        for (uint64_t o : {vazera_help_pv::kBoxGroup, vazera_help_pv::kBoxItem, vazera_help_pv::kBoxSwingOff, vazera_help_pv::kBoxSwing, vazera_help_pv::kBoxSeen, vazera_help_pv::kBoxReward,
                           vazera_help_pv::kBoxStoryStart, vazera_help_pv::kBoxStoryEnd, vazera_help_pv::kBoxOwned})
            word(o, -1);
        moby(kRide).class_id = kVazeraHelpRideClass;
        groups.level = game().current_level;
        groups.words[3] = 6;
        ctx.level_groups = &groups;
        ctx.inventory = &inventory;
        game().help_state.progress.level = 2;
        // The owned-items rule wants 1 here, so with 2 it stays quiet until a case asks for it.
        ctx.hero.state_kind = 2;
        ctx.hero.grounded_frames = 1;
        // The readings are reached through one global pointer, so the rig constructed last
        // supplies them for whichever rig is updated.
        set_help_unit_readings(&readings);
    }
    // The readings die with the rig, so the pointer must go too. Where two rigs overlap, the end
    // of the second also clears the pointer for the first, which must not count on its readings
    // from then on.
    ~HelpRig() { set_help_unit_readings(nullptr); }
    // ctx and the global pointer hold addresses of members of this very object; a copy would go on
    // using the first rig's groups and inventory.
    HelpRig(const HelpRig&) = delete;
    HelpRig& operator=(const HelpRig&) = delete;
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kHelp, offset, uint32_t(v)); }
    int32_t i32(uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, kHelp, offset)); }
    // Changes the rig's own words, which the manager sees after the next install(). A state of -1
    // is stored as 0xFFFF and comes back as -1 through the int16_t cast there.
    void slot(uint64_t s, int16_t state, uint16_t stamp = 0) {
        table[2 * s] = uint16_t(state);
        table[2 * s + 1] = stamp;
    }
    // Reads the live record, where the manager's own changes land; the rig's table does not follow
    // them.
    HintSlot read(uint64_t s) { return help_record_slot(game(), s); }
    // Box at `offset` around the hero: cuboid A (the hero at 140, 140).
    void in_box(uint64_t offset) {
        // Sets one box and leaves the others as they are, so a case enters just the boxes it
        // names. The rig's starting point (150, 150) lies outside cuboid A.
        word(offset, test::kUnitCuboidA);
        hero_at(140, 140);
    }
    void install() {
        HelpState& h = game().help_state;
        // The level's help table holds every help index; the rig's slot
        // words and masks go to the slot records.
        h.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        // Overwrites every slot record, so a later install() also drops whatever the manager has
        // written to the slots. Counters in the pvars survive it.
        for (uint64_t s = 0; s < kHelpRecordSlots; ++s)
            set_hint_slot_record(h, s, {int32_t(masks[s]), int16_t(table[2 * s]), int16_t(table[2 * s + 1])});
    }
    Shown update() {
        // Clears the last request first, so the result tells what this one tick asked for. Slots,
        // pvars and play time are kept, which lets repeated calls build up counters.
        game().help_state.reset_word = -1;
        game().help_state.pending_index = 0;
        vazera_help_update(ctx, kHelp);
        const HelpState& h = game().help_state;
        // The text's number paired with its help index, for example {20002, 76}.
        return {h.reset_word, h.reset_word == -1 ? 0u : h.pending_index};
    }
    Shown once() {
        install();
        return update();
    }
};

TEST(VazeraHelp, EachRuleRaisesItsTextOnlyWhenItHolds) {
    struct Case {
        const char* what;
        std::function<void(HelpRig&)> set;
        Shown shown;
    };
    // The rule adds up the owned bytes of items whose value is 0 and needs 2: items 1 and 2 give 1
    // + 1. The text has help index 79, but slot 168 is the one that silences it.
    const auto owned = [](HelpRig& r) {
        r.in_box(vazera_help_pv::kBoxOwned);
        r.ctx.hero.state_kind = 1;
        r.inventory.bytes[1] = 1;
        r.inventory.bytes[2] = 1;
    };
    // Every condition of the text for a hero with item 16, at its edge: the group's word is the
    // rig's 6, and 5 is already too low.
    const auto group = [](HelpRig& r) {
        r.in_box(vazera_help_pv::kBoxGroup);
        r.word(vazera_help_pv::kGroup, 3);
        r.inventory.bytes[16] = 1;
        r.inventory.values[16] = 5;
        r.slot(200, 1, 2);
        // Stamps count units of 600 frames, so stamp 2 is frame 1200. An age of 18001 is the first
        // that passes; the case that takes one frame off lands on 18000 and stays quiet.
        r.game().help_state.progress.play_time = 1200 + 18001;
    };
    // Item 16 stays at 0, which selects the other text. Here the word 3 is enough and 2 is not.
    const auto not_owned = [](HelpRig& r) {
        r.in_box(vazera_help_pv::kBoxGroup);
        r.word(vazera_help_pv::kGroup, 3);
        r.groups.words[3] = 3;
    };
    const auto swing = [](HelpRig& r) {
        r.word(vazera_help_pv::kBoxSwing, test::kUnitCuboidA);
        r.hero_at(140, 140);
        // One swing is already counted and the reading below adds the second in the same tick.
        // With mark at 0 the count stays at 1 and no text comes.
        r.word(vazera_help_pv::kSwingCounter, 1);
        r.ctx.hero.state = 0;
        // The text comes as the hero leaves state 44: the previous state must be 44 and the
        // present one something else.
        r.ctx.hero.prev_state = 44;
        r.readings.mark = 1;
    };
    // Most rows take a setup that raises a text and then break one condition, so the change must
    // follow the setup. For the seen box, mask 4 has the bit of level 2 and moves on to text
    // 20012, while 0x80000002 has bits 1 and 31 and leaves 20002 due. Slot 156 moves on at a count
    // of 3, but not at -1.
    const std::vector<Case> cases = {
        {"two owned items without a value", owned, {20005, 79}},
        {"one owned item", [&](HelpRig& r) { owned(r); r.inventory.bytes[2] = 0; }, kNone},
        {"one item's byte of 2 counts as two", [&](HelpRig& r) { owned(r); r.inventory.bytes = {}; r.inventory.bytes[5] = 2; },
         {20005, 79}},
        {"items 8 and 24 are not counted",
         [&](HelpRig& r) { owned(r); r.inventory.bytes[2] = 0; r.inventory.bytes[8] = 1; r.inventory.bytes[24] = 1; },
         kNone},
        {"an item with a value is not counted", [&](HelpRig& r) { owned(r); r.inventory.values[2] = 1; }, kNone},
        {"an item with the value -1 is not counted", [&](HelpRig& r) { owned(r); r.inventory.values[1] = -1; }, kNone},
        {"owned items in phase 2", [&](HelpRig& r) { owned(r); r.ctx.hero.state_kind = 2; }, kNone},
        {"owned items, slot 168 shown", [&](HelpRig& r) { owned(r); r.slot(168, 1); }, kNone},
        {"owned items outside the box", [&](HelpRig& r) { owned(r); r.hero_at(150, 150); }, kNone},
        {"the group's text with item 16", group, {2002, 12}},
        {"the group's word 5", [&](HelpRig& r) { group(r); r.groups.words[3] = 5; }, kNone},
        {"the group released by a request",
         [&](HelpRig& r) { group(r); r.game().flow_requests.push_back({2, 3, 0}); }, kNone},
        {"the group released in the table", [&](HelpRig& r) { group(r); r.groups.states[3] = 255; }, kNone},
        {"the group: 18000 frames after slot 200's stamp",
         [&](HelpRig& r) { group(r); r.game().help_state.progress.play_time -= 1; }, kNone},
        {"the group: slot 12 switched off", [&](HelpRig& r) { group(r); r.slot(12, -1); }, kNone},
        {"the group: the help busy", [&](HelpRig& r) { group(r); r.game().help_state.busy = 1; }, kNone},
        {"the group rules off above 255", [&](HelpRig& r) { group(r); r.word(vazera_help_pv::kGroup, 256); }, kNone},
        {"the group's text without item 16", not_owned, {2003, 13}},
        {"without item 16, the word 2", [&](HelpRig& r) { not_owned(r); r.groups.words[3] = 2; }, kNone},
        {"without item 16, slot 13 shown", [&](HelpRig& r) { not_owned(r); r.slot(13, 1); }, kNone},
        {"the seen box", [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxSeen); }, {20002, 76}},
        {"the seen box, slot 156 shown three times",
         [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxSeen); r.slot(156, 3); }, {20012, 118}},
        {"the seen box, slot 156 switched off", [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxSeen); r.slot(156, -1); },
         {20002, 76}},
        {"the seen box, slot 76 met on this level", [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxSeen); r.masks[76] = 4; },
         {20012, 118}},
        {"the seen box, slot 76 met on another level",
         [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxSeen); r.masks[76] = 0x80000002u; }, {20002, 76}},
        {"the seen box, slot 118 switched off by the game",
         [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxSeen); r.masks[76] = 4; r.readings.off = 1; }, kNone},
        {"once seen, the box left", [](HelpRig& r) { r.word(vazera_help_pv::kSeen, 1); r.masks[76] = 4; }, {20012, 118}},
        {"the swing counted twice", swing, {2006, 16}},
        {"the swing counted once", [&](HelpRig& r) { swing(r); r.readings.mark = 0; }, kNone},
        {"the swing still on", [&](HelpRig& r) { swing(r); r.ctx.hero.state = 44; }, kNone},
        {"the swing: another state left", [&](HelpRig& r) { swing(r); r.ctx.hero.prev_state = 43; }, kNone},
        {"the swing: slot 16 shown", [&](HelpRig& r) { swing(r); r.slot(16, 1); }, kNone},
        {"the swing outside box 28", [&](HelpRig& r) { swing(r); r.word(vazera_help_pv::kBoxSwing, -1); }, kNone},
        {"the swing in box 24", [&](HelpRig& r) { swing(r); r.word(vazera_help_pv::kBoxSwingOff, test::kUnitCuboidA); }, kNone},
        {"the item box with item 12: the first meeting records",
         [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxItem); r.inventory.bytes[12] = 1; }, kNone},
        {"the item box with item 12 met before",
         [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxItem); r.inventory.bytes[12] = 1; r.slot(18, 1); }, {2008, 18}},
        {"the item box without item 12", [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxItem); }, {2007, 17}},
        {"item 12 met before, outside the item box",
         [](HelpRig& r) { r.inventory.bytes[12] = 1; r.slot(18, 1); }, kNone},
        {"the item box without item 12, slot 18 met before",
         [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxItem); r.slot(18, 1); }, {2007, 17}},
        {"the item box without item 12, slot 17 switched off",
         [](HelpRig& r) { r.in_box(vazera_help_pv::kBoxItem); r.slot(17, -1); }, kNone},
        {"the item box, slot 17 stamped 1080 frames ago",
         [](HelpRig& r) {
             r.in_box(vazera_help_pv::kBoxItem);
             r.slot(17, 1, 2);
             // The age is 2280 - 2 * 600 = 1080 frames, the last one that keeps the text back.
             r.game().help_state.progress.play_time = 1200 + 1080;
         },
         kNone},
        {"the item box, slot 17 stamped 1081 frames ago",
         [](HelpRig& r) {
             r.in_box(vazera_help_pv::kBoxItem);
             r.slot(17, 1, 2);
             // One frame more, 2281 - 1200 = 1081, and the text is due again.
             r.game().help_state.progress.play_time = 1200 + 1081;
         },
         {2007, 17}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, since the seen flag, the counters and the slot records would
        // carry over.
        HelpRig r;
        c.set(r);
        EXPECT_EQ(r.once(), c.shown) << c.what;
    }
}

TEST(VazeraHelp, SlotsItSwitchesOffAndTheStampItRaises) {
    {
        // Box 24 switches slot 16 off for good.
        HelpRig r;
        // The text result is ignored in most of these blocks; what counts is the state left in the
        // live slot record.
        r.in_box(vazera_help_pv::kBoxSwingOff);
        r.once();
        EXPECT_EQ(r.read(16).shown, -1);
    }
    {
        // Box 28 away from box 20 switches slot 18 off whatever is owned;
        // inside box 20 with item 12 it does not.
        HelpRig r;
        // Boxes 20, 24 and 28 in these comments are kBoxItem, kBoxSwingOff and kBoxSwing. The item
        // box is still -1 here, so owning item 12 does not spare slot 18.
        r.in_box(vazera_help_pv::kBoxSwing);
        r.inventory.bytes[12] = 1;
        r.once();
        EXPECT_EQ(r.read(18).shown, -1);
        HelpRig s;
        s.in_box(vazera_help_pv::kBoxSwing);
        s.word(vazera_help_pv::kBoxItem, test::kUnitCuboidA);
        // Starting at 1 tells a slot left alone from one that is free (0) or switched off (-1).
        s.slot(18, 1);
        s.inventory.bytes[12] = 1;
        s.once();
        EXPECT_EQ(s.read(18).shown, 1);
        // The hero still stands in both boxes, so losing item 12 is the sole change: the exemption
        // needs the box and the item together.
        s.inventory.bytes[12] = 0;
        s.update();
        EXPECT_EQ(s.read(18).shown, -1);
    }
    {
        // The game's switch turns slot 118 off once the seen box was entered.
        HelpRig r;
        // Sets the flag directly instead of walking through the box; the hero is in no box at all,
        // so the switch acts on the flag alone.
        r.word(vazera_help_pv::kSeen, 1);
        r.readings.off = 1;
        r.once();
        EXPECT_EQ(r.read(118).shown, -1);
    }
    {
        // Slot 17 met recently: its stamp rises to the minute, no text.
        HelpRig r;
        r.in_box(vazera_help_pv::kBoxItem);
        r.slot(17, 1, 2);
        // Frame 2200 is 1000 frames after stamp 2, too early for the text. 2200 / 600 gives 3
        // whole units, so the stamp becomes 3 and the wait now runs from frame 1800.
        r.game().help_state.progress.play_time = 1800 + 400;
        EXPECT_EQ(r.once(), kNone);
        EXPECT_EQ(r.read(17).stamp, 3);
    }
}

TEST(VazeraHelp, TheRideCountsOnlyAfterItsFirstText) {
    HelpRig r;
    r.ctx.hero.state = 114;
    // Kind 1 means that the hero stands on a moby; its row is then looked up and its class must be
    // kVazeraHelpRideClass.
    r.ctx.hero.ground_hit_kind = 1;
    r.ctx.hero.ground_hit_moby = kRide;
    EXPECT_EQ(r.once(), (Shown{2011, 70}));
    EXPECT_EQ(r.i32(vazera_help_pv::kRideCounter), 0) << "not counted before slot 70's text";
    r.slot(70, 1);
    // Needed for the new slot word to reach the live record. The ride counter is still 0, so the
    // loop below counts from 1.
    r.install();
    std::vector<uint64_t> shown_at;
    // update() clears the request each time and nothing marks slot 71 as shown, so the text is
    // asked for again on every tick past the limit.
    for (uint64_t k = 1; k <= 610; ++k)
        if (r.update() == Shown{2012, 71}) shown_at.push_back(k);
    // The count must exceed 600: tick 601 is the first with the text, and ticks 601 to 610 make
    // the ten expected.
    EXPECT_EQ(shown_at.front(), 601u);
    EXPECT_EQ(shown_at.size(), 10u);
    EXPECT_EQ(r.i32(vazera_help_pv::kRideCounter), 610);
    struct Case {
        const char* what;
        std::function<void(HelpRig&)> set;
    };
    for (const Case& c : std::vector<Case>{
             {"another state", [](HelpRig& s) { s.ctx.hero.state = 113; }},
             {"not on a moby", [](HelpRig& s) { s.ctx.hero.ground_hit_kind = 2; }},
             {"on a moby of another class", [](HelpRig& s) { s.moby(kRide).class_id = 616; }},
             {"on a row past the table", [](HelpRig& s) { s.ctx.hero.ground_hit_moby = 9999; }},
             {"slot 71 shown", [](HelpRig& s) { s.slot(71, 1); }},
         }) {
        HelpRig s;
        s.ctx.hero.state = 114;
        s.ctx.hero.ground_hit_kind = 1;
        s.ctx.hero.ground_hit_moby = kRide;
        s.slot(70, 1);
        // 700 is past the limit and slot 70 is shown, so text 2012 would come at once; the case's
        // one change is what keeps it away.
        s.word(vazera_help_pv::kRideCounter, 700);
        c.set(s);
        EXPECT_EQ(s.once(), kNone) << c.what;
    }
}

TEST(VazeraHelp, TheStoryStepAndTheReward) {
    HelpRig r;
    // The hero is in cuboid A at (140, 140) and in cuboid B at (90, 90), so moving him is enough
    // to go from the start box to the end box.
    r.word(vazera_help_pv::kBoxStoryStart, test::kUnitCuboidA);
    r.word(vazera_help_pv::kBoxStoryEnd, test::kUnitCuboidB);
    r.hero_at(140, 140);
    r.once();
    EXPECT_EQ(r.i32(vazera_help_pv::kStoryStep), 0) << "not swinging";
    r.ctx.hero.state = 44;
    // The hero is on the ground as well, yet the step reads 1 afterwards: the ground check comes
    // before the swing check. The other way round, a swing begun on the ground would be lost in
    // the same tick.
    r.update();
    EXPECT_EQ(r.i32(vazera_help_pv::kStoryStep), 1);
    // Touching the ground ends the step; swinging in the start box begins it again.
    r.update();
    EXPECT_EQ(r.i32(vazera_help_pv::kStoryStep), 1) << "the ground ended it, the swing began it again";
    r.hero_at(90, 90);
    // Off the ground the step survives leaving the start box. With a grounded frame it would end
    // here, as nothing outside that box begins it again, and the story flag would not be set.
    r.ctx.hero.grounded_frames = 0;
    r.update();
    EXPECT_EQ(r.i32(vazera_help_pv::kStoryStep), 1);
    // Stops the test before the next check could index past the end of the list.
    ASSERT_GT(r.game().story_flags.size(), 1u);
    EXPECT_EQ(r.game().story_flags[1], 1);
    // He still swings but is outside the start box, so the ground ends the step for good.
    r.ctx.hero.grounded_frames = 3;
    r.update();
    EXPECT_EQ(r.i32(vazera_help_pv::kStoryStep), 0);
    // The reward: once while the second flag list records it.
    HelpRig w;
    w.in_box(vazera_help_pv::kBoxReward);
    // Long enough to hold byte 20, which records the reward and keeps the second tick from sending
    // it again.
    w.game().level_bytes.assign(128, 0);
    w.once();
    w.update();
    EXPECT_EQ(w.game().item_events, (std::vector<ItemEvent>{{257, 20}}));
    EXPECT_EQ(w.game().level_bytes[20], 1);
    // A short list records nothing: the reward comes every tick in the box.
    HelpRig s;
    s.in_box(vazera_help_pv::kBoxReward);
    // Twenty bytes end at index 19, one short of the byte needed. The list must neither grow nor
    // be written past its end.
    s.game().level_bytes.assign(20, 0);
    s.once();
    s.update();
    EXPECT_EQ(s.game().item_events, (std::vector<ItemEvent>{{257, 20}, {257, 20}}));
    EXPECT_EQ(s.game().level_bytes, std::vector<uint8_t>(20, 0));
}

TEST(VazeraHelp, TheHerosPositionIsCopiedEveryTick) {
    HelpRig r;
    r.moby(kHelp).pvars.assign(4, 0);
    // The assign above wiped the rig's 300, and the 0 left in its place is not above 255, so the
    // group rules would be on.
    r.word(vazera_help_pv::kGroup, 300);
    // Patterns that a detour through host arithmetic could change: the third is a NaN in IEEE
    // terms, which would not even compare equal to itself. The checks below therefore compare raw
    // words.
    r.ctx.hero.position = {Ps2Float::from_bits(0x42C80001u), Ps2Float::from_bits(0xC1200000u),
                           Ps2Float::from_bits(0x7FC00000u), Ps2Float::from_bits(0x12345678u)};
    r.once();
    // The copy is four words from offset 32, so it ends at 32 + 16 = 48. A larger size would mean
    // that something else had grown the block too.
    EXPECT_EQ(r.moby(kHelp).pvars.size(), 48u) << "grown for the copy alone";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHelp, 32), 0x42C80001u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHelp, 36), 0xC1200000u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHelp, 40), 0x7FC00000u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHelp, 44), 0x12345678u);
    EXPECT_EQ(r.moby(kHelp).activation_distance, 255);
}

TEST(VazeraHelp, TheRegistryRowRunsTheManager) {
    // The row's name and its routine sit in two tables under the same index, so the name is
    // checked before routine 52 is called.
    ASSERT_EQ(kUnitRows[52].name, "U119 help");
    HelpRig r;
    // install() without update(), because the manager has to be reached through the routine table
    // here.
    r.install();
    unit_routines()[52](r.ctx, kHelp);
    EXPECT_EQ(r.moby(kHelp).activation_distance, 255);
    // The block was zeroed and the hero's x is not 0, so a routine that did nothing could not
    // pass.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHelp, 32), r.ctx.hero.position.x.bits);
}

// Headless: the hero walks into the seen box at tick 20, rides the class-615
// moby from 100 to 800, swings into the start box at 850, leaves the ground
// at 860 and reaches the end box at 880; the help closes every 40 ticks and
// marks the slot of each text asked for as shown.
struct HelpRun {
    HelpRig r;
    HelpRun() {
        r.word(vazera_help_pv::kBoxSeen, test::kUnitCuboidA);
        r.word(vazera_help_pv::kBoxStoryStart, test::kUnitCuboidB);
        r.word(vazera_help_pv::kBoxStoryEnd, test::kUnitPostCuboid);
        r.game().level_bytes.assign(128, 0);
        // Installed once for the whole run; from here on the slots change through the manager and
        // the marking in tick().
        r.install();
    }
    // Plays one tick of the script and returns the text newly asked for, or -1. The hero is moved
    // before the manager runs, so it sees the new place in the same tick.
    int32_t tick(uint64_t k) {
        r.game().help_state.progress.play_time = static_cast<uint32_t>(k);
        if (k == 20) r.hero_at(140, 140);
        if (k == 100) {
            r.hero_at(150, 150);
            r.ctx.hero.state = 114;
            r.ctx.hero.ground_hit_kind = 1;
            r.ctx.hero.ground_hit_moby = kRide;
        }
        if (k == 800) r.ctx.hero.state = 0;
        if (k == 850) {
            r.hero_at(90, 90);
            r.ctx.hero.state = 44;
        }
        // Until now the ground has ended the step each tick and the swing has begun it again. It
        // has to be off the ground before tick 880, when he leaves the start box, or the end box
        // would find no step.
        if (k == 860) r.ctx.hero.grounded_frames = 0;
        if (k == 880) r.hero_at(100, 146);
        // Closing comes before the request is read below, so a text asked for twice in a row still
        // shows up as a change from -1.
        if (k % 40 == 0) r.game().help_state.reset_word = -1;
        const int32_t before = r.game().help_state.reset_word;
        vazera_help_update(r.ctx, kHelp);
        const int32_t after = r.game().help_state.reset_word;
        if (after == before) return -1;
        // Without this mark the same text would return after each closing, and the ride would not
        // start counting, since that waits for slot 70.
        help_record_mark_shown(r.game(), r.game().help_state.pending_index);
        return after;
    }
};

void help_digest(Digest& d, const std::unique_ptr<HelpRun>& run) {
    const MobyRecord& m = run->r.moby(kHelp);
    const GameState& g = run->r.game();
    const HelpState& h = g.help_state;
    // The help table is added by its contents, as the pointer would differ from run to run. The
    // dereference relies on install() having made the table.
    d.add(m.pvars, m.activation_distance, h.reset_word, h.pending_index, *h.help_table, h.area, g.story_flags,
          g.message_seq);
}

// These values depend on the fields in help_digest and on the script in tick(), so a change to
// either can move them even when the manager behaves the same.
const test::GoldenDigests kHelpGoldens[] = {
    {"VazeraHelp", 900, 0xb638d19e9b8240f0,
     {0x2230904f3c780c14, 0xad9c2c6383bbad69, 0x0e9d0ab04a68907a, 0x7119dc4446ce3af0, 0x1553a55b0a29a5cc,
      0x1e39d594ff5167e0, 0xa55b629baaddcc3c, 0x65514e7ca84aff40, 0x57f2b6528996f22a, 0x1c8b27fea0784cb1,
      0x4db99b25da15bd2d, 0x9943d493e28be10d, 0x99ae7da8aec788fc, 0x99ae7da8aec788fc, 0x99ae7da8aec788fc,
      0x93d8648e2cb452a9}},
};

TEST(VazeraHelpHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HelpRun>(); };
    const auto tick = [](std::unique_ptr<HelpRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, help_digest, 900);
    // A second run from a fresh build must match, which catches state that leaks from one run into
    // the next.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, help_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kHelpGoldens, "VazeraHelp", digests));
    // Guards against a run in which nothing happens, which would repeat just as faithfully.
    EXPECT_GE(test::distinct_digests(digests), 20u);
    HelpRun run;
    std::vector<std::pair<uint64_t, int32_t>> asked;
    for (uint64_t k = 0; k < 900; ++k)
        if (const int32_t m = run.tick(k); m != -1) asked.push_back({k, m});
    // Text 20012 is due after tick 20 but waits for the closing at 40. Text 2011 marks slot 70 at
    // tick 100, so the ride counts from 101 and reaches 601 at tick 701.
    EXPECT_EQ(asked, (std::vector<std::pair<uint64_t, int32_t>>{{20, 20002}, {40, 20012}, {100, 2011}, {701, 2012}}));
    // Flag 1 shows that the swing script got from the start box to the end box, which raises no
    // text of its own.
    EXPECT_EQ(run.r.game().story_flags.at(1), 1);
}

}  // namespace
}  // namespace qz::game
