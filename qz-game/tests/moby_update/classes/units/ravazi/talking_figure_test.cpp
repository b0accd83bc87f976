// The level-3 talking figure: the set-up (turned round unless progress value
// 20 is set, the entry cleared for a hero who owns item 2, the class-1012
// moby woken for a done group), the talk that places the hero 2.7 ahead, the
// end with result 2 (item, messages, switch, checkpoint, flow request and
// the hero placed) and with any other result (group reset and checkpoint
// only), the wait while a level flow is pending, the links it tests, and a
// headless run of two talks, pinned.
#include "qz-game/src/moby_update/classes/units/ravazi/talking_figure.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace figt_f = ravazi_figure_field;
namespace figt_s = ravazi_figure_state;
namespace figt_h = creature_host;

// The arena has six rows, 0 to 5. Row 0 is the one whose look the figure copies as the hero's, and
// row 5 stays free here so that the big-head test can use it for another actor.
constexpr uint64_t kFigRow = 2, kFigSwitchRow = 3, kFigLinkedRow = 4;
constexpr uint8_t kFigGroup = 6;
// The constructor appends its cuboid at the end of the shared record's list without checking where
// it lands, so this index is right only while the arena's own record holds five cuboids before it.
constexpr int32_t kFigPlace = 5;
// Single precision on purpose: the expected headings are compared with EXPECT_EQ, so a half turn
// and its wrap have to round as the figure's own floats do.
constexpr float kFigPi = 3.1415927f, kFigTwoPi = 6.2831855f;

// The figure at (110, 110, 8) facing +x on level 3 with talk slot 0 (its
// interaction block at 0), respawn group 6 (not done), its switch (class
// 997, state 0, spawn id 44) in row 3, its class-1012 moby in row 4 and
// placed record 5 at (100, 120, 8) with heading 0.75; item message 2 is
// 7002, 39 is 7039; the hero away at (160, 100).
struct FigureRig : test::UnitArena {
    LevelGroupRecords groups;
    InventoryCopy inventory;
    uint64_t frame = 0;
    // Everything is set before the first update, because that update is the figure's set-up tick
    // (state 0) and reads the links, the progress values, the inventory and the group states. A
    // test that changes one of them after building the rig must do so before its first update() if
    // the set-up is to see it.
    FigureRig() : UnitArena(6) {
        game().current_level = 3;
        groups.level = 3;
        ctx.level_groups = &groups;
        ctx.inventory = &inventory;
        // 37 entries cover item 2, and the 121 progress values cover index 20; a test that wants
        // the value to be absent shortens the second list.
        game().owned_items.assign(37, 0);
        game().interaction_values.assign(121, 0);
        MobyRecord& m = moby(kFigRow);
        m.class_id = kRavaziFigureClass;
        m.state = 0;
        m.respawn_group = kFigGroup;
        m.pvars.assign(16, 0);
        // Starts at 1.0 so that both the stop to 0.0 in a talk and the return to 1.0 at its end
        // can be told from an untouched speed.
        m.anim.speed = figt_h::w(1.0f);
        place(kFigRow, 110, 110, 8);
        // Only 16 bytes were assigned above, so the block is grown to its full length first and
        // the three link writes below land inside it.
        pvar_extend(ctx.table, kFigRow, figt_f::kBlock);
        set_i(figt_f::kSwitch, int32_t(kFigSwitchRow));
        set_i(figt_f::kLinked, int32_t(kFigLinkedRow));
        set_i(figt_f::kPlace, kFigPlace);
        talker(kFigRow, 0);
        // The tables hang on a shared pointer, so a copy is edited and then swapped in; other
        // holders of the old tables see no change. The level record and its shapes below are
        // handled the same way.
        auto tables = std::make_shared<TalkTables>(*game().level_tables);
        // 74 is twice the 37 items: item 2 reads entry 2, or entry 2 + 37 = 39 when the hero owned
        // it already. An entry of -1 holds no message.
        tables->item_messages.assign(74, -1);
        tables->item_messages[2] = 7002;
        tables->item_messages[39] = 7039;
        game().level_tables = tables;
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        formats::ShapeRecord placed = test::cuboid_at(100, 120, 8);
        // This float at byte 120 of the shape record is the heading that comes back as 0.75 in the
        // checkpoint's rotation and in the hero's pose.
        test::put_shape_float(placed, 120, 0.75f);
        shapes->cuboids.push_back(placed);
        record->shapes = shapes;
        game().shared_level_record = record;
        MobyRecord& s = moby(kFigSwitchRow);
        s.class_id = kRavaziFigureSwitchClass;
        s.state = 0;
        s.spawn_id = 44;
        // 255 stands for no respawn group, so a group reset can't involve the switch.
        s.respawn_group = 255;
        MobyRecord& l = moby(kFigLinkedRow);
        l.class_id = kFerryClass;
        l.state = 1;
        // The block has to reach past byte 140, where the wake-up word lies; filled with zeros, it
        // reads 0 until the figure wakes this moby.
        l.pvars.assign(164, 0);
        // About 51 units from the figure, too far for a talk to start by itself during the set-up
        // tick.
        hero_at(160, 100);
    }
    // The bits are stored unchanged, so a link of -1 goes in as 0xFFFFFFFF and reads back as -1.
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFigRow, at, std::bit_cast<uint32_t>(v)); }
    // One tick. The frame is stamped before the routine runs and then counted up, so the first
    // update sees frame 0 and no two updates of a rig share a number.
    void update() {
        ctx.frame = frame++;
        voruziz_bolt_update(ctx, kFigRow);
    }
    uint8_t state() { return moby(kFigRow).state; }
    float heading() { return figt_h::f(moby(kFigRow).rotation.z); }
    uint32_t linked_woken() { return pvar_read_u32(ctx.table, kFigLinkedRow, 140); }
    // Kind 2 asks for the reset of a respawn group; kind 5 is the request that an ending with
    // result 2 queues. Nothing empties the queue here, so the counts add up over the whole test.
    size_t requests(uint8_t kind) {
        size_t n = 0;
        for (const FlowRequest& q : game().flow_requests) n += q.kind == kind ? 1 : 0;
        return n;
    }
    // The hero walks up in front of the figure (it faces `facing`) and takes
    // the interaction.
    void speak(float facing) {
        // Two units ahead of the figure: for a heading of 0.5 the hero stands at about (111.76,
        // 110.96).
        hero_at(110 + 2 * std::cos(facing), 110 + 2 * std::sin(facing));
        // Half a turn from the figure's heading makes the hero look back at it. The sum is left
        // unwrapped and may exceed pi.
        ctx.hero.rotation.z = figt_h::w(facing + kFigPi);
        // A single update is enough to take the interaction, so callers check for kTalking
        // straight after this call.
        update();
    }
    // The conversation runs out with the result while a level change is
    // pending (the figure holds); the next update() ends the talk.
    void finish(uint16_t result) {
        // The hero leaves first; were he still in front, the ticks after the ending could start a
        // new talk.
        hero_at(160, 100);
        // The lock and the pending flow are set together: the tick below drops the lock, and the
        // flow keeps the figure from ending the talk in that same tick.
        game().interaction_lock = 1;
        game().flow_mode = 2;
        update();
        // A failed ASSERT leaves only this helper, not the calling test, so the checks that follow
        // a failure here may fail as well.
        ASSERT_EQ(game().interaction_lock, 0);
        ASSERT_EQ(state(), figt_s::kTalking);
        game().flow_mode = 0;
        // Written after the holding tick, so that the next update() is the one that reads it.
        pvar_write_u16(ctx.table, kFigRow, figt_f::kResult, result);
    }
};

TEST(RavaziFigure, ProgressValue20DecidesTheTurnAtSetUpAndWhenSpokenTo) {
    // A list of 20 values ends at index 19, so value 20 doesn't exist; that case has to behave
    // like a value of 0.
    struct Case {
        const char* what;
        size_t progress_size;
        int32_t value;
        float after_setup, after_talk;
    };
    // 0.5 + pi - 2 pi is about -2.64, the opposite heading brought back into the range from -pi to
    // pi.
    const float turned = 0.5f + kFigPi - kFigTwoPi;
    for (const Case& c : {Case{"unset", 121, 0, turned, 0.5f}, Case{"a short list", 20, 0, turned, 0.5f},
                          Case{"set", 121, 3, 0.5f, 0.5f}}) {
        FigureRig r;
        r.game().interaction_values.assign(c.progress_size, 0);
        if (c.progress_size > 20) r.game().interaction_values[20] = c.value;
        // Must be set before the first update, as the set-up is what turns the figure round.
        r.moby(kFigRow).rotation.z = figt_h::w(0.5f);
        r.update();
        EXPECT_EQ(r.state(), figt_s::kWaiting) << c.what;
        EXPECT_EQ(r.heading(), c.after_setup) << c.what;
        // The field records whether the figure faces its proper way: 1 at once when value 20 is
        // set, otherwise 0 until the first talk turns it.
        EXPECT_EQ(figt_h::pvar_i32(r.ctx.table, kFigRow, figt_f::kFacing), c.value != 0 ? 1 : 0) << c.what;
        // The current heading is used, not 0.5, so the hero is in front of the figure even when it
        // was turned. The talk then brings -2.64 back to exactly 0.5, while a figure that was
        // never turned keeps its 0.5.
        r.speak(r.heading());
        ASSERT_EQ(r.state(), figt_s::kTalking) << c.what;
        EXPECT_EQ(r.heading(), c.after_talk) << c.what;
        EXPECT_EQ(figt_h::pvar_i32(r.ctx.table, kFigRow, figt_f::kFacing), 1) << c.what;
        // Spoken to again, it keeps the heading it has.
        r.finish(0);
        r.update();
        r.speak(r.heading());
        ASSERT_EQ(r.state(), figt_s::kTalking) << c.what;
        EXPECT_EQ(r.heading(), c.after_talk) << c.what;
    }
}

TEST(RavaziFigure, SetUpCopiesTheHeroLookSetsItsBandAndClearsTheEntryForAnOwner) {
    for (const bool owner : {false, true}) {
        FigureRig r;
        // Ownership is kept in three places, and each test sets the one its step reads: the set-up
        // and the wait look at this inventory copy, the choice of message looks at
        // ctx.hero.owned_items, and a gift is written to game().owned_items.
        r.inventory.bytes[kRavaziFigureItem] = owner ? 1 : 0;
        r.moby(0).colour = {1, 2, 3, 4};
        r.moby(0).render_word = 77;
        r.update();
        const MobyRecord& m = r.moby(kFigRow);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4})) << owner;
        EXPECT_EQ(m.render_word, 77u) << owner;
        // The band is 0.2 to either side of the figure's own height 8, so 7.8 to 8.2.
        EXPECT_EQ(m.ground_band[0].to_host(), 8.0f - 0.2f);
        EXPECT_EQ(m.ground_band[1].to_host(), 8.0f + 0.2f);
        // 0xFFFF means that there is no entry left. Without the item the 0 from the rig stays.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kFigRow, figt_f::kEntry), owner ? 0xFFFFu : 0u) << owner;
        // The set-up leaves a block that already has its full length at that length.
        EXPECT_EQ(m.pvars.size(), figt_f::kBlock);
    }
    // Without the hero found, or with his slot just past the table, its
    // look stays as it was.
    for (const bool found : {false, true}) {
        // The slot is past the table in both passes, so with found true the bound on the slot
        // alone has to stop the copy.
        FigureRig away;
        away.ctx.hero_found = found;
        // The size itself is the smallest index that is out of range, which catches a bound that
        // is off by one.
        away.ctx.hero_slot = away.ctx.table.size();
        away.moby(kFigRow).colour = {9, 8, 7, 6};
        away.update();
        // The figure still goes on to its waiting state, as the check below shows: a missing hero
        // costs it the copied look and nothing else.
        EXPECT_EQ(away.moby(kFigRow).colour, (std::array<uint8_t, 4>{9, 8, 7, 6})) << found;
        EXPECT_EQ(away.state(), figt_s::kWaiting) << found;
    }
}

TEST(RavaziFigure, TheClass1012MobyIsWokenOnlyForADoneGroup) {
    struct Case {
        const char* what;
        bool table_done, reset_queued;
        uint32_t want;
    };
    // A group counts as done in two ways: its state is 255, or a reset for it is already in the
    // queue. The second matters because the state table is still 0 while the request waits.
    for (const Case& c : {Case{"open", false, false, 0}, Case{"table 255", true, false, 1},
                          Case{"reset queued", false, true, 1}}) {
        FigureRig r;
        if (c.table_done) r.groups.states[kFigGroup] = 255;
        // Kind 2 with the figure's own group 6, the same request that an ending with a result
        // other than 2 queues.
        if (c.reset_queued) r.game().flow_requests.push_back({2, kFigGroup});
        r.update();
        EXPECT_EQ(r.linked_woken(), c.want) << c.what;
        EXPECT_EQ(r.state(), figt_s::kWaiting) << c.what;
    }
}

TEST(RavaziFigure, ATalkPlacesTheHeroAheadFacingTheFigureAndStopsItsAnimation) {
    FigureRig r;
    // With value 20 set, the set-up doesn't turn the figure, so the heading -1.0 given below is
    // the one the talk uses.
    r.game().interaction_values[20] = 1;
    r.moby(kFigRow).rotation.z = figt_h::w(-1.0f);
    r.update();
    r.speak(-1.0f);
    ASSERT_EQ(r.state(), figt_s::kTalking);
    const InteractionSpot& spot = r.game().interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    // With a heading of -1.0 this is about (111.46, 107.73): 2.7 units along the heading, not the
    // 2 units at which the hero stood when he spoke.
    EXPECT_EQ(spot.position[0].to_host(), 110.0f + 2.7f * std::cos(-1.0f));
    EXPECT_EQ(spot.position[1].to_host(), 110.0f + 2.7f * std::sin(-1.0f));
    EXPECT_EQ(spot.position[2].to_host(), 8.0f);
    // -1.0 + pi is about 2.14, below pi, so this heading needs no wrap.
    EXPECT_EQ(spot.heading.to_host(), -1.0f + kFigPi);
    EXPECT_EQ(r.moby(kFigRow).anim.speed.to_host(), 0.0f);
    // Facing 3.0, the placement faces back across -pi.
    FigureRig w;
    w.game().interaction_values[20] = 1;
    w.moby(kFigRow).rotation.z = figt_h::w(3.0f);
    w.update();
    w.speak(3.0f);
    ASSERT_EQ(w.state(), figt_s::kTalking);
    // 3.0 + pi is about 6.14, beyond pi, so a full turn is taken off and about -0.14 is left.
    EXPECT_EQ(w.game().interaction_spot.heading.to_host(), (3.0f + kFigPi) - kFigTwoPi);
}

TEST(RavaziFigure, ResultTwoGivesTheItemSwitchesOnAndMovesTheHero) {
    for (const bool owned_before : {false, true}) {
        FigureRig r;
        // This list decides which pickup message is shown. The inventory copy stays empty, so the
        // figure's set-up is the same in both passes.
        r.ctx.hero.owned_items[kRavaziFigureItem] = owned_before ? 1 : 0;
        r.update();
        r.speak(r.heading());
        r.finish(kRavaziFigureItemResult);
        // Read after finish() and just before the ending tick, so the two messages counted below
        // belong to that tick alone.
        const int32_t seq = r.game().message_seq;
        r.update();
        EXPECT_EQ(r.state(), figt_s::kWaiting);
        EXPECT_EQ(r.moby(kFigRow).anim.speed.to_host(), 1.0f);
        EXPECT_EQ(r.game().owned_items[kRavaziFigureItem], 1);
        bool logged = false;
        // The whole log is searched, so the gift may stand anywhere among other changes.
        for (const ProgressChange& c : r.game().change_log)
            logged |= c == ProgressChange{ProgressKind::GiveItem, 1, 0, kRavaziFigureItem, 0};
        EXPECT_TRUE(logged);
        EXPECT_EQ(r.game().message_seq, seq + 2) << "the pickup message, then 3015";
        // Only the last message is kept here, so this also fixes the order: the pickup message
        // comes first and is then replaced.
        EXPECT_EQ(r.game().message_id, kRavaziFigureMessage);
        EXPECT_EQ(r.game().message_frames, 180u);
        EXPECT_EQ(r.moby(kFigSwitchRow).state, 1);
        // 44 is the switch's spawn id. Being switched on is recorded there as well as in its
        // state.
        EXPECT_TRUE(r.game().respawn_ids.contains(44));
        EXPECT_EQ(r.game().restart_record.set, 1);
        // The checkpoint takes its position and heading from placed record 5, at (100, 120, 8)
        // with 0.75, and not from where the hero or the figure stands.
        EXPECT_EQ(r.game().restart_record.position[1].to_host(), 120.0f);
        EXPECT_EQ(r.game().restart_record.rotation[2].to_host(), 0.75f);
        EXPECT_EQ(r.requests(5), 1u);
        // Unlike the other results, this ending neither resets the group nor wakes the linked
        // moby.
        EXPECT_EQ(r.requests(2), 0u);
        EXPECT_EQ(r.linked_woken(), 0u);
        EXPECT_EQ(r.game().hero_pose.set, 1);
        // The cache is optional, so it must hold a value before the line below reads through it;
        // hence ASSERT.
        ASSERT_TRUE(r.game().hero_snapshot_cache.has_value());
        const HeroSnapshot& s = r.game().hero_snapshot_cache->second;
        EXPECT_EQ(s.pose_position[0].to_host(), 100.0f);
        EXPECT_EQ(s.pose_heading[0].to_host(), 0.75f);
        EXPECT_EQ(s.overrides[0].word_arg, 0u) << "the placement carries the value 0";
        bool scene = false;
        for (const SceneRequest& q : r.game().scene_requests) scene |= q.code == scene_kind::kPlacement;
        EXPECT_TRUE(scene) << "with its scene request";
    }
    // The first message is entry 2, or 39 for a hero who owned the item.
    for (const bool owned_before : {false, true}) {
        FigureRig r;
        r.ctx.hero.owned_items[kRavaziFigureItem] = owned_before ? 1 : 0;
        r.update();
        r.speak(r.heading());
        r.finish(kRavaziFigureItemResult);
        r.game().message_id = 0;
        r.game().message_frames = 0;
        auto tables = std::make_shared<TalkTables>(*r.game().level_tables);
        // The entry that must not be used is blanked, so the count of two messages holds only if
        // the figure reads the other one: entry 39 for an owner, entry 2 otherwise.
        tables->item_messages[owned_before ? 2 : 39] = -1;
        r.game().level_tables = tables;
        const int32_t seq = r.game().message_seq;
        r.update();
        EXPECT_EQ(r.game().message_seq, seq + 2) << owned_before;
    }
}

TEST(RavaziFigure, WithoutAPlacedRecordTheHeroStaysAndNoCheckpointIsStored) {
    // -1 is no record at all, and 9 lies past the appended record 5.
    for (const int32_t place : {-1, 9}) {
        FigureRig r;
        r.set_i(figt_f::kPlace, place);
        r.update();
        r.speak(r.heading());
        r.finish(kRavaziFigureItemResult);
        r.update();
        EXPECT_EQ(r.game().restart_record.set, 0) << place;
        EXPECT_EQ(r.game().hero_pose.set, 0) << place;
        // The placed record only supplies the position: the request and the item don't depend on
        // it.
        EXPECT_EQ(r.requests(5), 1u) << place;
        EXPECT_EQ(r.game().owned_items[kRavaziFigureItem], 1) << place;
    }
}

TEST(RavaziFigure, AnyOtherResultQueuesTheGroupWakesTheLinkAndStoresTheCheckpointOnly) {
    struct Case {
        uint16_t result;
        uint8_t group;
        size_t resets;
    };
    // Results 0 and 3 show that the test is for 2 and not for any non-zero value. The group 255
    // case queues no reset but still wakes the link and stores the checkpoint.
    for (const Case& c : {Case{0, kFigGroup, 1}, Case{3, kFigGroup, 1}, Case{1, 255, 0}}) {
        FigureRig r;
        // Changed before the set-up tick, so the figure has no group during its whole run.
        r.moby(kFigRow).respawn_group = c.group;
        r.update();
        r.speak(r.heading());
        r.finish(c.result);
        const int32_t seq = r.game().message_seq;
        // Baselines taken just before the ending tick: no message and no progress change may come
        // from it.
        const size_t changes = r.game().change_log.size();
        r.update();
        EXPECT_EQ(r.state(), figt_s::kWaiting) << c.result;
        EXPECT_EQ(r.requests(2), c.resets) << c.result;
        EXPECT_EQ(r.requests(5), 0u) << c.result;
        EXPECT_EQ(r.linked_woken(), 1u) << c.result;
        EXPECT_EQ(r.game().restart_record.set, 1) << c.result;
        EXPECT_EQ(r.game().message_seq, seq) << c.result;
        EXPECT_EQ(r.game().change_log.size(), changes) << c.result;
        EXPECT_EQ(r.game().owned_items[kRavaziFigureItem], 0) << c.result;
        EXPECT_EQ(r.moby(kFigSwitchRow).state, 0) << c.result;
        EXPECT_EQ(r.game().hero_pose.set, 0) << c.result;
    }
}

TEST(RavaziFigure, ItStaysInTheTalkWhileALevelFlowIsPendingOrTheTalkGoesOn) {
    // Two separate reasons to hold: a pending level flow, or an interaction that is still active
    // and belongs to this figure.
    for (const bool flow : {true, false}) {
        FigureRig r;
        r.update();
        r.speak(r.heading());
        ASSERT_EQ(r.state(), figt_s::kTalking);
        // The result is already 2 during the hold, so the missing item below is due to the hold
        // alone.
        pvar_write_u16(r.ctx.table, kFigRow, figt_f::kResult, kRavaziFigureItemResult);
        if (flow) {
            r.game().flow_mode = 2;
        } else {
            r.game().interaction_active = 1;
            // The active interaction names the figure's row, which makes it this figure's own
            // talk.
            r.game().interaction_moby = kFigRow;
        }
        for (int k = 0; k < 5; ++k) r.update();
        EXPECT_EQ(r.state(), figt_s::kTalking) << flow;
        EXPECT_EQ(r.game().owned_items[kRavaziFigureItem], 0) << flow;
        EXPECT_EQ(r.moby(kFigRow).anim.speed.to_host(), 0.0f) << flow;
        // Both reasons are cleared whichever one was set; the very next tick then ends the talk
        // with the result that has been waiting.
        r.game().flow_mode = 0;
        r.game().interaction_active = 0;
        r.update();
        EXPECT_EQ(r.state(), figt_s::kWaiting) << flow;
        EXPECT_EQ(r.game().owned_items[kRavaziFigureItem], 1) << flow;
    }
}

TEST(RavaziFigure, AnOwnerSwitchesTheClass997MobyOnOnceAndADoneGroupHoldsTheTalk) {
    FigureRig r;
    r.inventory.bytes[kRavaziFigureItem] = 1;
    r.update();
    // The first tick does only the set-up; an owner's switch is handled from the first waiting
    // tick on, which is why a second update follows.
    EXPECT_EQ(r.moby(kFigSwitchRow).state, 0) << "not in the set-up";
    r.update();
    EXPECT_EQ(r.moby(kFigSwitchRow).state, 1);
    EXPECT_TRUE(r.game().respawn_ids.contains(44));
    // State 2 stands for a switch that has moved on by itself. Setting it back to 1 on each
    // waiting tick would restart it.
    r.moby(kFigSwitchRow).state = 2;
    r.update();
    EXPECT_EQ(r.moby(kFigSwitchRow).state, 2) << "only from state 0";
    // With the group done it is woken and does not take the interaction.
    r.groups.states[kFigGroup] = 255;
    // The hero stands as in any talk, but for an owner a done group comes first: the link is woken
    // and the figure goes on waiting.
    r.speak(r.heading());
    EXPECT_EQ(r.state(), figt_s::kWaiting);
    EXPECT_EQ(r.linked_woken(), 1u);
    EXPECT_EQ(r.game().interaction_spot.flag, 0);
    // Without the item the group is not looked at in the wait.
    FigureRig n;
    n.update();
    // Marked done only after the set-up, which would otherwise wake the link itself and hide what
    // the wait does.
    n.groups.states[kFigGroup] = 255;
    n.speak(n.heading());
    EXPECT_EQ(n.state(), figt_s::kTalking);
    EXPECT_EQ(n.linked_woken(), 0u);
}

TEST(RavaziFigure, LinksOfAnotherClassOrPastTheTableAreLeftAlone) {
    // -2 stands for the row just past the table.
    for (const int32_t given : {int32_t(kFigLinkedRow), -1, 9999, -2}) {
        FigureRig r;
        // The table has six rows, so -2 becomes 6, the first index that is out of range.
        const int32_t link = given == -2 ? int32_t(r.ctx.table.size()) : given;
        r.set_i(figt_f::kSwitch, link);
        r.set_i(figt_f::kLinked, link == int32_t(kFigLinkedRow) ? int32_t(kFigSwitchRow) : link);
        const std::vector<uint8_t> before = r.moby(kFigLinkedRow).pvars;
        // With the group done from the start, the set-up tries to wake the link and the ending
        // tries to work the switch, so both links are put to use in one run.
        r.groups.states[kFigGroup] = 255;
        r.update();
        r.speak(r.heading());
        r.finish(kRavaziFigureItemResult);
        r.update();
        EXPECT_EQ(r.moby(kFigLinkedRow).pvars, before) << link;
        EXPECT_EQ(r.moby(kFigLinkedRow).state, 1) << link;
        EXPECT_EQ(r.moby(kFigSwitchRow).state, 0) << link;
    }
}

TEST(RavaziFigure, ASwitchInRowZeroIsSwitchedOn) {
    FigureRig r;
    // Row 0 is a valid link, so the figure may not take 0 to mean that there is none.
    r.set_i(figt_f::kSwitch, 0);
    // Row 0 gets the switch's class, since a link to another class is left alone.
    r.moby(0).class_id = kRavaziFigureSwitchClass;
    r.moby(0).state = 0;
    r.inventory.bytes[kRavaziFigureItem] = 1;
    r.update();
    // The first update is the set-up; the switch is worked in the second.
    r.update();
    EXPECT_EQ(r.moby(0).state, 1);
}

// In a big-head scene its joint 1 (of class 909 only) grows to 2.0, even
// behind an actor of another class.
TEST(RavaziFigure, InABigHeadSceneOnlyItsHeadGrows) {
    FigureRig r;
    GameState& g = r.game();
    g.scene_state = 2;
    g.option_bytes[0] = 1;
    // Both classes get the same map, whose entry 1 is joint 5, so only the check on the class can
    // keep the other actor's head from growing.
    g.class_map_c[kRavaziFigureClass] = {3, 5};
    g.class_map_c[0] = {3, 5};
    r.moby(5).class_id = 0;
    r.moby(5).state = 1;
    PendingScene scene;
    scene.actors.resize(2);
    // The other class comes first in the list, so a search that stopped at the first actor would
    // pick row 5.
    scene.actors[0].moby = 5;
    scene.actors[1].moby = kFigRow;
    g.pending_scene = scene;
    r.update();
    EXPECT_EQ(g.big_head_actor, std::optional<uint64_t>(kFigRow));
    const MobyRecord& m = r.moby(kFigRow);
    // The keys and the manipulators run in parallel: the place of the key is the index of its
    // manipulator.
    const auto key = std::find(m.manipulator_keys.begin(), m.manipulator_keys.end(), kBigHeadKey);
    ASSERT_NE(key, m.manipulator_keys.end());
    const JointManipulator& big = m.manipulators.at(size_t(key - m.manipulator_keys.begin()));
    EXPECT_EQ(big.joint, 5);
    for (const formats::Ps2Float& v : big.scale) EXPECT_EQ(v.to_host(), 2.0f);
}

TEST(RavaziFigure, TheRowLeavesTheStandIn) {
    // The registry row for class 909 must lead to the figure's own routine.
    EXPECT_EQ(test::only_row_routine("U145 909"), &voruziz_bolt_update);
}

// The hero walks about in front of the figure, talks to it at tick 40 (an
// ordinary end at tick 100), again at tick 300 (result 2 at tick 360: the
// item, the switch and the move) and walks about again. One digest a tick
// over the figure, its switch and the requests.
struct FigureRun : FigureRig {
    // The order within a tick matters: the hero, the flow and the result are set first and
    // update() comes last, so the figure reacts to an event in the same tick.
    void tick(uint64_t t) {
        const float a = 0.01f * static_cast<float>(t);
        // The pose is set for one tick only. From 41 to 89 and from 301 to 349 the hero is left
        // where he stood, and the walk resumes after ticks 120 and 380.
        if (t == 40 || t == 300) speak_pose();
        else if (t < 40 || (t > 120 && t < 300) || t > 380) hero_at(110 + 5 * std::cos(a), 110 + 5 * std::sin(a));
        // He moves for 25 ticks and stands for 25, so the digests cover both a walking and a
        // standing hero.
        ctx.hero.frame_displacement = figt_h::point(t % 50 < 25 ? 0.05f : 0.0f, 0, 0);
        // As in finish(): the lock is dropped while a flow is pending, and the figure holds for
        // ten ticks until the flow is cleared at 100 or 360.
        if (t == 90 || t == 350) {
            hero_at(160, 100);
            game().interaction_lock = 1;
            game().flow_mode = 2;
        }
        if (t == 100 || t == 360) {
            game().flow_mode = 0;
            pvar_write_u16(ctx.table, kFigRow, figt_f::kResult, t == 100 ? 1 : kRavaziFigureItemResult);
        }
        if (t == 200) inventory.bytes[kRavaziFigureItem] = 0;
        // From here on the inventory copy names the hero an owner, so the remaining ticks take the
        // owner's way through the wait, with the switch already on since tick 360.
        if (t == 365) inventory.bytes[kRavaziFigureItem] = 1;
        update();
    }
    // The same pose as speak() but without its update(), since tick() makes the one update itself;
    // a second would put the frame count out of step.
    void speak_pose() {
        const float h = heading();
        hero_at(110 + 2 * std::cos(h), 110 + 2 * std::sin(h));
        ctx.hero.rotation.z = figt_h::w(h + kFigPi);
    }
};

// The name and the tick count must agree with the run below. A change to what the figure does, to
// the fields digested or to their order changes these values.
const test::GoldenDigests kFigureGoldens[] = {
    {"FigureRun", 600, 0x508dc0f5f8597a97,
     {0xc4f02a7dd6224612, 0x394ff44b0aacc4f3, 0x033fa741bf5467c8, 0x6399d60a5efacd68, 0x01c11d65b46eb2e3,
      0x0ceef33ef0dab651, 0x00bff30600f98800, 0xd5f7eed1583cd83d, 0x15752eaa0725727d, 0xb4f3a4f6a4e7eda6,
      0xa7e3029b884d2a78}},
};

TEST(RavaziFigureHeadless, TwoTalksRunRepeatablyAndAsPinned) {
    FigureRun probe;
    // A plain run first shows that the script does what it is meant to: one reset from the first
    // ending and one kind-5 request from the second. Otherwise the digests could pin a run in
    // which no talk took place.
    for (uint64_t t = 0; t < 600; ++t) probe.tick(t);
    EXPECT_EQ(probe.game().owned_items[kRavaziFigureItem], 1);
    EXPECT_EQ(probe.moby(kFigSwitchRow).state, 1);
    EXPECT_EQ(probe.requests(5), 1u);
    EXPECT_EQ(probe.requests(2), 1u);
    // Each run builds its own rig, so nothing carries over from the first run to the second.
    auto build = [] { return std::make_unique<FigureRun>(); };
    auto tick = [](std::unique_ptr<FigureRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<FigureRun>& v) {
        for (uint64_t s : {kFigRow, kFigSwitchRow}) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.speed, m.manipulators);
        }
        const GameState& g = v->game();
        d.add(g.interaction_spot.flag, g.interaction_spot.heading, g.interaction_lock, g.hero_pose.set,
              uint64_t{g.flow_requests.size()}, g.message_seq, g.message_id, g.restart_record.set);
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFigureGoldens, "FigureRun", digests));
    // A digest that never changed would also repeat itself; more than 300 different values in 600
    // ticks show that it follows the run.
    EXPECT_GT(test::distinct_digests(digests), 300u) << test::distinct_digests(digests);
}

}  // namespace
}  // namespace qz::game
