// The two level-11 characters. The item giver: its start (done at once with
// item 3 owned), the talk only from inside its cuboid, the ending with answer
// 2 (item 3, the restart point at the hero with non-finite values held at
// the float limit, the kind-5 step, the open help closed and help 11003
// offered) and with another answer, the hold while a kind-0 request is
// pending. The guide: its start (gone with item 35 owned), its ending with
// answer 2 (items logged, level byte 1 cleared, message 11014, help 11001),
// its hint near the hero, its group request while the hero is close and its
// ground shadow. Headless runs of both with conversations ending with the
// answers 2 and 1, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/item_giver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace dgt = dadurude_item_giver_pvar;
namespace dgg = dadurude_guide_pvar;

// Table row of the character under test. It is also the key of its talk slot and the value the
// dialog and scene tests compare with interaction_moby and the big-head actor.
constexpr uint64_t kDgtRow = 1;
constexpr float kDgtBig = std::numeric_limits<float>::max();

// A character of level 11 at (20, 20, 3) facing +x with an automatic script
// in talk slot 0, the hero far away; help ids 11000..11014 in the level's
// help table; cuboid 0 a box of half-size 3 round the character, cuboid 1
// a station at (30, 40, 5).
struct DgtRig {
    test::VoruzizLevel v;
    InventoryCopy inventory;
    int32_t box = 0, station = 0;
    explicit DgtRig(uint16_t class_id) {
        // Level 11 is where level_ranges holds 0 and so points at the one node list. The other
        // nineteen entries hold 4, past the end of that list.
        v.level.game.current_level = 11;
        v.groups.level = 11;
        v.groups.states.fill(1);
        box = v.add_cuboid(20, 20, 3, 3.0f);
        station = v.add_station({30, 40, 5}, {0, 0, 1.25f});
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges.assign(20, 4);
        tables->level_ranges[11] = 0;
        tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}}};
        v.level.game.level_tables = tables;
        v.level.game.interaction_slots[kDgtRow] = 0;
        v.level.hero.health = 8;
        // 37 entries give indexes 0 to 36, so both item 3 and item 35 have a place. Tests about a
        // missing entry shrink this table themselves.
        v.level.game.owned_items.assign(37, 0);
        v.level.game.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(
            std::vector<uint16_t>{11000, 1, 11001, 2, 11003, 3, 11011, 4, 11014, 5});
        MobyRecord& m = moby();
        m.class_id = class_id;
        m.state = 0;
        m.respawn_group = 4;
        // A zeroed block names cuboid 0, the box. Tests that build this base rig directly rely on
        // that, while the derived rigs write their own index before the first update.
        m.pvars.assign(64, 0);
        m.position = {Ps2Float::from_host(20), Ps2Float::from_host(20), Ps2Float::from_host(3), Ps2Float::from_host(1)};
        // At (60, 60, 0) the hero is more than 56 units off, beyond the talk ranges of 3.7 and 4.0
        // and the 30 units of the shadow. The starting update therefore meets no hero unless a
        // test moves him first.
        v.put_hero(60, 60, 0);
    }
    MobyRecord& moby() { return v.moby(kDgtRow); }
    GameState& game() { return v.level.game; }
    // The context is built anew for each tick, so the inventory has to be attached each time. The
    // class id picks the routine, which lets one rig drive both characters.
    void update() {
        ServicesContext ctx = v.context();
        ctx.inventory = &inventory;
        if (moby().class_id == kDadurudeGuideClass)
            dadurude_guide_update(ctx, kDgtRow);
        else
            dadurude_item_giver_update(ctx, kDgtRow);
    }
    // The giver's offset serves the guide as well. The guide's tests pass only while both blocks
    // keep the answer at the same place, so moving it in one layout means changing this helper.
    void answer(uint16_t a) { pvar_write_u16(v.level.table, kDgtRow, dgt::kAnswer, a); }
    // Start, walk up, talk, let the dialog end with the answer.
    void converse(uint16_t a) {
        // Three updates, one for each step: the first takes state 0 to waiting, the second finds
        // the hero 2 units away and opens the talk, the third ends it.
        update();
        v.put_hero(22, 20, 3);
        update();
        // A failed ASSERT returns from this helper and not from the calling test, which then still
        // runs its own checks.
        ASSERT_EQ(moby().state, 2);
        answer(a);
        // The answer alone does not end the talk: while interaction_active is set the character
        // stays in state 2. Clearing it is what lets the next update read the answer.
        game().interaction_active = 0;
        update();
    }
};

// The base is built first, so box already holds its index when it is written into the block here.
struct DgtGiverRig : DgtRig {
    DgtGiverRig() : DgtRig(kDadurudeItemGiverClass) { test::put_i32(moby(), dgt::kCuboid, box); }
};

// Minus one means no checkpoint. Left at zero, the block would name cuboid 0 and a hero coming
// close could move the restart point there.
struct DgtGuideRig : DgtRig {
    DgtGuideRig() : DgtRig(kDadurudeGuideClass) { test::put_i32(moby(), dgg::kCheckpoint, -1); }
};

// Searches the whole log and compares three fields, so the place of an entry and its other fields
// do not matter. Where the order counts, the tests index the log from its end instead.
bool dgt_logged(const GameState& g, ProgressKind kind, uint8_t small, uint64_t index) {
    for (const ProgressChange& c : g.change_log)
        if (c.kind == kind && c.small == small && c.index == index) return true;
    return false;
}

// The routine table and the record table are indexed by the same row number. Moving a row in one
// of them without the other breaks this pairing.
TEST(DadurudeItemGiver, AreTheRowsOfTheirRecords) {
    EXPECT_EQ(unit_routines()[323], &dadurude_item_giver_update);
    EXPECT_EQ(kUnitRows[323].name, "U363 90");
    EXPECT_EQ(unit_routines()[324], &dadurude_guide_update);
    EXPECT_EQ(kUnitRows[324].name, "U365 298");
}

TEST(DadurudeItemGiver, StartsWaitingOrDoneByItemThree) {
    DgtGiverRig r;
    r.update();
    EXPECT_EQ(r.moby().state, 1);
    EXPECT_EQ(r.moby().pvars.size(), dgt::kBlock);
    // The reach is written into the block by the start itself, and the done state gets it too, as
    // the second half checks.
    EXPECT_EQ(test::f32_of(r.moby(), dgt::kRange), 3.7f);

    DgtGiverRig owned;
    // The giver's start reads the inventory copy from the context; owned_items stays zero here.
    // The guide's start goes by owned_items instead, so the two tests set different tables.
    owned.inventory.bytes[kDadurudeItemGiverItem] = 1;
    owned.update();
    EXPECT_EQ(owned.moby().state, 3);
    EXPECT_EQ(test::f32_of(owned.moby(), dgt::kRange), 3.7f);
    // Two units away is within the reach of 3.7 and inside the box, a place from which a waiting
    // giver would talk at once.
    owned.v.put_hero(22, 20, 3);
    for (int t = 0; t < 30; ++t) owned.update();
    EXPECT_EQ(owned.moby().state, 3) << "never talks";
    EXPECT_EQ(owned.game().interaction_spot.flag, 0);
}

TEST(DadurudeItemGiver, TalksOnlyFromInsideItsCuboid) {
    struct Case {
        const char* what;
        int32_t cuboid;  // -100: the rig's box
        float x;
        uint8_t state;
    };
    // The box spans x from 17 to 23 and the reach is 3.7. At 23.0 the hero is on the face, which
    // counts as inside; at 23.5 he is 3.5 away, within reach but out of the box, and no talk
    // opens. The last three rows stand at 22.0, a good place, so the refusal there comes from the
    // index alone: a missing cuboid closes the talk rather than lifting the limit.
    const Case cases[] = {
        {"inside the box", -100, 22.0f, 2},
        {"on the box's face", -100, 23.0f, 2},
        {"in reach but outside the box", -100, 23.5f, 1},
        {"no cuboid", -1, 22.0f, 1},
        {"another negative index", -7, 22.0f, 1},
        {"a cuboid the level lacks", 9, 22.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgtGiverRig r;
        // Written before the first update, so that the start already sees the index under test.
        if (c.cuboid != -100) test::put_i32(r.moby(), dgt::kCuboid, c.cuboid);
        r.update();
        r.v.put_hero(c.x, 20, 3);
        r.update();
        EXPECT_EQ(r.moby().state, c.state);
        // The spot is filled in just when the talk opens, so its flag has to follow the state in
        // each row.
        EXPECT_EQ(r.game().interaction_spot.flag, c.state == 2 ? 1 : 0);
    }
}

TEST(DadurudeItemGiver, AnswerTwoHandsOverItemThree) {
    DgtGiverRig r;
    // A heading other than zero, so that the check on the restart rotation can tell a copied value
    // from a default.
    r.v.level.hero.rotation.z = Ps2Float::from_host(0.5f);
    r.converse(2);
    GameState& g = r.game();
    // The giver goes back to waiting, not to the done state 3, although the item has just been
    // handed over. State 3 is reached from the start with the item in the inventory copy.
    EXPECT_EQ(r.moby().state, 1);
    EXPECT_NE(g.owned_items[3], 0);
    // The log is checked beside the table, since the grant has to leave a GiveItem entry and not
    // just a changed owned_items byte.
    EXPECT_TRUE(dgt_logged(g, ProgressKind::GiveItem, 1, 3)) << "granted with flag 1";
    EXPECT_EQ(g.restart_record.set, 1);
    EXPECT_EQ(g.restart_record.position[0].to_host(), 22.0f) << "the restart point is the hero's";
    EXPECT_EQ(g.restart_record.position[2].to_host(), 3.0f);
    EXPECT_EQ(g.restart_record.rotation[2].to_host(), 0.5f);
    // The size is asserted first, because indexing an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(g.flow_requests.size(), 1u);
    EXPECT_EQ(g.flow_requests[0].kind, 5u);
    // The shown help id and its record slot belong together: 11003 uses slot 61. The help test
    // below writes to that same slot to switch this help off.
    EXPECT_EQ(g.help_state.reset_word, 11003);
    EXPECT_EQ(g.help_state.pending_index, 61u);
    EXPECT_EQ(g.help_state.queue.count, 1);
    const InteractionSpot& spot = g.interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    // The spot lies 2.7 in front of the giver, who faces +x: 20 + 2.7 = 22.7. That is one unit
    // less than his reach of 3.7.
    EXPECT_EQ(spot.position[0].to_host(), 22.7f);
    EXPECT_EQ(spot.position[1].to_host(), 20.0f);
    // The hero faces back toward the giver, half a turn from heading 0. Angles run from minus pi
    // up to but not including pi, so pi itself wraps to pi - 2 pi, about -3.14.
    EXPECT_EQ(spot.heading.to_host(), 3.1415927f - 6.2831855f) << "half a turn, wrapped";
}

TEST(DadurudeItemGiver, OtherAnswersOnlyEndTheTalk) {
    // The values just below and above 2 as well as 0, so that a test for "at least 2" or "not
    // zero" in the routine would be caught.
    for (const uint16_t a : {uint16_t{0}, uint16_t{1}, uint16_t{3}}) {
        SCOPED_TRACE(a);
        DgtGiverRig r;
        r.converse(a);
        const GameState& g = r.game();
        EXPECT_EQ(r.moby().state, 1);
        EXPECT_EQ(g.owned_items[3], 0);
        EXPECT_FALSE(dgt_logged(g, ProgressKind::GiveItem, 1, 3));
        EXPECT_EQ(g.restart_record.set, 0);
        EXPECT_TRUE(g.flow_requests.empty());
        // Minus one is the value for no help shown, so the talk has offered none.
        EXPECT_EQ(g.help_state.reset_word, -1);
    }
}

TEST(DadurudeItemGiver, NonFiniteHeroPlacementIsHeldAtTheFloatLimit) {
    // The steps of converse are written out here, because the hero has to become non-finite after
    // the talk has opened and before it ends. With converse there is no point between the two.
    DgtGiverRig s;
    s.update();
    s.v.put_hero(22, 20, 3);
    s.update();
    ASSERT_EQ(s.moby().state, 2);
    s.answer(2);
    s.game().interaction_active = 0;
    s.v.level.hero.position.x = Ps2Float::from_host(std::numeric_limits<float>::infinity());
    // Negating the NaN sets its sign bit, and the sign decides the limit: this one ends at minus
    // the largest float, the positive NaN in the rotation at plus the largest.
    s.v.level.hero.position.y = Ps2Float::from_host(-std::numeric_limits<float>::quiet_NaN());
    s.v.level.hero.position.z = Ps2Float::from_host(-std::numeric_limits<float>::infinity());
    s.v.level.hero.rotation.z = Ps2Float::from_host(std::numeric_limits<float>::quiet_NaN());
    s.update();
    const RestartRecord& rr = s.game().restart_record;
    EXPECT_EQ(rr.set, 1);
    EXPECT_EQ(rr.position[0].to_host(), kDgtBig);
    EXPECT_EQ(rr.position[1].to_host(), -kDgtBig);
    EXPECT_EQ(rr.position[2].to_host(), -kDgtBig);
    // The x rotation was finite, so it passes through unchanged; the limit applies to each value
    // by itself.
    EXPECT_EQ(rr.rotation[0].to_host(), 0.0f);
    EXPECT_EQ(rr.rotation[2].to_host(), kDgtBig);
}

TEST(DadurudeItemGiver, OpenHelpIsClosedBeforeItsOwn) {
    struct Case {
        const char* what;
        uint8_t open;
        uint8_t busy;
        int16_t slot_count;
        int32_t shown;  // the shown help afterwards
        uint32_t talk_state;
    };
    // Entry 0 of the help table voices 1; page base 30001 names it.
    const Case cases[] = {
        {"help open: closed, then offered", 1, 0, 0, 11003, 5},
        {"nothing open", 0, 0, 0, 11003, 4},
        {"a voice busy", 0, 1, 0, -1, 4},
        {"slot switched off", 1, 0, -1, -1, 5},
    };
    // The help fields are set after the talk has opened, so the ending update is the first one to
    // meet them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgtGiverRig r;
        r.update();
        r.v.put_hero(22, 20, 3);
        r.update();
        ASSERT_EQ(r.moby().state, 2);
        // A reference into the live game state, so the checks after the update read the new values
        // through the same name.
        HelpState& h = r.game().help_state;
        h.open = c.open;
        h.kind = c.open != 0 ? 1 : 0;
        // A marker that closing has to overwrite with 0. In the rows with nothing open it is not
        // checked.
        h.after_kind = 9;
        h.entry_index = 1;
        h.talk_value = 30001;
        // Closing an open help moves the talk state from 4 to 5; where nothing was open it stays
        // at 4. The last row shows that closing does not depend on the offer: the old help is
        // closed though the new one is switched off.
        h.talk_state = 4;
        h.busy = c.busy;
        // The slot is read, changed in one field and stored back, so its other fields keep their
        // values. A count of -1 is the switched-off mark.
        HintSlot slot = help_record_slot(r.game(), 61);
        slot.shown = c.slot_count;
        help_record_store(r.game(), 61, slot);
        r.answer(2);
        r.game().interaction_active = 0;
        r.update();
        EXPECT_EQ(h.open, 0);
        EXPECT_EQ(h.talk_state, c.talk_state);
        EXPECT_EQ(h.reset_word, c.shown);
        if (c.open != 0) {
            EXPECT_EQ(h.after_kind, 0u);
        }
    }
}

TEST(DadurudeItemGiver, HeldWhileTheFlowOrTheDialogHoldsIt) {
    DgtGiverRig r;
    r.update();
    r.v.put_hero(22, 20, 3);
    r.update();
    ASSERT_EQ(r.moby().state, 2);
    r.answer(2);
    // The answer is already in place here, but interaction_active is still set from the opening of
    // the talk.
    r.update();
    EXPECT_EQ(r.moby().state, 2) << "the dialog still names it";
    r.game().interaction_active = 0;
    r.game().flow_mode = 2;
    r.update();
    EXPECT_EQ(r.moby().state, 2) << "a kind-0 request pending";
    // A held tick must not hand over anything early; the grant belongs to the tick that leaves
    // state 2.
    EXPECT_EQ(r.game().owned_items[3], 0);
    // The answer was written once, before both holds, and has to survive them: nothing sets it
    // again before the update that acts on it.
    r.game().flow_mode = 0;
    r.update();
    EXPECT_EQ(r.moby().state, 1);
    EXPECT_NE(r.game().owned_items[3], 0);
}

TEST(DadurudeItemGiver, PendingDialogIsShownForItsOwnMobyOnly) {
    for (const bool guide : {false, true}) {
        SCOPED_TRACE(guide);
        DgtRig r(guide ? kDadurudeGuideClass : kDadurudeItemGiverClass);
        r.update();
        GameState& g = r.game();
        // The foreign row goes first and each pass sets all the fields again, so the second pass
        // does not lean on what the first one left.
        for (const uint64_t who : {uint64_t{5}, kDgtRow}) {
            g.interaction_lock = 1;
            g.interaction_active = 1;
            g.interaction_moby = who;
            // Two bits are set so the check can tell them apart: showing the dialog clears bit 0
            // and leaves bit 4, giving 0x0010.
            r.moby().flags = 0x0011;
            r.update();
            const bool own = who == kDgtRow;
            EXPECT_EQ(g.interaction_lock, own ? 0 : 1);
            EXPECT_EQ(g.interaction_active, own ? 0u : 1u);
            EXPECT_EQ(r.moby().flags, own ? 0x0010 : 0x0011);
        }
    }
}

// In a big-head scene the character's head (joint 0, mapped to 3) grows:
// the giver's to 2.1, the guide's to 2.75; an actor of another class listed
// before it is passed over.
TEST(DadurudeItemGiver, InABigHeadSceneTheHeadGrows) {
    for (const bool guide : {false, true}) {
        SCOPED_TRACE(guide);
        const uint16_t cls = guide ? kDadurudeGuideClass : kDadurudeItemGiverClass;
        DgtRig r(cls);
        GameState& g = r.game();
        g.scene_state = 2;
        g.option_bytes[0] = 1;
        // The joint map of the character's class turns joint 0 into 3. Checking for 3 below proves
        // that the map was used and not the raw joint number.
        g.class_map_c[cls] = {3};
        r.v.moby(2).class_id = 0;
        PendingScene scene;
        scene.actors.resize(2);
        // The other actor comes first in the list, so a routine that took the first actor without
        // comparing it would pick row 2.
        scene.actors[0].moby = 2;
        scene.actors[1].moby = kDgtRow;
        g.pending_scene = scene;
        r.update();
        EXPECT_EQ(g.big_head_actor, std::optional<uint64_t>(kDgtRow));
        const MobyRecord& m = r.moby();
        // Keys and manipulators are parallel lists: the position of the key in one is the index of
        // the manipulator in the other.
        const auto key = std::find(m.manipulator_keys.begin(), m.manipulator_keys.end(), kBigHeadKey);
        // This has to be an ASSERT, since the index computed next has no meaning when the key is
        // not found.
        ASSERT_NE(key, m.manipulator_keys.end());
        const JointManipulator& big = m.manipulators.at(size_t(key - m.manipulator_keys.begin()));
        EXPECT_EQ(big.joint, 3);
        for (const Ps2Float& s : big.scale) EXPECT_EQ(s.to_host(), guide ? 2.75f : 2.1f);
    }
}

TEST(DadurudeGuide, StartsOrLeavesByItemThirtyFive) {
    DgtGuideRig r;
    // Class data gives the start a sequence to play. The rig called plain below gets the same
    // data, or the two animation records could not be compared.
    r.v.level.classes->data[kDadurudeGuideClass] = test::creature_class_data(3, 8);
    r.update();
    EXPECT_EQ(r.moby().state, 1);
    EXPECT_EQ(r.moby().pvars.size(), dgg::kBlock);
    EXPECT_EQ(test::f32_of(r.moby(), dgg::kRange), 4.0f);
    EXPECT_EQ(r.moby().anim.target_sequence, 1);

    DgtGuideRig owned;
    owned.game().owned_items[35] = 1;
    owned.update();
    EXPECT_TRUE(moby_state::is_removed(owned.moby().state));
    // The range is still zero, so a guide that leaves does so before the rest of its start has
    // run.
    EXPECT_EQ(test::f32_of(owned.moby(), dgg::kRange), 0.0f);

    // All present entries are 1, yet index 35 lies outside both tables: 35 entries end at index
    // 34. An absent entry has to count as not owned instead of being read past the end.
    for (const size_t size : {size_t{3}, size_t{35}}) {
        DgtGuideRig short_table;
        short_table.game().owned_items.assign(size, 1);
        short_table.update();
        EXPECT_EQ(short_table.moby().state, 1) << "no entry 35: not owned";
    }

    // The idle sequence starts with a 20-frame blend, as a plain start of
    // sequence 1 with that blend does.
    DgtGuideRig plain;
    plain.v.level.classes->data[kDadurudeGuideClass] = test::creature_class_data(3, 8);
    ServicesContext ctx = plain.v.context();
    moby_play_anim(ctx, kDgtRow, 1, 0, 20);
    // The whole animation record is compared, so a different blend or start shows up even when the
    // sequence number is right.
    EXPECT_EQ(r.moby().anim, plain.moby().anim);
}

TEST(DadurudeGuide, AnswerTwoHandsOverItemThirtyFive) {
    DgtGuideRig r;
    // Four bytes of 7 make two things visible: the table grows to 128 entries, and of the bytes
    // checked the clearing touches byte 1 while byte 2 keeps its 7.
    r.game().level_bytes.assign(4, 7);
    r.converse(2);
    const GameState& g = r.game();
    EXPECT_EQ(r.moby().state, 1);
    EXPECT_EQ(g.owned_items[35], 1);
    // Guards the subtraction below: with fewer than three entries the unsigned n - 3 would wrap to
    // a huge index.
    ASSERT_GE(g.change_log.size(), 3u);
    const size_t n = g.change_log.size();
    EXPECT_EQ(g.change_log[n - 3], (ProgressChange{ProgressKind::Owned, 1, 0, 35, 0}));
    EXPECT_EQ(g.change_log[n - 2], (ProgressChange{ProgressKind::Acquired, 1, 0, 35, 0}));
    EXPECT_EQ(g.change_log[n - 1], (ProgressChange{ProgressKind::Flag, 0, 0, 1, 0}));
    ASSERT_EQ(g.level_bytes.size(), 128u);
    EXPECT_EQ(g.level_bytes[1], 0);
    EXPECT_EQ(g.level_bytes[2], 7);
    EXPECT_EQ(g.message_id, 11014);
    EXPECT_EQ(g.message_frames, 300u);
    ASSERT_FALSE(g.flow_requests.empty());
    // Looked for at the back, unlike the giver's single request: the guide also sends its group
    // request when the hero comes close, so the list may hold an earlier entry.
    EXPECT_EQ(g.flow_requests.back().kind, 5u);
    EXPECT_EQ(g.help_state.reset_word, 11001);
    EXPECT_EQ(g.help_state.pending_index, 59u);
    // The guide stands farther off than the giver: 20 + 3.0 = 23.0, again one unit less than the
    // reach, here 4.0.
    EXPECT_EQ(g.interaction_spot.position[0].to_host(), 23.0f) << "3.0 in front";

    DgtGuideRig other;
    other.converse(1);
    EXPECT_EQ(other.moby().state, 1);
    EXPECT_EQ(other.game().owned_items[35], 0);
    EXPECT_NE(other.game().message_id, 11014);

    // An owned-item table too short for entry 35: both logged all the same.
    for (const size_t size : {size_t{10}, size_t{35}}) {
        SCOPED_TRACE(size);
        DgtGuideRig short_table;
        short_table.game().owned_items.assign(size, 0);
        short_table.converse(2);
        EXPECT_EQ(short_table.game().owned_items.size(), size);
        EXPECT_TRUE(dgt_logged(short_table.game(), ProgressKind::Owned, 1, 35));
        EXPECT_TRUE(dgt_logged(short_table.game(), ProgressKind::Acquired, 1, 35));
    }
}

TEST(DadurudeGuide, HintNearTheHero) {
    struct Case {
        const char* what;
        float x;             // the hero's x (the guide at 20)
        uint8_t told;        // level byte 1
        bool owned;          // item 35 in the inventory
        uint16_t stamp;      // slot 134's time mark
        int16_t count;       // its count
        int32_t clock;       // the play time
        int32_t shown;       // the shown help afterwards
        uint16_t new_stamp;  // the time mark afterwards
    };
    // The mark counts units of 600 ticks. Mark 9 stands for tick 5400, so clock 6480 is 1080
    // later, still too soon, and the mark moves to 6480 / 600 = 10. One tick more is 1081: the
    // help shows and the mark stays 9. At 5500 the division gives 9 again, so the mark looks
    // untouched. Distance is strict too: 3.99 shows the help, 4 does not.
    const Case cases[] = {
        {"close, never met", 23.0f, 0, false, 0, 0, 6000, 11011, 0},
        {"3.99 away", 23.99f, 0, false, 0, 0, 6000, 11011, 0},
        {"4 away", 24.0f, 0, false, 0, 0, 6000, -1, 0},
        {"told already", 23.0f, 1, false, 0, 0, 6000, -1, 0},
        {"item 35 owned", 23.0f, 0, true, 0, 0, 6000, -1, 0},
        {"switched off", 23.0f, 0, false, 0, -1, 6000, -1, 0},
        {"met 1080 ticks ago: the mark moves on", 23.0f, 0, false, 9, 1, 6480, -1, 10},
        {"met 1081 ticks ago", 23.0f, 0, false, 9, 1, 6481, 11011, 9},
        {"met 600 ticks ago: a minute on", 23.0f, 0, false, 9, 1, 6000, -1, 10},
        {"met 100 ticks ago: the same minute", 23.0f, 0, false, 9, 1, 5500, -1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgtGuideRig r;
        r.game().interaction_slots.clear();  // no script: the guide never talks
        // The start runs while the hero is still far away, so no hint can come before the row's
        // values are in place.
        r.update();
        r.game().level_bytes.assign(2, 0);
        r.game().level_bytes[1] = c.told;
        // The hint looks at the inventory copy for item 35, whereas the start looked at
        // owned_items. Setting it here therefore cannot send the guide away.
        r.inventory.bytes[35] = c.owned ? 1 : 0;
        r.game().help_state.progress.play_time = uint32_t(c.clock);
        HintSlot slot = help_record_slot(r.game(), 134);
        slot.stamp = c.stamp;
        slot.shown = c.count;
        help_record_store(r.game(), 134, slot);
        // No group and a finished group table keep the group request out of this test, so the
        // hero's approach sets off the hint alone.
        r.moby().respawn_group = 255;
        r.v.groups.states.fill(255);
        r.v.put_hero(c.x, 20, 3);
        r.update();
        EXPECT_EQ(r.game().help_state.reset_word, c.shown);
        EXPECT_EQ(help_record_slot(r.game(), 134).stamp, c.new_stamp);
    }
}

TEST(DadurudeGuide, GroupRequestWhileTheHeroIsClose) {
    struct Case {
        const char* what;
        float x, z;
        uint8_t group;
        uint8_t group_state;  // the level group table's answer
        size_t requests;      // kind-2 requests afterwards
        bool committed;
    };
    // The distance counts height: 3.9 straight above is close and 4 is not. A finished group (255
    // in the table) stops both the request and the restart point, but a guide without a group (255
    // on the moby) sends no request and still sets the restart point.
    const Case cases[] = {
        {"close", 23.0f, 3.0f, 4, 1, 1, true},
        {"3.9 above", 20.0f, 6.9f, 4, 1, 1, true},
        {"4 above", 20.0f, 7.0f, 4, 1, 0, false},
        {"4 away", 24.0f, 3.0f, 4, 1, 0, false},
        {"group done", 23.0f, 3.0f, 4, 255, 0, false},
        {"no group", 23.0f, 3.0f, 255, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgtGuideRig r;
        r.game().interaction_slots.clear();
        // A real checkpoint in place of the -1 from the rig, so the restart point has somewhere to
        // go.
        test::put_i32(r.moby(), dgg::kCheckpoint, r.station);
        r.moby().respawn_group = c.group;
        r.v.groups.states.fill(c.group_state);
        r.update();
        r.v.put_hero(c.x, 20, c.z);
        r.update();
        size_t kind2 = 0;
        // Counts kind-2 requests that carry this row's group number, so requests of other kinds do
        // not disturb the count.
        for (const FlowRequest& q : r.game().flow_requests) kind2 += q.kind == 2 && q.value == c.group ? 1 : 0;
        EXPECT_EQ(kind2, c.requests);
        EXPECT_EQ(r.game().restart_record.set, c.committed ? 1 : 0);
        if (c.committed) {
            // 40 is the y of the station; the hero stands at y 20. The restart point thus comes
            // from the checkpoint and not from the hero.
            EXPECT_EQ(r.game().restart_record.position[1].to_host(), 40.0f);
        }
    }
    // Once the request stands it is not sent again.
    DgtGuideRig r;
    r.game().interaction_slots.clear();
    r.update();
    r.v.put_hero(23, 20, 3);
    // The hero stays close for five ticks and the test does not touch the group table in between,
    // so sending again each tick would give five requests.
    for (int t = 0; t < 5; ++t) r.update();
    EXPECT_EQ(r.game().flow_requests.size(), 1u);
}

TEST(DadurudeGuide, GroundShadowWhileShownAndNear) {
    struct Case {
        const char* what;
        uint8_t visible;
        float x;
        uint8_t shadow;
    };
    // The limit is strict: 49.9 - 20 = 29.9 still has the shadow byte 24, exactly 30 has 0. The
    // hidden row stands 1 unit away, so there the distance cannot be the reason.
    const Case cases[] = {
        {"shown, 29.9 away", 1, 49.9f, 24},
        {"shown, 30 away", 1, 50.0f, 0},
        {"hidden", 0, 21.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgtGuideRig r;
        r.moby().always_active = c.visible;
        r.v.put_hero(c.x, 20, 3);
        // A single update is enough, so the shadow is already set on the tick in which the guide
        // starts.
        r.update();
        EXPECT_EQ(r.moby().shadow_byte, c.shadow);
    }
}

// Two conversations with each character: the first ends with answer 1, the
// second with answer 2.
struct DgtRun {
    DgtRig rig;
    explicit DgtRun(uint16_t class_id) : rig(class_id) {
        // The run holds the base rig, so the index the derived rigs would write is set here. The
        // guide gets the station in place of -1, which brings the restart point into the pinned
        // run.
        if (class_id == kDadurudeItemGiverClass) test::put_i32(rig.moby(), dgt::kCuboid, rig.box);
        else test::put_i32(rig.moby(), dgg::kCheckpoint, rig.station);
        // Far beyond the 1080 ticks the hint compares with, so a zero time mark does not hold it
        // back.
        rig.game().help_state.progress.play_time = 9000;
    }
    // The hero arrives at 20 and 120, and the talk ends at 60 and 160. Changes come before the
    // update, so the tick with that number already sees them.
    void tick(uint64_t t) {
        rig.game().help_state.progress.play_time += 1;
        if (t == 20 || t == 120) rig.v.put_hero(22, 20, 3);
        if (t == 60 || t == 160) {
            rig.answer(t == 60 ? 1 : 2);
            rig.game().interaction_active = 0;
            // The hero leaves in the tick that ends the talk; standing there he could be drawn
            // into a new talk at once.
            rig.v.put_hero(60, 60, 0);
        }
        // Clears the shown help between the visits, so that what the second one shows is not
        // mistaken for a leftover of the first.
        if (t == 100) rig.game().help_state.reset_word = -1;
        rig.update();
    }
};

// Adds the help fields to those of the level. Adding, dropping or reordering a value here changes
// the digests, and the pinned numbers have to be made anew.
void dgt_digest(Digest& d, const std::unique_ptr<DgtRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    const HelpState& h = r->rig.game().help_state;
    d.add(h.open, h.kind, h.reset_word, h.pending_index, h.busy, h.second_word, h.talk_state, h.queue.count,
          h.queue.entries);
}

// The names have to match the strings chosen in the test below, and 240 is the tick count passed
// to run_headless.
const test::GoldenDigests kDgtGoldens[] = {
    {"DadurudeItemGiver", 240, 0xeb01218dad71df45,
     {0x2d22bea5999edd72, 0xe6e98bbd9e636145, 0xb9957b8672a6ba60, 0x05115c1aa0208e54, 0xfa726757dff2fe4d}},
    {"DadurudeGuide", 240, 0x2450eb12fcfbd96e,
     {0x717daec12da2b371, 0xfa985e32ba666c11, 0x36e5e375f80e8bc1, 0x0ecf2b1bb8c4e35a, 0xa0b09c0c72d53822}},
};

TEST(DadurudeItemGiverHeadless, ConversationsRepeatablyAndAsPinned) {
    for (const uint16_t class_id : {kDadurudeItemGiverClass, kDadurudeGuideClass}) {
        const char* name = class_id == kDadurudeItemGiverClass ? "DadurudeItemGiver" : "DadurudeGuide";
        SCOPED_TRACE(name);
        const auto build = [class_id] { return std::make_unique<DgtRun>(class_id); };
        const auto tick = [](std::unique_ptr<DgtRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, dgt_digest, 240);
        // Two runs are compared with each other before the pinned values, so a run that differs
        // from itself can be told from one that has merely changed.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dgt_digest, 240)));
        EXPECT_TRUE(test::matches_golden(kDgtGoldens, name, digests));
        // The headless runner hands back digests, so the run is repeated by hand to look at the
        // final state.
        DgtRun end(class_id);
        for (uint64_t t = 0; t < 240; ++t) end.tick(t);
        const uint32_t item = class_id == kDadurudeItemGiverClass ? kDadurudeItemGiverItem : kDadurudeGuideItem;
        EXPECT_NE(end.rig.game().owned_items[item], 0);
        // Both end up waiting again: the guide, too, stays on after handing over its item, since
        // the check that removes it belongs to the start.
        EXPECT_EQ(end.rig.moby().state, 1);
    }
}

}  // namespace
}  // namespace qz::game
