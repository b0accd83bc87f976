// The level-12 item giver: its start, the talk that places the hero's spot,
// the ending with answer 2 (item 4, message 12006, the checkpoint twice, the
// group and the level flow's kind-5 step) and with another answer, the
// character that never talks once item 4 is owned, the hold while a kind-0
// flow request is pending, its props (spawned, hidden, gone with interaction
// value 70), and a headless run of two conversations, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/item_giver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace igt = rerer_item_giver_pvar;

// Row of the giver in the level's moby table. The interaction slot, the answer writes and the
// dialog owner check use this same row.
constexpr uint64_t kIgtGiver = 1;

// Builds a level 12 with the giver in state 0, one checkpoint station and the hero far away. A
// test changes the level or hero first and then calls update(), since nothing here runs on its
// own.
struct ItemGiverRig {
    test::VoruzizLevel v;
    InventoryCopy inventory;
    int32_t checkpoint = 0;
    ItemGiverRig() {
        v.level.game.current_level = 12;
        v.groups.level = 12;
        // The station's y of 40 comes back in the restart record after a talk, which is how the
        // tests recognise this checkpoint.
        checkpoint = v.add_station({30, 40, 5}, {0, 0, 1.25f});
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges.assign(20, 4);
        tables->level_ranges[12] = 0;
        tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}}};
        v.level.game.level_tables = tables;
        v.level.game.interaction_slots[kIgtGiver] = 0;
        v.level.hero.health = 8;
        // Filled up front so that a test can read entry 4 even when nothing was granted.
        v.level.game.owned_items.assign(37, 0);
        MobyRecord& m = giver();
        m.class_id = kRererItemGiverClass;
        m.state = 0;
        m.respawn_group = 4;
        // A distinctive value, so that a prop holding 77 must have taken it from the giver.
        m.spawn_mark = 77;
        // Zeroed bytes mean that both prop fields start at 0, which stands for no prop.
        m.pvars.assign(128, 0);
        m.position = {Ps2Float::from_host(20), Ps2Float::from_host(20), Ps2Float::from_host(3), Ps2Float::from_host(1)};
        test::put_i32(m, igt::kCheckpoint, checkpoint);
        test::put_f32(m, igt::kInteraction + 12, 1.0f);  // the level's talk range
        // About 56 units from the giver at (20, 20), far out of talk range, so the first update
        // can only do the start.
        v.put_hero(60, 60, 0);
    }
    MobyRecord& giver() { return v.moby(kIgtGiver); }
    // Runs one tick with a new context. The inventory has to be attached each time, because
    // ownership of item 4 is read from these bytes: the never-talks test sets nothing else.
    void update() {
        ServicesContext ctx = v.context();
        ctx.inventory = &inventory;
        rerer_item_giver_update(ctx, kIgtGiver);
    }
    // A prop field holds the table row plus one, with 0 for none. A field of 5 gives row 4 here,
    // and an empty field gives -1, so check the result before casting it to an index.
    int64_t prop(uint64_t at) { return int64_t{test::i32_of(giver(), at)} - 1; }
    void answer(uint16_t a) { pvar_write_u16(v.level.table, kIgtGiver, igt::kAnswer, a); }
    // Start, walk up, talk, let the dialog end.
    void converse(uint16_t a) {
        update();
        // One unit from the giver and at its height, inside the talk radius of 1.7 that the start
        // sets.
        v.put_hero(21, 20, 3);
        update();
        // A failed ASSERT returns from this helper only; the calling test carries on and its own
        // checks fail after it.
        ASSERT_EQ(giver().state, 2);
        // The answer must be stored before the next update, because that update sees the dialog
        // ended and acts on the answer at once.
        answer(a);
        v.level.game.interaction_active = 0;
        update();
    }
};

TEST(RererItemGiver, IsTheRowOfItsRecord) {
    // Both tables are indexed by the same row number, so the routine and the name have to be
    // checked at the same index.
    EXPECT_EQ(unit_routines()[327], &rerer_item_giver_update);
    EXPECT_EQ(kUnitRows[327].name, "U398 328");
}

TEST(RererItemGiver, StartsWaitingWithItsBlockAndProps) {
    ItemGiverRig r;
    r.update();
    EXPECT_EQ(r.giver().state, 1);
    EXPECT_EQ(r.giver().pvars.size(), igt::kBlock);
    EXPECT_EQ(test::f32_of(r.giver(), igt::kTalkRadius), 1.7f);
    // The band reaches 0.2 below and above the giver's height of 3, so 2.8 to 3.2. The sums are
    // written out in float because the comparison is exact.
    EXPECT_EQ(r.giver().ground_band[0].to_host(), 3.0f - 0.2f);
    EXPECT_EQ(r.giver().ground_band[1].to_host(), 3.0f + 0.2f);
    // The mark is 0 while item 4 is not owned, and 0xffff once it is.
    EXPECT_EQ(pvar_read_u16(r.v.level.table, kIgtGiver, igt::kOwnedMark), 0);
    // Stops the test here if a prop is missing, as -1 cast to an unsigned row would index far
    // outside the table.
    ASSERT_GE(r.prop(igt::kFirstProp), 0);
    ASSERT_GE(r.prop(igt::kSecondProp), 0);
    const MobyRecord& a = r.v.moby(uint64_t(r.prop(igt::kFirstProp)));
    const MobyRecord& b = r.v.moby(uint64_t(r.prop(igt::kSecondProp)));
    EXPECT_EQ(a.class_id, kRererItemGiverFirstPropClass);
    EXPECT_EQ(b.class_id, kRererItemGiverSecondPropClass);
    EXPECT_EQ(a.spawn_mark, 77);
    EXPECT_EQ(a.always_active, 1);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.position, r.giver().position);
}

// The first prop, once spawned, heads to its sequence 1; the second plays
// nothing of its own.
TEST(RererItemGiver, TheFirstPropPlaysItsSequenceOne) {
    ItemGiverRig r;
    // Both prop classes get the same data, so a difference in target sequence must come from the
    // giver's own code. The data goes in before the first update because that update spawns the
    // props.
    r.v.level.classes->data[kRererItemGiverFirstPropClass] = test::creature_class_data(3, 8);
    r.v.level.classes->data[kRererItemGiverSecondPropClass] = test::creature_class_data(3, 8);
    r.update();
    ASSERT_GE(r.prop(igt::kFirstProp), 0);
    ASSERT_GE(r.prop(igt::kSecondProp), 0);
    EXPECT_EQ(r.v.moby(uint64_t(r.prop(igt::kFirstProp))).anim.target_sequence, 1);
    EXPECT_EQ(r.v.moby(uint64_t(r.prop(igt::kSecondProp))).anim.target_sequence, 0);
}

TEST(RererItemGiver, AnswerTwoHandsOverItemFour) {
    ItemGiverRig r;
    r.converse(2);
    GameState& g = r.v.level.game;
    EXPECT_EQ(r.giver().state, 1);
    EXPECT_EQ(r.giver().anim.speed.to_host(), 1.0f);
    ASSERT_GT(g.owned_items.size(), 4u);
    EXPECT_NE(g.owned_items[4], 0);
    ASSERT_FALSE(g.change_log.empty());
    // The item grant has to be the last entry of the change log; entries before it are not
    // checked.
    EXPECT_EQ(g.change_log.back().index, 4u);
    EXPECT_EQ(g.message_id, kRererItemGiverMessage);
    EXPECT_EQ(g.message_frames, 180u);
    EXPECT_EQ(g.restart_record.set, 1);
    EXPECT_EQ(g.restart_record.position[1].to_host(), 40.0f);
    ASSERT_EQ(g.flow_requests.size(), 2u);
    // The order matters: the kind-2 request comes first and carries the giver's respawn group,
    // which happens to be 4 like the item, then the kind-5 request follows.
    EXPECT_EQ(g.flow_requests[0].kind, 2u);
    EXPECT_EQ(g.flow_requests[0].value, 4);
    EXPECT_EQ(g.flow_requests[1].kind, 5u);
    const InteractionSpot& spot = g.interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    // The hero's spot lies 2.52 along x from the giver at 20, at the giver's own height.
    EXPECT_EQ(spot.position[0].to_host(), 22.52f);
    EXPECT_EQ(spot.position[2].to_host(), 3.0f);
    EXPECT_EQ(spot.heading.to_host(), 3.1415927f - 6.2831855f) << "half a turn, wrapped";
}

TEST(RererItemGiver, OtherAnswersGrantNothing) {
    // Each answer gets a new rig, since a finished talk leaves its checkpoint and flow request
    // behind in the level.
    for (const uint16_t a : {uint16_t{0}, uint16_t{1}, uint16_t{3}}) {
        SCOPED_TRACE(a);
        ItemGiverRig r;
        r.converse(a);
        GameState& g = r.v.level.game;
        EXPECT_EQ(r.giver().state, 1);
        EXPECT_EQ(g.owned_items[4], 0);
        // Other progress changes may be logged; only a grant of an item is ruled out.
        for (const ProgressChange& c : g.change_log) EXPECT_NE(c.kind, ProgressKind::GiveItem);
        EXPECT_NE(g.message_id, kRererItemGiverMessage);
        EXPECT_EQ(g.restart_record.set, 1) << "the checkpoint is handed over once";
        // Just the group's kind-2 request is left; the kind-5 step belongs to answer 2.
        ASSERT_EQ(g.flow_requests.size(), 1u);
        EXPECT_EQ(g.flow_requests[0].kind, 2u);
    }
    // No group: no kind-2 request.
    ItemGiverRig lone;
    // A respawn group of 255 stands for no group, and the checkpoint alone makes no flow request.
    lone.giver().respawn_group = 255;
    lone.converse(1);
    EXPECT_TRUE(lone.v.level.game.flow_requests.empty());
}

TEST(RererItemGiver, NeverTalksOnceItemFourIsOwned) {
    ItemGiverRig r;
    // Set before the first update, as the mark is checked right after that update.
    r.inventory.bytes[4] = 1;
    r.update();
    EXPECT_EQ(pvar_read_u16(r.v.level.table, kIgtGiver, igt::kOwnedMark), 0xffff);
    r.v.put_hero(21, 20, 3);
    // Thirty ticks within talk range rule out a talk that merely opens late. The spot's flag
    // staying 0 shows that the hero was never placed for one.
    for (int t = 0; t < 30; ++t) r.update();
    EXPECT_EQ(r.giver().state, 1);
    EXPECT_EQ(r.v.level.game.interaction_spot.flag, 0);
}

TEST(RererItemGiver, PendingFlowHoldsTheTalkAndHidesTheProps) {
    ItemGiverRig r;
    r.update();
    r.v.put_hero(21, 20, 3);
    r.update();
    ASSERT_EQ(r.giver().state, 2);
    // The dialog is over, yet a flow mode of 2 still counts as a pending request, so the giver may
    // not leave state 2.
    r.v.level.game.interaction_active = 0;
    r.v.level.game.flow_mode = 2;
    r.update();
    EXPECT_EQ(r.giver().state, 2) << "held while a kind-0 request is pending";
    for (const uint64_t at : {igt::kFirstProp, igt::kSecondProp}) {
        const MobyRecord& p = r.v.moby(uint64_t(r.prop(at)));
        // Bit 0 of the flags hides a prop. Clearing the always-active byte goes with it, and both
        // are undone together once the request is gone.
        EXPECT_EQ(p.flags & 0x1, 0x1);
        EXPECT_EQ(p.always_active, 0);
    }
    // A single update after the request clears must both finish the talk and show the props again.
    r.v.level.game.flow_mode = 0;
    r.update();
    EXPECT_EQ(r.giver().state, 1);
    for (const uint64_t at : {igt::kFirstProp, igt::kSecondProp}) {
        const MobyRecord& p = r.v.moby(uint64_t(r.prop(at)));
        EXPECT_EQ(p.flags & 0x1, 0);
        EXPECT_EQ(p.always_active, 1);
    }
}

TEST(RererItemGiver, ValueSeventyRemovesTheProps) {
    ItemGiverRig r;
    r.update();
    // The rows are noted before the removal, because the fields are zeroed by it and could no
    // longer lead to the removed props.
    const int64_t a = r.prop(igt::kFirstProp), b = r.prop(igt::kSecondProp);
    ASSERT_GE(a, 0);
    r.v.level.game.interaction_values.assign(121, 0);
    r.v.level.game.interaction_values[70] = 1;
    r.update();
    EXPECT_EQ(test::i32_of(r.giver(), igt::kFirstProp), 0);
    EXPECT_EQ(test::i32_of(r.giver(), igt::kSecondProp), 0);
    EXPECT_TRUE(moby_state::is_removed(r.v.moby(uint64_t(a)).state));
    EXPECT_TRUE(moby_state::is_removed(r.v.moby(uint64_t(b)).state));
    // An empty prop field normally leads to a new spawn, so this extra update shows that value 70
    // also stops the spawning.
    r.update();
    EXPECT_EQ(test::i32_of(r.giver(), igt::kFirstProp), 0) << "no new props";
}

TEST(RererItemGiver, FailedOrLostPropsAreSpawnedAgain) {
    ItemGiverRig r;
    // The states are saved so that the same rows can be given back further down.
    std::vector<uint8_t> states;
    for (uint64_t s = r.v.level.table.first_dynamic; s < r.v.level.table.size(); ++s) {
        states.push_back(r.v.level.table.records[s].state);
        // With the dynamic rows put in state 0 the spawn finds no free one, so both fields stay 0
        // and the giver runs on without props.
        r.v.level.table.records[s].state = 0;
    }
    r.update();
    EXPECT_EQ(test::i32_of(r.giver(), igt::kFirstProp), 0);
    EXPECT_EQ(test::i32_of(r.giver(), igt::kSecondProp), 0);
    // Here k counts from 0 beside the row number, matching the order in which the states were
    // saved.
    for (uint64_t s = r.v.level.table.first_dynamic, k = 0; s < r.v.level.table.size(); ++s, ++k)
        r.v.level.table.records[s].state = states[k];
    r.update();
    EXPECT_GT(test::i32_of(r.giver(), igt::kFirstProp), 0);
    // A row past the table counts as none.
    test::put_i32(r.giver(), igt::kSecondProp, 5000);
    r.update();
    // The bad field of 5001 minus 1 must be replaced by a row inside the table, not followed.
    EXPECT_GT(r.prop(igt::kSecondProp), 0);
    EXPECT_LT(r.prop(igt::kSecondProp), int64_t(r.v.level.table.size()));
}

// A prop field of 1 names row 0, a prop like any other: it is kept (and
// hidden with the other during a pending request), not spawned again.
TEST(RererItemGiver, APropInRowZeroIsKept) {
    ItemGiverRig r;
    r.update();
    const int32_t second = test::i32_of(r.giver(), igt::kSecondProp);
    ASSERT_GT(second, 0);
    test::put_i32(r.giver(), igt::kFirstProp, 1);
    // Row 0 starts visible and active, so the hiding checked below can only come from this update.
    r.v.moby(0).flags = 0;
    r.v.moby(0).always_active = 1;
    r.v.level.game.flow_mode = 2;
    r.update();
    EXPECT_EQ(test::i32_of(r.giver(), igt::kFirstProp), 1);
    // The other prop keeps its row as well, so neither field was spawned anew.
    EXPECT_EQ(test::i32_of(r.giver(), igt::kSecondProp), second);
    EXPECT_EQ(r.v.moby(0).flags & 0x1, 0x1);
    EXPECT_EQ(r.v.moby(0).always_active, 0);
}

TEST(RererItemGiver, PendingDialogIsShownOnce) {
    ItemGiverRig r;
    r.update();
    GameState& g = r.v.level.game;
    struct Case {
        const char* what;
        uint8_t lock;
        uint64_t active, moby;
        bool shown;
    };
    // The first row meets the conditions together: lock set, request active, owned by this giver.
    // Each later row breaks exactly one of them and must leave the request alone.
    const Case cases[] = {
        {"its own request", 1, 1, kIgtGiver, true},
        {"another moby's", 1, 1, 5, false},
        {"not of kind 1", 1, 0, kIgtGiver, false},
        {"no request", 0, 1, kIgtGiver, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rig is shared by the cases, so the lock, the request and the flags are set afresh
        // each time.
        g.interaction_lock = c.lock;
        g.interaction_active = c.active;
        g.interaction_moby = c.moby;
        // Bit 4 is set beside the hidden bit, to show that only bit 0 is cleared: 0x0011 becomes
        // 0x0010.
        r.giver().flags = 0x0011;
        r.update();
        EXPECT_EQ(g.interaction_lock, c.shown ? 0 : c.lock);
        EXPECT_EQ(g.interaction_active, c.shown ? 0u : c.active);
        EXPECT_EQ(r.giver().flags, c.shown ? 0x0010 : 0x0011);
    }
}

TEST(RererItemGiver, IdleSequenceFollowsValueSeventy) {
    ItemGiverRig r;
    r.v.level.classes->data[kRererItemGiverClass] = test::creature_class_data(3, 8);
    r.update();
    EXPECT_EQ(r.giver().anim.target_sequence, 1);
    r.v.level.game.interaction_values.assign(121, 0);
    // A value of 5 shows that the idle choice tests for nonzero and not for exactly 1.
    r.v.level.game.interaction_values[70] = 5;
    r.update();
    EXPECT_EQ(r.giver().anim.target_sequence, 0);
}

// Scripted run: the hero walks up at tick 20, answers 1 at 60, returns at 120, answers 2 at 160,
// and value 70 removes the props at 200. Inputs are applied before the update of the same tick.
struct ItemGiverRun {
    ItemGiverRig rig;
    void tick(uint64_t t) {
        if (t == 20 || t == 120) rig.v.put_hero(21, 20, 3);
        if (t == 60) {
            rig.answer(1);
            rig.v.level.game.interaction_active = 0;
            // The hero leaves in the tick that ends the dialog; left standing in range, he could
            // start the next talk at once.
            rig.v.put_hero(60, 60, 0);
        }
        if (t == 160) {
            rig.answer(2);
            rig.v.level.game.interaction_active = 0;
            rig.v.put_hero(60, 60, 0);
        }
        if (t == 200) {
            rig.v.level.game.interaction_values.assign(121, 0);
            rig.v.level.game.interaction_values[70] = 1;
        }
        rig.update();
    }
};

// Only the level's fields are digested. The rig's inventory copy lies outside the level, so a
// change there would not show.
void item_giver_digest(Digest& d, const std::unique_ptr<ItemGiverRun>& r) {
    test::digest_fields(d, r->rig.v.level);
}

const test::GoldenDigests kItemGiverGoldens[] = {
    {"RererItemGiver", 240, 0xa41a997750966a48,
     {0x6244def973d4dd60, 0xfbe3642e2372e2f7, 0xa0a5c3bbbcb2b9b8, 0x883232a074b684c8, 0x57e4c84ea8db2605}},
};

TEST(RererItemGiverHeadless, TwoConversationsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ItemGiverRun>(); };
    const auto tick = [](std::unique_ptr<ItemGiverRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, item_giver_digest, 240);
    // A second run from a new build must give the same digests, which catches state carried
    // between runs separately from a change of behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, item_giver_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kItemGiverGoldens, "RererItemGiver", digests));
    // The headless runner hands back digests only, so the script is played once more by hand to
    // look at the final item count.
    ItemGiverRun end;
    for (uint64_t t = 0; t < 240; ++t) end.tick(t);
    ASSERT_GT(end.rig.v.level.game.owned_items.size(), 4u);
    EXPECT_NE(end.rig.v.level.game.owned_items[4], 0);
}

}  // namespace
}  // namespace qz::game
