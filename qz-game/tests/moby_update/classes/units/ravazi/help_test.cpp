// The help units of ravazi and dedaza: which text each trigger asks for and
// when it stays quiet, the events they mark and the flags they raise, the
// restless counters, the nearby counter, the tutorial events and the owned
// item count they read, and a scripted walk through both units in a
// headless run, pinned.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/help.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/help.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/help_unit_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace rh = ravazi_help_pvar;
namespace dh = dedaza_help_pvar;
using formats::test::f;

// Rows of the arena's moby table. The tests also write these numbers as data: a watch word or
// ground_hit_moby set to kWatched points the unit at row 2, so a moby given another row needs both
// uses changed.
constexpr uint64_t kUnit = 1, kWatched = 2, kNear = 3;
using Shown = std::pair<int32_t, uint32_t>;
// Box centres run from x = 20 (box 0) to x = 250 (box 23), so the hero's resting place at x = 500
// lies past the last one. An index given to in_box has to stay below this count.
constexpr size_t kBoxes = 24;

// Box k: a level cuboid round (20 + 10k, 200, 8). The unit in row 1 with
// every cuboid word -1, a class-615 moby in row 2 and a class-280 one in
// row 3 far away; the help table holds every index; nothing owned; the
// hero restless (state kind 2) far from every box; help level 3.
struct HelpRig : test::UnitArena {
    InventoryCopy inventory;
    LevelGroupRecords groups;
    test::ScriptedHelpUnitReadings readings;
    std::vector<Shown> shown;
    uint64_t tick_no = 10;
    explicit HelpRig(bool ravazi) : UnitArena(4) {
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        for (size_t k = 0; k < kBoxes; ++k) shapes->cuboids.push_back(test::cuboid_at(20.0f + 10.0f * float(k), 200, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        MobyRecord& m = moby(kUnit);
        m.class_id = ravazi ? kRavaziHelpClass : kDedazaHelpClass;
        m.state = 0;
        m.respawn_group = 3;
        // The block ends right behind its highest cuboid word: offset 124 plus 4 bytes gives 128
        // for ravazi, offset 80 plus 4 gives 84 for dedaza.
        m.pvars.assign(ravazi ? 128 : 84, 0);
        const std::vector<uint64_t> boxes =
            ravazi ? std::vector<uint64_t>{0, 12, 24, 36, 40, 44, 48, 52, 56, 60, 64, 68, 112, 116, 120, 124}
                   : std::vector<uint64_t>{0, 4, 44, 48, 52, 56, 60, 80};
        // -1 names no cuboid. Left at the zero fill, these words would all name cuboid 0, and a
        // hero standing in that box would be inside the boxes of unrelated triggers at once.
        for (uint64_t o : boxes) word(o, -1);
        if (!ravazi)
            for (uint64_t o : {dh::kWatchNearA, dh::kWatchNearB, dh::kWatchRideA, dh::kWatchRideB}) word(o, -1);
        moby(kWatched).class_id = kDedazaHelpRideClass;
        moby(kWatched).state = 1;
        moby(kNear).class_id = kDedazaHelpNearClass;
        moby(kNear).state = 1;
        place(kNear, 500, 500, 8);
        groups.level = game().current_level;
        ctx.level_groups = &groups;
        ctx.inventory = &inventory;
        HelpState& h = game().help_state;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(442, 0);
        // Level 3 is bit 3 in a slot's level mask. The tests lean on that: 1u << 3 means met on
        // this level, while 0x80000001 carries bit 0, another level.
        h.progress.level = 3;
        game().level_bytes.assign(128, 0);
        game().owned_items.assign(37, 0);
        ctx.hero.state_kind = 2;
        hero_at(500, 200);
        set_help_unit_readings(&readings);
        // The row's state is still 0 here, so this update does the unit's set-up, and a test's own
        // first tick is the second update. It comes last because it runs on the world built above;
        // words a test changes afterwards, such as kFirstVisit, override what set-up wrote.
        tick();  // the set-up tick
    }
    // The readings pointer is global and points into this rig, so it is cleared before the member
    // dies. Another rig still alive puts its own back on its next tick().
    ~HelpRig() { set_help_unit_readings(nullptr); }
    // ctx points at this object's groups and inventory, and the global readings pointer at its
    // readings. A copy would carry pointers into the original, so copying is ruled out and
    // HelpWalk holds its rigs by unique_ptr.
    HelpRig(const HelpRig&) = delete;
    HelpRig& operator=(const HelpRig&) = delete;
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kUnit, offset, uint32_t(v)); }
    int32_t i32(uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, kUnit, offset)); }
    // The hero in box k, named by the word at `offset`.
    void in_box(uint64_t offset, int32_t k = 5) {
        // Both halves are needed: the word names the cuboid, and the hero stands at its centre, x
        // = 20 + 10 * 5 = 70 for the default k. Words set by earlier calls keep their boxes, so a
        // walk has to use a new k at each stop to leave the old trigger behind.
        word(offset, k);
        hero_at(20.0f + 10.0f * float(k), 200);
    }
    void calm() { ctx.hero.state_kind = 1; }
    // Replaces the whole record, so a call with just a count also clears the level mask and the
    // stamp. A count of -1 switches the slot off.
    void slot(uint64_t s, int16_t count, uint32_t mask = 0, uint16_t stamp = 0) {
        help_record_store(game(), s, {mask, count, stamp});
    }
    void event(uint32_t e, int16_t count, uint16_t stamp = 0) {
        help_record_store(game(), kTutorialEventBase + e, {0x80000000u, count, stamp});
    }
    // One tick; a text asked for is shown at once (its slot counted) and
    // the help state freed again.
    std::optional<Shown> tick() {
        ctx.frame = tick_no++;
        // Several rigs can be alive at once while the pointer is global. Without setting it here,
        // a unit would read the gates and held words of whichever rig was built or ticked last.
        set_help_unit_readings(&readings);
        if (moby(kUnit).class_id == kRavaziHelpClass) ravazi_help_update(ctx, kUnit);
        else dedaza_help_update(ctx, kUnit);
        HelpState& h = game().help_state;
        if (h.reset_word == -1) return std::nullopt;
        const Shown s{h.reset_word, h.pending_index};
        // Counting the slot and freeing the word stand in for the help display. An uncounted slot
        // would look as if the text had not been shown, and a word left in place would keep later
        // triggers from asking and be reported again on the next tick.
        help_record_mark_shown(game(), s.second);
        h.reset_word = -1;
        shown.push_back(s);
        return s;
    }
};

std::optional<Shown> one(HelpRig& r) { return r.tick(); }

// A fresh rig for each case keeps counted slots, raised flags and countdowns from carrying over.
// The set function runs after the rig's set-up tick, and the one tick that follows must give
// exactly the wanted pair of text id and slot, or nothing.
TEST(RavaziHelp, EachTriggerAsksForItsTextOnlyWhenItHolds) {
    struct Case {
        const char* what;
        std::function<void(HelpRig&)> set;
        std::optional<Shown> want;
    };
    const Case cases[] = {
        {"nothing", [](HelpRig&) {}, std::nullopt},
        {"box 0, calm", [](HelpRig& r) { r.in_box(rh::kBoxFirst), r.calm(); }, Shown{3000, 20}},
        {"box 0, restless", [](HelpRig& r) { r.in_box(rh::kBoxFirst); }, std::nullopt},
        {"box 0, flag 26 up",
         [](HelpRig& r) {
             r.in_box(rh::kBoxFirst), r.calm();
             r.game().level_bytes[26] = 1;
         },
         std::nullopt},
        {"box 0, slot 20 shown on another level",
         [](HelpRig& r) {
             r.in_box(rh::kBoxFirst), r.calm();
             r.slot(20, 0, 0x80000001u);
         },
         std::nullopt},
        {"box 12", [](HelpRig& r) { r.in_box(rh::kBoxSecond), r.calm(); }, Shown{3001, 21}},
        {"box 24", [](HelpRig& r) { r.in_box(rh::kBoxThird), r.calm(); }, Shown{3003, 23}},
        {"box 40 after a long time",
         [](HelpRig& r) {
             r.in_box(rh::kBoxLongRun), r.calm();
             r.game().help_state.progress.play_time = 216601;
         },
         Shown{3004, 24}},
        {"box 40 at exactly 216000: not yet",
         [](HelpRig& r) {
             r.in_box(rh::kBoxLongRun), r.calm();
             r.game().help_state.progress.play_time = 216000;
         },
         std::nullopt},
        {"box 40, not long enough",
         [](HelpRig& r) {
             r.in_box(rh::kBoxLongRun), r.calm();
             r.game().help_state.progress.play_time = 216601;
             // Event 9 with stamp 2 moves the start of the wait. At 600 ticks to a stamp unit
             // (6000 gives 10 in the shared test) that is tick 1200, and 216601 - 1200 = 215401
             // falls short of 216000.
             r.event(9, 1, 2);
         },
         std::nullopt},
        {"box 60 with 21 of item 15",
         [](HelpRig& r) {
             r.in_box(rh::kBoxAmmo), r.calm();
             r.inventory.bytes[15] = 1;
             r.inventory.amounts[15] = 21;
         },
         Shown{20000, 74}},
        {"box 60 with 20",
         [](HelpRig& r) {
             r.in_box(rh::kBoxAmmo), r.calm();
             r.inventory.bytes[15] = 1;
             r.inventory.amounts[15] = 20;
         },
         std::nullopt},
        {"box 56, held word 1 below 3", [](HelpRig& r) { r.in_box(rh::kBoxHeld), r.calm(); }, Shown{1004, 64}},
        {"box 56, nothing held after 1004",
         [](HelpRig& r) {
             r.in_box(rh::kBoxHeld), r.calm();
             r.readings.held = {-1, 3};
             r.ctx.hero.state = 1;
             r.slot(64, 1);
         },
         Shown{1005, 65}},
        {"box 64", [](HelpRig& r) { r.in_box(rh::kBoxTwelve), r.calm(); }, Shown{3008, 84}},
        {"item 12 got",
         [](HelpRig& r) { r.game().owned_items[12] = 1; }, Shown{3005, 25}},
        {"item 12 got, a level change pending",
         [](HelpRig& r) {
             r.game().owned_items[12] = 1;
             r.game().flow_mode = 2;
         },
         std::nullopt},
        {"box 44 aiming item 8",
         [](HelpRig& r) {
             r.in_box(rh::kBoxItem);
             r.ctx.hero.state_kind = 6;
             r.ctx.hero.current_item_id = 8;
         },
         Shown{3007, 27}},
        {"box 68", [](HelpRig& r) { r.in_box(rh::kBoxFifteen), r.calm(); }, Shown{20015, 121}},
        {"box 124 owning two items",
         [](HelpRig& r) {
             r.in_box(rh::kBoxOwned);
             r.ctx.hero.state_kind = 0;
             r.inventory.bytes[3] = r.inventory.bytes[4] = 1;
         },
         Shown{20005, 79}},
        {"box 124 owning item 8 and one other",
         [](HelpRig& r) {
             r.in_box(rh::kBoxOwned);
             r.ctx.hero.state_kind = 0;
             // Two items are owned, but item 8 is not counted (see count_owned_items in the shared
             // test). That leaves one, where the case before had two.
             r.inventory.bytes[8] = r.inventory.bytes[4] = 1;
         },
         std::nullopt},
        {"box 0 at -1 never holds the hero",
         [](HelpRig& r) {
             r.calm();
             // This is the centre of box 5, where in_box would put the hero, but the words still
             // hold -1. Standing in a cuboid that no word names must ask for nothing.
             r.hero_at(20.0f + 10.0f * 5, 200);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        HelpRig r(true);
        c.set(r);
        EXPECT_EQ(one(r), c.want) << c.what;
    }
}

TEST(RavaziHelp, EventsFlagsAndTheStoryFlag) {
    struct Case {
        const char* what;
        std::function<void(HelpRig&)> set;
        std::function<bool(HelpRig&)> done;
    };
    const Case cases[] = {
        {"box 120, calm: flag 26", [](HelpRig& r) { r.in_box(rh::kBoxFlag26), r.calm(); },
         [](HelpRig& r) { return r.game().level_bytes[26] == 1; }},
        {"box 112: flag 24", [](HelpRig& r) { r.in_box(rh::kBoxFlag24); },
         [](HelpRig& r) { return r.game().level_bytes[24] == 1; }},
        {"box 116: story flag 3", [](HelpRig& r) { r.in_box(rh::kBoxStory); },
         [](HelpRig& r) { return r.game().story_flags.size() > 3 && r.game().story_flags[3] != 0; }},
        {"box 48, calm: event 3", [](HelpRig& r) { r.in_box(rh::kBoxEventThree), r.calm(); },
         [](HelpRig& r) { return tutorial_event(r.game(), 3).shown == 1; }},
        {"box 52, calm: event 15", [](HelpRig& r) { r.in_box(rh::kBoxEventFifteen), r.calm(); },
         [](HelpRig& r) { return tutorial_event(r.game(), 15).shown == 1; }},
        {"state 116: event 16", [](HelpRig& r) { r.ctx.hero.state = 116; },
         [](HelpRig& r) { return tutorial_event(r.game(), 16).shown == 1; }},
        {"state 30: event 19 marked", [](HelpRig& r) { r.ctx.hero.state = 30; },
         [](HelpRig& r) { return tutorial_event(r.game(), 19).shown == 1; }},
    };
    for (const Case& c : cases) {
        HelpRig r(true);
        // A text pending: no trigger asks, but the marks and flags still run.
        r.game().help_state.reset_word = 77;
        c.set(r);
        r.tick();
        EXPECT_TRUE(c.done(r)) << c.what;
        EXPECT_EQ(r.game().help_state.reset_word, -1) << c.what << ": shown by the rig";
    }
    HelpRig twice(true);
    twice.in_box(rh::kBoxFlag24);
    twice.tick();
    twice.tick();
    EXPECT_EQ(twice.game().change_log.size(), 1u) << "a raised flag is not raised again";
}

// Restless in box 36 the counter rises once per 60 ticks; standing still
// there at 6 the hint comes.
TEST(RavaziHelp, TheRestlessCounterOfBox36) {
    HelpRig r(true);
    r.in_box(rh::kBoxRestless);
    // The wait starts at 0, so the first tick counts at once and the next counts fall 60 ticks
    // apart: i = 0, 60, 120, 180 and 240 give 5. No text may come here, as the hero is restless.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(r.tick(), std::nullopt) << i;
    EXPECT_EQ(r.i32(rh::kRestlessCount), 5);
    r.calm();
    EXPECT_EQ(r.tick(), std::nullopt) << "5 is no multiple of 6";
    EXPECT_EQ(r.i32(rh::kRestlessWait), 0) << "calm: the countdown is cut";
    r.ctx.hero.state_kind = 2;
    // This tick takes the counter to 6, but the hero is restless, so the text has to wait for the
    // calm tick after it.
    r.tick();
    EXPECT_EQ(r.i32(rh::kRestlessCount), 6) << "the cut countdown lets it count at once";
    r.calm();
    EXPECT_EQ(r.tick(), (Shown{3002, 22}));
}

TEST(RavaziHelp, TheGateCounterAsksOnItsThirdTick) {
    HelpRig r(true);
    r.calm();
    // Unlike the box triggers, this one depends on a reading and not on the hero's place. The
    // snapshot is already there after the second quiet tick, before the text comes on the third.
    r.readings.gate_a = 1;
    EXPECT_EQ(r.tick(), std::nullopt);
    EXPECT_EQ(r.tick(), std::nullopt);
    EXPECT_TRUE(r.game().hero_snapshot_cache.has_value()) << "the snapshot is taken";
    EXPECT_EQ(r.tick(), (Shown{3006, 26}));
}

TEST(DedazaHelp, EachTriggerAsksForItsTextOnlyWhenItHolds) {
    struct Case {
        const char* what;
        std::function<void(HelpRig&)> set;
        std::optional<Shown> want;
        int ticks = 1;
    };
    const Case cases[] = {
        {"nothing", [](HelpRig&) {}, std::nullopt},
        {"box 0 owning item 20, after 24 three times",
         [](HelpRig& r) {
             r.in_box(dh::kBoxVisit);
             // Set-up leaves this word nonzero, which marks a first visit still to come; 0 makes
             // this a later visit. The case "the first visit only marks" leaves the word alone and
             // gets no text, although event 24 stands at 3 there too.
             r.word(dh::kFirstVisit, 0);
             r.event(24, 3);
             r.inventory.bytes[20] = 1;
             r.game().help_state.progress.play_time = 18001;
         },
         Shown{4000, 28}},
        {"box 0 without item 20",
         [](HelpRig& r) {
             r.in_box(dh::kBoxVisit);
             r.word(dh::kFirstVisit, 0);
             r.event(24, 3);
         },
         Shown{4001, 29}},
        {"box 0, the first visit only marks",
         [](HelpRig& r) {
             r.in_box(dh::kBoxVisit);
             r.event(24, 3);
         },
         std::nullopt},
        {"box 0, its mission group done",
         [](HelpRig& r) {
             r.in_box(dh::kBoxVisit);
             r.word(dh::kFirstVisit, 0);
             r.event(24, 3);
             // Entry 3 is the unit's own respawn_group, set by the rig; 255 there is the done mark
             // that silences the box.
             r.groups.states[3] = 255;
         },
         std::nullopt},
        {"item 9 got", [](HelpRig& r) { r.game().owned_items[9] = 1; }, Shown{4002, 30}},
        {"box 60", [](HelpRig& r) { r.in_box(dh::kBoxLate); }, Shown{20013, 119}},
        {"box 4 without item 26", [](HelpRig& r) { r.in_box(dh::kBoxRide), r.calm(); }, Shown{4003, 31}},
        {"box 4 with item 26, asked twice",
         [](HelpRig& r) {
             r.in_box(dh::kBoxRide), r.calm();
             r.inventory.bytes[26] = 1;
         },
         Shown{4004, 32}, 2},
        {"box 80 after a long time",
         [](HelpRig& r) {
             r.in_box(dh::kBoxLongRun), r.calm();
             r.game().help_state.progress.play_time = 216601;
         },
         Shown{1007, 67}},
        {"box 80 at exactly 216000: not yet",
         [](HelpRig& r) {
             r.in_box(dh::kBoxLongRun), r.calm();
             r.game().help_state.progress.play_time = 216000;
         },
         std::nullopt},
        {"box 80, slot 67 met on this level",
         [](HelpRig& r) {
             r.in_box(dh::kBoxLongRun), r.calm();
             r.game().help_state.progress.play_time = 216601;
             r.slot(67, 1, 1u << 3);
         },
         std::nullopt},
        {"riding the class-615 moby in box 4",
         [](HelpRig& r) {
             r.in_box(dh::kBoxRide);
             r.inventory.bytes[26] = 1;
             r.ctx.hero.state = 114;
             r.ctx.hero.ground_hit_kind = 1;
             r.ctx.hero.ground_hit_moby = kWatched;
         },
         Shown{2011, 70}},
    };
    for (const Case& c : cases) {
        HelpRig r(false);
        c.set(r);
        std::optional<Shown> got;
        for (int i = 0; i < c.ticks; ++i) got = r.tick();
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(DedazaHelp, WatchedMobysRaiseTheirFlagsAndTheNearbyCounterCounts) {
    HelpRig r(false);
    r.word(dh::kWatchRideA, int32_t(kWatched));
    r.word(dh::kWatchNearB, int32_t(kNear));
    r.word(dh::kWatchNearA, int32_t(r.ctx.table.size()));  // past the table: skipped
    r.moby(kWatched).state = 4;
    r.moby(kNear).state = 5;
    r.tick();
    EXPECT_EQ(r.game().level_bytes[28], 1);
    EXPECT_EQ(r.game().level_bytes[29], 0);
    EXPECT_EQ(r.game().level_bytes[30], 0);
    EXPECT_EQ(r.game().level_bytes[31], 1);
    // The second rig swaps the watch words, so between them the four flags are told apart: ride A
    // gives 28, ride B 29, near A 30 and near B 31. A ride moby is given state 4 for this, a near
    // one state 5.
    HelpRig other(false);
    other.word(dh::kWatchRideB, int32_t(kWatched));
    other.word(dh::kWatchNearA, int32_t(kNear));
    other.moby(kWatched).state = 4;
    other.moby(kNear).state = 5;
    other.tick();
    EXPECT_EQ(other.game().level_bytes[28], 0);
    EXPECT_EQ(other.game().level_bytes[29], 1);
    EXPECT_EQ(other.game().level_bytes[30], 1);
    EXPECT_EQ(other.game().level_bytes[31], 0);

    HelpRig n(false);
    n.in_box(dh::kBoxNearA);
    // One unit beside the hero, who stands at x = 70. With the box, the near moby and prev_state
    // 59 in place the counter goes up by one a tick, and the text comes at 3 and again at 6.
    n.place(kNear, 20.0f + 10.0f * 5 + 1.0f, 200, 8);
    n.moby(kNear).pvars.assign(8, 0);
    n.moby(kNear).activation_distance = 255;  // on the frame's active list
    n.ctx.hero.prev_state = 59;
    EXPECT_EQ(n.tick(), std::nullopt);
    EXPECT_EQ(n.tick(), std::nullopt);
    EXPECT_EQ(n.tick(), (Shown{1006, 66})) << "at 3";
    EXPECT_EQ(n.i32(dh::kNearCount), 3);
    n.readings.gate_b = 1;
    n.tick();
    EXPECT_EQ(n.i32(dh::kNearCount), 3) << "the second gate word stops it";
    n.readings.gate_b = 0;
    n.slot(66, 4);
    n.tick();
    EXPECT_EQ(n.i32(dh::kNearCount), 3) << "slot 66 shown four times: no more counting";
    n.slot(66, 3);
    n.tick();
    EXPECT_EQ(n.i32(dh::kNearCount), 4);
    EXPECT_EQ(n.tick(), std::nullopt);
    EXPECT_EQ(n.tick(), (Shown{1006, 66})) << "at 6";
    // Asked for directly with slot 66 switched off: it counts but asks nothing.
    n.slot(66, -1);
    n.word(dh::kNearCount, 2);
    // Called past the rig's tick(), which would itself put reset_word back to -1 and so hide a
    // request from the last check. The count goes from 2 to 3, where the text came before, so the
    // switched-off slot is what holds it back.
    help_nearby_counter(n.ctx, kUnit, dh::kNearCount);
    EXPECT_EQ(n.i32(dh::kNearCount), 3);
    EXPECT_EQ(n.game().help_state.reset_word, -1);
}

TEST(DedazaHelp, TheRestlessCounterOfBox44AndTheLongRide) {
    HelpRig r(false);
    r.in_box(dh::kBoxRestless);
    r.tick();
    EXPECT_EQ(r.i32(dh::kRestlessCount), 1);
    // Each pass adds one count without waiting out the countdown: the calm tick cuts it and the
    // restless one counts at once, 1 to 2 and then to 3. This unit asks at 3, the ravazi one at 6.
    for (int k = 0; k < 2; ++k) {
        r.calm();
        r.tick();  // the countdown is cut
        r.ctx.hero.state_kind = 2;
        r.tick();
    }
    EXPECT_EQ(r.i32(dh::kRestlessCount), 3);
    r.calm();
    EXPECT_EQ(r.tick(), (Shown{4005, 73}));

    HelpRig ride(false);
    ride.in_box(dh::kBoxRide);
    ride.inventory.bytes[26] = 1;
    // Text 2011 of slot 70 comes first on a ride. Counting it as shown leaves the long-ride text
    // 2012 of slot 71 as the next one.
    ride.slot(70, 1);
    ride.ctx.hero.state = 114;
    ride.ctx.hero.ground_hit_kind = 1;
    ride.ctx.hero.ground_hit_moby = kWatched;
    std::optional<Shown> got;
    int ticks = 0;
    // The bound ends the loop if the text does not come. It is due on tick 1801, once the ride
    // count has passed 1800, and the tick after that must leave the count at 1801.
    while (!got && ticks < 2000) {
        got = ride.tick();
        ++ticks;
    }
    EXPECT_EQ(got, (Shown{2012, 71}));
    EXPECT_EQ(ticks, 1801);
    EXPECT_EQ(ride.tick(), std::nullopt) << "both slots shown: the ride is left alone";
    EXPECT_EQ(ride.i32(dh::kRideCount), 1801);
}

TEST(HelpUnitsShared, TutorialEventsAndOwnedItems) {
    HelpRig r(false);
    GameState& g = r.game();
    g.help_state.progress.play_time = 6000;
    mark_tutorial_event(g, 20);
    mark_tutorial_event(g, 20);
    EXPECT_EQ(tutorial_event(g, 20).shown, 2);
    EXPECT_EQ(tutorial_event(g, 20).stamp, 10);
    EXPECT_EQ(tutorial_event(g, 20).level_mask, 0x80000000u | (1u << 3));
    EXPECT_EQ(second_log_entry(g.help_state, 20).first, 2) << "the help block's second log";
    set_tutorial_event(g, 21);
    set_tutorial_event(g, 21);
    EXPECT_EQ(tutorial_event(g, 21).shown, 1) << "set: 0 to 1 only";
    r.event(22, -1);
    mark_tutorial_event(g, 22);
    EXPECT_EQ(tutorial_event(g, 22).shown, -1) << "switched off stays off";
    mark_tutorial_event(g, 56);
    EXPECT_EQ(tutorial_event(g, 56).shown, 1) << "past the second log, in the records after it";

    r.inventory.bytes[8] = r.inventory.bytes[24] = r.inventory.bytes[2] = r.inventory.bytes[5] = 1;
    r.inventory.bytes[36] = 1;
    r.inventory.values[5] = 3;
    EXPECT_EQ(count_owned_items(r.ctx, 0, 37), 2u) << "2 and 36; 8 and 24 aside, 5 has a value";
    // The end of the range is exclusive: 3 to 36 leaves out item 36 and starts past 2, and 5, 8
    // and 24 do not count, so nothing is left. With 37 as the end above, item 36 is in.
    EXPECT_EQ(count_owned_items(r.ctx, 3, 36), 0u);
}

TEST(HelpUnits, TheRegistryRowsRunThem) {
    // Counts the matched names, because a row that was renamed or dropped would otherwise let the
    // loop pass with no check run.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U145 help") {
            EXPECT_EQ(unit_routines()[k], &ravazi_help_update);
            ++found;
        }
        if (kUnitRows[k].name == "U165 help") {
            EXPECT_EQ(unit_routines()[k], &dedaza_help_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless ----------------------------------------------------------------------

// A walk through the ravazi unit's boxes and then the dedaza unit's, one
// stop of 25 ticks each, the hero calm but where a stop says otherwise, the
// help clock running from 700000 ticks; each text asked for is shown at
// once.
struct Stop {
    bool ravazi;
    uint64_t offset;  // the box word, or ~0 for none
    std::function<void(HelpRig&)> set;
};

struct HelpWalk {
    std::unique_ptr<HelpRig> rav = std::make_unique<HelpRig>(true);
    std::unique_ptr<HelpRig> ded = std::make_unique<HelpRig>(false);
    std::vector<Stop> stops;
    HelpWalk() {
        const auto none = [](HelpRig&) {};
        // 23 stops of 25 ticks fill 575 of the 600 ticks. What a stop sets stays for the later
        // ones, so the order counts: flag 26 would silence box 0 of ravazi and is raised long
        // after that stop, and dedaza's visit box comes first without item 20, then with it.
        stops = {
            {true, rh::kBoxFirst, none},
            {true, rh::kBoxSecond, none},
            {true, rh::kBoxRestless, none},
            {true, rh::kBoxThird, none},
            {true, rh::kBoxLongRun, none},
            {true, ~0ull, [](HelpRig& r) { r.game().owned_items[12] = 1; }},
            {true, ~0ull, [](HelpRig& r) { r.readings.gate_a = 1; }},
            {true, rh::kBoxItem,
             [](HelpRig& r) {
                 // Calming and placing the hero does not touch the readings, so the gate reading
                 // set by the stop before has to be taken back here.
                 r.readings.gate_a = 0;
                 r.ctx.hero.state_kind = 6;
                 r.ctx.hero.current_item_id = 8;
             }},
            {true, rh::kBoxTwelve, none},
            {true, rh::kBoxAmmo,
             [](HelpRig& r) {
                 r.inventory.bytes[15] = 1;
                 r.inventory.amounts[15] = 40;
             }},
            {true, rh::kBoxOwned, [](HelpRig& r) { r.inventory.bytes[3] = r.inventory.bytes[4] = 1; }},
            {true, rh::kBoxFifteen, none},
            {true, rh::kBoxEventThree, none},
            {true, rh::kBoxFlag24, none},
            {true, rh::kBoxFlag26, none},
            {true, rh::kBoxStory, none},
            {false, dh::kBoxVisit, [](HelpRig& r) { r.event(24, 3); }},
            {false, dh::kBoxVisit, [](HelpRig& r) { r.inventory.bytes[20] = 1; }},
            {false, ~0ull, [](HelpRig& r) { r.game().owned_items[9] = 1; }},
            {false, dh::kBoxRide, none},
            // Hint 32 met here long ago: asked for again, it is shown.
            {false, dh::kBoxRide,
             [](HelpRig& r) {
                 r.inventory.bytes[26] = 1;
                 r.slot(32, 1, 0x80000000u | (1u << 3), 1);
             }},
            {false, dh::kBoxRestless, none},
            {false, dh::kBoxEvent, none},
        };
        for (HelpRig* r : {rav.get(), ded.get()}) {
            r->calm();
            r->game().help_state.progress.play_time = 700000;
        }
    }
    void tick(uint64_t t) {
        const size_t k = t / 25;
        // Ticks 575 to 599: the stops are used up, and both units run on with the hero, the
        // readings and the help clock as they were left.
        if (k >= stops.size()) {
            rav->tick();
            ded->tick();
            return;
        }
        const Stop& s = stops[k];
        HelpRig& r = s.ravazi ? *rav : *ded;
        if (t % 25 == 0) {
            r.calm();
            // A stop's number is also its box number, and 23 stops fit in 24 boxes, so no two
            // share one. The words of earlier stops go on naming boxes the hero has left.
            if (s.offset != ~0ull) r.in_box(s.offset, int32_t(k % kBoxes));
            else r.hero_at(500, 200);
            s.set(r);
        }
        // The restless stops: restless on every other tick of the first
        // twelve, then still.
        if (s.offset == (s.ravazi ? rh::kBoxRestless : dh::kBoxRestless)) {
            // On the ravazi stop (t = 50 to 74) the hero is restless at t = 50, 52, 54, 56, 58 and
            // 60. The calm ticks between cut the countdown, so these six ticks count to 6 and the
            // next calm one asks for 3002. The dedaza stop already asks at 3.
            if (t % 25 < 12 && t % 2 == 0) r.ctx.hero.state_kind = 2;
            else r.calm();
        }
        for (HelpRig* h : {rav.get(), ded.get()}) h->game().help_state.progress.play_time += 1;
        rav->tick();
        ded->tick();
    }
};

void walk_digest(Digest& d, const std::unique_ptr<HelpWalk>& w) {
    for (HelpRig* r : {w->rav.get(), w->ded.get()}) {
        d.add(r->moby(kUnit).pvars, r->game().help_state.area, r->game().level_bytes, r->game().story_flags);
        for (const Shown& s : r->shown) d.add(s.first, s.second);
    }
}

const test::GoldenDigests kWalkGoldens[] = {
    {"HelpWalk", 600, 0x3ec292e273f03c8b,
     {0xfab6577c3e7e637a, 0xd4a0dca9b72ffb1b, 0x018a719ad78605de, 0x60dfd44caaba0465, 0x66ea2a4aae76f3b7,
      0xdc461879a07ea2a0, 0x65c15c903174e9cb, 0x50328be0fc933483, 0x3123aa99631c8508, 0xc33fa020045d899f,
      0x20327c0a2a05dd62}},
};

TEST(HelpUnitsHeadless, AScriptedWalkThroughBothUnits) {
    const auto build = [] { return std::make_unique<HelpWalk>(); };
    const auto tick = [](std::unique_ptr<HelpWalk>& w, uint64_t t) { w->tick(t); };
    const auto digests = test::run_headless(build, tick, walk_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, walk_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kWalkGoldens, "HelpWalk", digests));
    // run_headless hands back digests, so a further walk is run here to read the texts and flags
    // in plain form. The texts come in the order of the stops; 4001 precedes 4000 because item 20
    // arrives with the second visit stop.
    auto w = build();
    for (uint64_t t = 0; t < 600; ++t) w->tick(t);
    std::vector<int32_t> ravazi, dedaza;
    for (const Shown& s : w->rav->shown) ravazi.push_back(s.first);
    for (const Shown& s : w->ded->shown) dedaza.push_back(s.first);
    EXPECT_EQ(ravazi,
              (std::vector<int32_t>{3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 20000, 20005, 20015}));
    EXPECT_EQ(dedaza, (std::vector<int32_t>{4001, 4000, 4002, 4003, 4004, 4005}));
    EXPECT_EQ(tutorial_event(w->rav->game(), 3).shown, 1);
    EXPECT_EQ(w->rav->game().level_bytes[24], 1);
    EXPECT_EQ(w->rav->game().level_bytes[26], 1);
    EXPECT_NE(w->rav->game().story_flags.at(3), 0);
    EXPECT_EQ(tutorial_event(w->ded->game(), 25).shown, 1);
}

}  // namespace
}  // namespace qz::game
