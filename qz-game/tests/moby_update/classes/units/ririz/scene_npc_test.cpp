// The scene character of level 6: item 29 owned removes it at once, the
// step forward (at once or when the dialog starts), the crawler group that
// holds the dialog back, a dialog ending below answer 2 and on 2, the
// cut-scene's camera line, fade and end, the hero's phase 15 that sends it
// away, and a headless run of the conversation and the cut-scene, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/scene_npc.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace snp = scene_npc_pvar;
namespace sns = scene_npc_state;

constexpr uint64_t kNpc = 3, kLinkA = 4, kLinkB = 5, kCrawlerA = 6, kCrawlerB = 7;
constexpr uint8_t kCrawlerGroup = 2;
// The steps tested below are 2 units from here, so 120 becomes 122 exactly and several checks can
// compare x without a tolerance.
constexpr std::array<float, 3> kNpcAt = {120.0f, 100.0f, 8.0f};

// The character in row 3 facing +x on the arena floor; links A (row 4) and B
// (row 5) waiting in state 6 with blocks of 64 bytes; crawlers of class 827
// in rows 6 and 7 forming group 2, both removed; the long-range cuboid is the
// arena's cuboid 0. Its script: entry 0 moves on to entry 2, which ends on
// itself, both starting as the hero comes near. The item messages 29 and
// 66; help slot 44 on; the hero far.
struct NpcRig : test::UnitArena {
    // Advanced after it is copied into the context, so once a tick has run its own number is frame
    // - 1. The check of the hero pose at the end of the cut-scene relies on that.
    uint64_t frame = 1;
    NpcRig() : UnitArena(8) {
        animated(kSceneNpcClass, 3, 20);
        MobyRecord& m = moby(kNpc);
        m.class_id = kSceneNpcClass;
        m.state = 0;
        m.respawn_group = 255;
        m.position = {f(kNpcAt[0]), f(kNpcAt[1]), f(kNpcAt[2]), f(1)};
        m.rotation = {f(0), f(0), f(0), f(0)};
        // Only the first three diagonal cells are set. Elements 0 to 2 form the row the step
        // forward follows, so the identity sends it along +x whatever the heading in rotation.z.
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = f(1.0f);
        // Must come before the word() calls further down, since filling the block again would wipe
        // the links, the cuboid and the group written into it.
        m.pvars.assign(snp::kBlock, 0);
        talker(kNpc, 0);
        // The tables are copied, edited and put back under a new pointer, so a holder of the old
        // pointer keeps its unedited set.
        auto tables = std::make_shared<TalkTables>(*game().level_tables);
        // One list of three entries. The third number is the entry that follows: 2 for entry 0,
        // and 2 again for entry 2, which is how it ends on itself.
        tables->node_lists = {{InteractionEntry{5, 7, 2, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1},
                               InteractionEntry{6, 8, 2, 0, 0, 0, 0, 1}}};
        // Every message is -1 except the two given here. Their distinct numbers let the cut-scene
        // test tell which one was chosen.
        tables->item_messages.assign(74, -1);
        tables->item_messages[29] = 9029;
        tables->item_messages[66] = 9066;
        game().level_tables = tables;
        word(snp::kLinkA, int32_t(kLinkA));
        word(snp::kLinkB, int32_t(kLinkB));
        word(snp::kTalkCuboid, test::kUnitCuboidA);
        word(snp::kBlockingGroup, kCrawlerGroup);
        for (uint64_t r : {kLinkA, kLinkB}) {
            moby(r).state = 6;
            moby(r).pvars.assign(64, 0);
        }
        for (uint64_t r : {kCrawlerA, kCrawlerB}) {
            moby(r).class_id = kSceneNpcBlocker;
            moby(r).state = 254;
        }
        group(kCrawlerGroup, {kCrawlerA, kCrawlerB});
        // Sized so that index 29 exists and reads as not owned. The next array does the same for
        // index 47, the value that says the talk was had before.
        game().owned_items.assign(37, 0);
        game().interaction_values.assign(121, 0);
        std::vector<uint16_t> help(300, 1);
        game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(help);
        // About 58 units from the character, well beyond the reaches of 2.5 and 3.7, so no dialog
        // opens while a test merely lets time pass.
        hero_at(150, 150);
    }
    // The cast keeps the bits, so a negative value such as link -1 or an out-of-range group
    // reaches the block unchanged.
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kNpc, offset, uint32_t(v)); }
    float pf(uint64_t offset) { return pvar_read_word(ctx.table, kNpc, offset).to_host(); }
    MobyRecord& npc() { return moby(kNpc); }
    void tick() {
        ctx.frame = frame++;
        scene_npc_update(ctx, kNpc);
    }
    // The dialog closed by the message box.
    void close_dialog() { game().interaction_lock = 1; }
    bool owns_dialog() { return game().interaction_active == 1 && game().interaction_moby == kNpc; }
    // Set up, the delay run out, the hero beside it.
    void ready() {
        tick();
        for (int i = 0; i < 45; ++i) tick();
        hero_at(kNpcAt[0] + 2.0f, kNpcAt[1]);
    }
    // Talks until the dialog ends on entry 2 and the cut-scene starts.
    void to_cut_scene() {
        ready();
        for (int i = 0; i < 40 && npc().state != sns::kCutScene; ++i) {
            if (owns_dialog()) close_dialog();
            tick();
        }
        ASSERT_EQ(npc().state, sns::kCutScene);
    }
};

TEST(RirizSceneNpc, TheRegistryRowRunsTheCharacter) {
    const auto routines = unit_routines();
    // Counting the matches makes the test fail when the name is absent, where the comparison
    // inside the loop would never run, and also when two rows carry it.
    size_t found = 0;
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U233 1105") {
            EXPECT_EQ(routines[i], &scene_npc_update);
            ++found;
        }
    EXPECT_EQ(found, 1u);
}

TEST(RirizSceneNpc, FlagTwentyNineSetRemovesItOnItsFirstTickAndNothingElse) {
    NpcRig r;
    // This is the game's own list of items, not the hero's copy in the context. The cut-scene test
    // sets that other copy and the character stays.
    r.game().owned_items[29] = 1;
    r.tick();
    EXPECT_TRUE(r.gone(kNpc));
    EXPECT_EQ(r.moby(kLinkA).state, 6);
    EXPECT_EQ(r.moby(kLinkA).scene_state, 0);
    EXPECT_EQ(r.moby(kLinkB).scene_state, 0);
    EXPECT_TRUE(r.game().change_log.empty());
}

// Value 47 decides the case. When it is 1, the set-up tick itself moves x from 120 to 122 and
// clears the pending step; when it is 0, x stays and the step is left pending for the start of the
// dialog.
TEST(RirizSceneNpc, SetUpStepsForwardAtOnceOnlyWhenTheTalkWasHadBefore) {
    for (const bool talked : {false, true}) {
        SCOPED_TRACE(talked);
        NpcRig r;
        r.game().interaction_values[47] = talked ? 1 : 0;
        r.tick();
        EXPECT_EQ(r.npc().state, sns::kWaiting);
        EXPECT_EQ(r.npc().position.x.to_host(), talked ? kNpcAt[0] + 2.0f : kNpcAt[0]);
        // The floor under it (the arena's, at 8).
        EXPECT_NEAR(r.npc().position.z.to_host(), 8.0f, 1e-4f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kNpc, snp::kStepPending), talked ? 0 : 1);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kNpc, snp::kDelay), 45);
        EXPECT_EQ(r.npc().anim.target_sequence, talked ? 0 : 1);
        // A is switched in every case, B only without the step.
        EXPECT_EQ(r.moby(kLinkA).state, 8);
        EXPECT_EQ(r.moby(kLinkB).state, talked ? 6 : 8);
        EXPECT_EQ(r.npc().pvars.size(), snp::kBlock);
    }
}

// Calls the step directly, without a set-up tick, so the position change comes from this function
// alone. The row gives only a direction: its length is brought to 2, so (0, 3, 0) moves y by 2 and
// (-40, 0, 0) moves x from 120 to 118, where the floor is still at 8.
TEST(RirizSceneNpc, StepForwardFollowsTheFirstRowAndFindsNoFloorAsZero) {
    struct Case {
        const char* what;
        std::array<float, 3> row;
        float x, y;
        float z;
    };
    const Case cases[] = {
        {"along +x", {1, 0, 0}, kNpcAt[0] + 2.0f, kNpcAt[1], 8.0f},
        {"a long row is scaled to 2", {0, 3, 0}, kNpcAt[0], kNpcAt[1] + 2.0f, 8.0f},
        {"a zero row moves nothing", {0, 0, 0}, kNpcAt[0], kNpcAt[1], 8.0f},
        {"off the floor", {-40, 0, 0}, kNpcAt[0] - 2.0f, kNpcAt[1], 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcRig r;
        for (int i = 0; i < 3; ++i) r.npc().matrix[size_t(i)] = f(c.row[size_t(i)]);
        scene_npc_step_forward(r.ctx, kNpc);
        EXPECT_NEAR(r.npc().position.x.to_host(), c.x, 1e-5f);
        EXPECT_NEAR(r.npc().position.y.to_host(), c.y, 1e-5f);
        EXPECT_NEAR(r.npc().position.z.to_host(), c.z, 1e-4f);
    }
    // Beyond the arena's floor there is nothing: z becomes 0.
    NpcRig r;
    // The starting height of 8 is not kept when the search finds no floor, which is why z is set
    // to 8 here before the call.
    r.npc().position = {f(20), f(20), f(8), f(1)};
    scene_npc_step_forward(r.ctx, kNpc);
    EXPECT_EQ(r.npc().position.z.to_host(), 0.0f);
}

TEST(RirizSceneNpc, ALiveCrawlerOfTheGroupHoldsTheDialogButNotThePhaseTest) {
    struct Case {
        const char* what;
        uint8_t crawler_state;
        uint16_t crawler_class;
        int32_t group;
        bool opens;
    };
    // States 16, 253 and 254 do not count as alive, while state 1 does, and only for the blocker
    // class. The two out-of-range groups are 258 and -254, which both have 2 as their low byte;
    // 127 is the last number on the upper side that still works.
    const Case cases[] = {
        {"all removed", 254, kSceneNpcBlocker, kCrawlerGroup, true},
        {"one alive", 1, kSceneNpcBlocker, kCrawlerGroup, false},
        {"one in state 16", 16, kSceneNpcBlocker, kCrawlerGroup, true},
        {"one in state 253", 253, kSceneNpcBlocker, kCrawlerGroup, true},
        {"alive but another class", 1, 828, kCrawlerGroup, true},
        // Beyond -128..127 nothing blocks, even where the low byte names the group.
        {"alive, the group out of range", 1, kSceneNpcBlocker, 256 + kCrawlerGroup, true},
        {"alive, a negative group out of range", 1, kSceneNpcBlocker, -256 + kCrawlerGroup, true},
        {"alive, group 127", 1, kSceneNpcBlocker, 127, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcRig r;
        r.word(snp::kBlockingGroup, c.group);
        // Group 127 needs members of its own. Without them it would be empty and the case could
        // not show that the number is accepted.
        if (c.group == 127) r.group(127, {kCrawlerA, kCrawlerB});
        // Only the second crawler is changed and the first stays in state 254, so one live member
        // anywhere in the group is enough to hold the dialog.
        r.moby(kCrawlerB).state = c.crawler_state;
        r.moby(kCrawlerB).class_id = c.crawler_class;
        r.ready();
        // Set after ready(), because the set-up tick switches this link to 8. From state 2, phase
        // 15 is expected to take it to 4.
        r.moby(kLinkA).state = 2;
        r.ctx.hero.state_phase = 15;
        r.tick();
        EXPECT_EQ(r.npc().state, c.opens ? sns::kDialog : sns::kWaiting);
        EXPECT_EQ(r.owns_dialog(), c.opens);
        // The phase test runs whatever holds the dialog.
        EXPECT_EQ(r.moby(kLinkA).state, 4);
        // While held the delay does not count down either.
        if (!c.opens) { EXPECT_EQ(pvar_read_u16(r.ctx.table, kNpc, snp::kDelay), 45); }
    }
}

// Reach is 2.5 after the set-up tick and 3.7 after the first waiting tick. The long range is then
// switched on for one tick and off again, so that the hero, still about 45 units away, opens
// nothing while the delay runs out.
TEST(RirizSceneNpc, TheDialogStartSetsTheTalkSpotStepsForwardAndReachFollowsTheCuboid) {
    NpcRig r;
    r.tick();
    EXPECT_EQ(r.pf(snp::kReach), 2.5f);
    r.tick();
    EXPECT_EQ(r.pf(snp::kReach), 3.7f);
    // The long-range reach: byte 8 set and the hero inside cuboid 0.
    at(r.npc().pvars, 8) = 1;
    r.hero_at(140, 140);
    r.tick();
    EXPECT_EQ(r.pf(snp::kReach), 255.0f);
    at(r.npc().pvars, 8) = 0;
    for (int i = 0; i < 45; ++i) r.tick();
    r.hero_at(kNpcAt[0] + 2.0f, kNpcAt[1] + 1.0f);
    r.tick();
    ASSERT_EQ(r.npc().state, sns::kDialog);
    EXPECT_EQ(r.npc().position.x.to_host(), kNpcAt[0] + 2.0f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kNpc, snp::kStepPending), 0);
    const InteractionSpot& spot = r.game().interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    // The spot is measured after the pending step: 120 + 2 for the step, then 2.2 ahead, gives
    // 124.2. Were the step taken after the spot was set, x would come out as 122.2.
    EXPECT_NEAR(spot.position[0].to_host(), kNpcAt[0] + 2.0f + 2.2f, 1e-5f);
    EXPECT_NEAR(spot.position[1].to_host(), kNpcAt[1], 1e-5f);
    // Heading 0 turned half round: pi, brought down by one full turn.
    EXPECT_EQ(spot.heading.to_host(), 3.1415927f - 6.2831855f);
}

TEST(RirizSceneNpc, TheTalkSpotLies2Point2AheadFacingBackForAnyHeading) {
    for (const float heading : {-2.5f, 0.7f, 2.0f}) {
        SCOPED_TRACE(heading);
        NpcRig r;
        r.game().interaction_values[47] = 1;  // no step when the dialog starts
        // The matrix is left as the identity, so the step at set-up still goes along +x. The
        // expected spot is therefore built from the character's current position and the heading
        // alone.
        r.npc().rotation.z = f(heading);
        r.ready();
        r.tick();
        ASSERT_EQ(r.npc().state, sns::kDialog);
        const InteractionSpot& spot = r.game().interaction_spot;
        const float x = r.npc().position.x.to_host(), y = r.npc().position.y.to_host();
        EXPECT_NEAR(spot.position[0].to_host(), x + 2.2f * std::cos(heading), 1e-5f);
        EXPECT_NEAR(spot.position[1].to_host(), y + 2.2f * std::sin(heading), 1e-5f);
        // The result is kept below pi by taking off a full turn: 0.7 gives 3.84 and then about
        // -2.44, while -2.5 gives about 0.64 and is left as it is.
        const float back = heading + 3.1415927f;
        EXPECT_NEAR(spot.heading.to_host(), back >= 3.1415927f ? back - 6.2831855f : back, 1e-6f);
    }
}

TEST(RirizSceneNpc, DialogResultsBelowTwoReturnToWaitingTwoStartsTheSceneOthersStay) {
    struct Case {
        int16_t result;
        uint8_t group;
        uint8_t state;
        size_t group_requests;
    };
    // Group 255 asks for nothing, whereas group 9 brings one request, and then only with a result
    // below 2. The cases with 2 and 3 also have group 9, to show that the result decides first.
    const Case cases[] = {{-1, 255, sns::kWaiting, 0}, {0, 9, sns::kWaiting, 1}, {1, 255, sns::kWaiting, 0},
                          {2, 9, sns::kCutScene, 0},   {3, 9, sns::kDialog, 0},  {-7, 255, sns::kWaiting, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        NpcRig r;
        r.tick();
        // The state and the result are forced by hand after set-up, so no real dialog is owned and
        // the next tick goes straight to judging the result.
        r.npc().state = sns::kDialog;
        r.npc().respawn_group = c.group;
        // The result is stored as 16 bits and must be read back with its sign. Read as unsigned,
        // -7 would be 65529 and would no longer count as below 2.
        pvar_write_u16(r.ctx.table, kNpc, snp::kResult, uint16_t(c.result));
        r.moby(kLinkB).state = 2;
        r.tick();
        EXPECT_EQ(r.npc().state, c.state);
        size_t groups = 0;
        for (const FlowRequest& q : r.game().flow_requests) groups += q.kind == 2;
        EXPECT_EQ(groups, c.group_requests);
        EXPECT_EQ(r.moby(kLinkB).state, c.result < 2 ? 4 : c.result == 2 ? 2 : 2);
        // Set-up left this at 1, as the talk was not had before, so 0 shows that the tick changed
        // it whichever result was given.
        EXPECT_EQ(r.npc().anim.target_sequence, 0);
    }
    // Held while the dialog is its own or a scene plays.
    for (const bool own : {true, false}) {
        NpcRig r;
        r.tick();
        r.npc().state = sns::kDialog;
        if (own) {
            r.game().interaction_active = 1;
            r.game().interaction_moby = kNpc;
        } else {
            r.game().flow_mode = 2;
        }
        // Result 2 would start the cut-scene on this tick if nothing held it, so staying in the
        // dialog state proves the hold.
        pvar_write_u16(r.ctx.table, kNpc, snp::kResult, 2);
        r.tick();
        EXPECT_EQ(r.npc().state, sns::kDialog);
    }
}

TEST(RirizSceneNpc, CutSceneStartGivesItemTwentyNineHoldsTheHeroAndCutsTheCamera) {
    for (const bool owned_before : {false, true}) {
        SCOPED_TRACE(owned_before);
        NpcRig r;
        // The hero's copy chooses the message: 9066 if the item is already there, 9029 otherwise.
        // The game's own list stays 0, as a 1 there would remove the character at set-up. Both
        // cases end with the game's entry at 1.
        r.ctx.hero.owned_items[29] = owned_before ? 1 : 0;
        r.ctx.hero.rotation.z = f(0.25f);
        r.to_cut_scene();
        const GameState& g = r.game();
        EXPECT_EQ(g.message_id, owned_before ? 9066 : 9029);
        EXPECT_EQ(g.owned_items[29], 1);
        ASSERT_FALSE(g.change_log.empty());
        EXPECT_EQ(g.change_log.back().kind, ProgressKind::GiveItem);
        EXPECT_EQ(g.change_log.back().index, 29u);
        EXPECT_EQ(g.flow_requests.back().kind, 5u);
        EXPECT_EQ(g.help_state.reset_word, 6005);
        EXPECT_EQ(g.help_state.pending_index, 44u);
        EXPECT_EQ(g.fade_level.to_host(), 1.0f);
        // The cut: a kind-0 command at the fixed point, and the camera there.
        bool cut = false;
        for (const SceneRequest& q : g.scene_requests)
            if (q.code == 0) {
                const ScenePoints& p = std::get<ScenePoints>(q.body);
                EXPECT_EQ(p.point[0].to_host(), 178.47f);
                EXPECT_EQ(p.second[2].to_host(), -1.77f);
                EXPECT_EQ(p.sub_kind, 1);
                cut = true;
            }
        EXPECT_TRUE(cut);
        EXPECT_EQ(r.ctx.view_position.y.to_host(), 319.76f);
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        EXPECT_EQ(s.overrides[0].word_arg, 114u);
        EXPECT_EQ(s.pose_heading[0].to_host(), 0.25f);
        EXPECT_EQ(r.npc().flags & 1, 1);
        EXPECT_EQ(r.npc().always_active, 0);
    }
}

TEST(RirizSceneNpc, BusyHelpGetsNoRequestAndNonFiniteHeroValuesAreLimited) {
    NpcRig r;
    r.game().help_state.busy = 1;
    r.tick();
    r.ctx.hero.rotation.z = f(std::numeric_limits<float>::infinity());
    r.npc().state = sns::kDialog;
    pvar_write_u16(r.ctx.table, kNpc, snp::kResult, 2);
    r.tick();
    // The value -1 means no request was made. An idle help would have received 6005 here, as the
    // test above shows.
    EXPECT_EQ(r.game().help_state.reset_word, -1);
    const HeroSnapshot& s = r.game().hero_snapshot_cache->second;
    EXPECT_TRUE(std::isfinite(s.pose_heading[0].to_host()));
}

TEST(RirizSceneNpc, LinksOutsideTheTableAreSkippedRowZeroIsALink) {
    struct Case {
        int32_t link;
        bool switched;
    };
    // The lower bound is inclusive: 0 is a real row, while -1 and 999 are passed over and set-up
    // still reaches the waiting state.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{999, false}}) {
        SCOPED_TRACE(c.link);
        NpcRig r;
        // The rig prepares only rows 4 and 5 as links, so row 0 needs the same block and the same
        // starting state before it can be switched to 8.
        r.moby(0).pvars.assign(64, 0);
        r.moby(0).state = 6;
        r.word(snp::kLinkA, c.link);
        r.tick();
        EXPECT_EQ(r.npc().state, sns::kWaiting);
        EXPECT_EQ(r.moby(0).state, c.switched ? 8 : 6);
    }
}

TEST(RirizSceneNpc, ShadowAndGroundBandOnlyWithTheShadowFlagWithin24OfTheCamera) {
    struct Case {
        const char* what;
        uint8_t flag;
        float camera_dx;
        bool shaded;
    };
    // The limit is strict: 20 is near enough but exactly 24 is not. The case at -20 shows that the
    // distance counts, not the side the camera is on.
    const Case cases[] = {{"near", 1, 20.0f, true}, {"just too far", 1, 24.0f, false}, {"no flag", 0, 5.0f, false},
                          {"behind", 1, -20.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcRig r;
        r.npc().always_active = c.flag;
        // The camera differs from the character in x only, so camera_dx is the whole distance. The
        // talk was not had before, so the set-up tick does not step and x remains 120.
        r.ctx.view_position = {f(kNpcAt[0] + c.camera_dx), f(kNpcAt[1]), f(kNpcAt[2]), f(1)};
        r.tick();
        EXPECT_EQ(r.npc().shadow_byte, c.shaded ? 19 : 0);
        // The band lies 0.2 above the floor: 8 + 0.2 = 8.2. Without the shadow it keeps its 0.
        EXPECT_NEAR(r.npc().ground_band[1].to_host(), c.shaded ? 8.2f : 0.0f, 1e-4f);
    }
}

// A plain model of the progress: the braked seek toward 1 at 1/36000 per
// tick squared, top speed 1/600.
struct NpcProgressModel {
    float d = 0, v = 0;
    void step() {
        const float a = 0.000027778f, top = 0.001666667f;
        const float left = 1.0f - d;
        // v * v / (2a) is the distance needed to stop. At top speed that is 0.05, so braking
        // begins near d = 0.95. Speeding up to the top takes 60 ticks and also covers about 0.05,
        // which makes the whole run roughly 660 ticks.
        if (v * v / a * 0.5f > std::fabs(left)) v = std::fmax(v - a, 0.0f);
        else v = std::fmin(v + a, std::fmin(std::sqrt(std::fabs(2.0f * a * left)), top));
        // Snaps to exactly 1 once the rest is no longer than one step, so the progress cannot
        // overshoot or creep toward the end.
        d = std::fabs(left) <= std::fabs(v) ? 1.0f : d + v;
    }
};

TEST(RirizSceneNpc, CutSceneDriftsAlongItsLineAndFadesOutOnlyPastTwoTenthsWithHelpQuiet) {
    struct Case {
        const char* what;
        int help_clears_after;  // ticks; -1 never
        float min_progress;
    };
    // The least progress follows from the clearing tick. With help quiet at once, the end waits
    // for 0.2. Clearing at tick 400 means about 0.05 + 340 / 600 = 0.62, so 0.6 is safely passed.
    // With no clearing, only the end of the line lets the scene finish.
    const Case cases[] = {{"help clears at once", 0, 0.2f}, {"help clears late", 400, 0.6f},
                          {"help never clears", -1, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpcRig r;
        r.to_cut_scene();
        NpcProgressModel model;
        int ticks = 0;
        float at_end = 0;
        while (r.npc().state == sns::kCutScene && ticks < 1200) {
            // ticks starts at 0, so a value of -1 never matches and the help stays pending.
            if (ticks == c.help_clears_after) r.game().help_state.reset_word = -1;
            // Emptied before each tick, so indexes 0 and 1 below, and the last request read after
            // the loop, belong to the newest tick.
            r.game().scene_requests.clear();
            r.tick();
            ++ticks;
            model.step();
            const float d = r.pf(snp::kProgress);
            EXPECT_NEAR(d, model.d, 2e-5f);
            ASSERT_GE(r.game().scene_requests.size(), 2u);
            EXPECT_EQ(r.game().scene_requests[0].code, 27);
            const ScenePoints& fixed = std::get<ScenePoints>(r.game().scene_requests[0].body);
            EXPECT_EQ(fixed.sub_kind, 1);
            EXPECT_EQ(fixed.value, 0);
            EXPECT_EQ(fixed.word, 0u);
            EXPECT_EQ(fixed.point[1].to_host(), 319.76f);
            EXPECT_EQ(fixed.second[1].to_host(), 0.18f);
            // The second request carries raw records, so the floats are copied out at offsets 4, 8
            // and 12. The first record holds the position and the second the 0.07, the pitch and
            // the yaw. At d = 1 the camera has moved from x 178.47 to about 172.55.
            const auto& recs = std::get<SceneRecordPair>(r.game().scene_requests[1].body).records;
            float x = 0, pitch = 0;
            std::memcpy(&x, recs[0].data() + 4, 4);
            std::memcpy(&pitch, recs[1].data() + 8, 4);
            EXPECT_NEAR(x, 178.47f - 5.919998f * d, 1e-3f);
            float y = 0, z = 0;
            std::memcpy(&y, recs[0].data() + 8, 4);
            std::memcpy(&z, recs[0].data() + 12, 4);
            EXPECT_NEAR(y, 319.76f - 3.75f * d, 1e-3f);
            EXPECT_NEAR(z, 146.31f - 1.0399933f * d, 1e-3f);
            EXPECT_NEAR(pitch, 0.18f - 0.050000012f * d, 1e-6f);
            float wide = 0, yaw = 0;
            std::memcpy(&wide, recs[1].data() + 4, 4);
            std::memcpy(&yaw, recs[1].data() + 12, 4);
            EXPECT_EQ(wide, 0.07f);
            EXPECT_NEAR(yaw, -1.77f + 0.55999994f * d, 1e-6f);
            // Checked only beyond a tenth of the way; what the link holds before that is left
            // open.
            if (d > 0.1f) { EXPECT_EQ(r.moby(kLinkA).scene_state, 1); }
            at_end = d;
        }
        ASSERT_EQ(r.npc().state, sns::kFadeBack);
        EXPECT_GE(at_end, c.min_progress);
        // Tells a run to the end of the line, about 660 ticks, from an early fade.
        if (c.help_clears_after < 0) { EXPECT_GT(ticks, 600); }
        EXPECT_EQ(r.game().fade_level.to_host(), 1.0f);
        const SceneRequest& last = r.game().scene_requests.back();
        EXPECT_EQ(last.code, 5);
        EXPECT_EQ(last.word, 0);
        EXPECT_EQ(r.game().hero_pose.value, r.frame - 1);
    }
}

TEST(RirizSceneNpc, FadeBackThenLeavesOnPhaseFifteenSwitchingB) {
    NpcRig r;
    r.game().help_state.reset_word = -1;
    r.to_cut_scene();
    // Needed a second time, because starting the cut-scene writes 6005 into this word. Without it
    // the scene would play to the end of its line.
    r.game().help_state.reset_word = -1;
    for (int i = 0; i < 1200 && r.npc().state == sns::kCutScene; ++i) r.tick();
    ASSERT_EQ(r.npc().state, sns::kFadeBack);
    int n = 0;
    while (r.npc().state == sns::kFadeBack && n < 100) {
        r.tick();
        ++n;
    }
    EXPECT_EQ(r.npc().state, sns::kLeave);
    // Fifteen steps of 1/15 leave a float's remainder; the sixteenth clears it.
    EXPECT_EQ(n, 16);
    // Ten ticks without phase 15 show that the leaving state waits and does not remove the
    // character by itself.
    for (int i = 0; i < 10; ++i) r.tick();
    EXPECT_FALSE(r.gone(kNpc));
    // State 2 lets the switch to 4 be seen on the same tick that removes the character.
    r.moby(kLinkB).state = 2;
    r.ctx.hero.state_phase = 15;
    r.tick();
    EXPECT_TRUE(r.gone(kNpc));
    EXPECT_EQ(r.moby(kLinkB).state, 4);
}

// ---- Headless ------------------------------------------------------------------

// The hero walks up at tick 60; the message box closes each dialog 20 ticks
// after it opens; the first ends below 2 and the talk goes on; the second
// ends on entry 2; the help closes 90 ticks into the scene; the hero's phase
// turns 15 at tick 560. 600 ticks.
struct NpcRun {
    NpcRig r;
    int open_for = 0;
    int scene_for = 0;
    // Every outside event is applied before the character's own tick, so it is seen on that same
    // tick. Tick 60 comes after the set-up and the 45 ticks of delay, so the hero finds the
    // character ready to talk.
    void tick(uint64_t t) {
        if (t == 60) r.hero_at(kNpcAt[0] + 2.0f, kNpcAt[1] + 0.5f);
        // The short circuit lets the count grow only on ticks with an open dialog, and it is reset
        // on closing so that the second dialog gets its full 20 ticks too.
        if (r.owns_dialog() && ++open_for >= 20) {
            r.close_dialog();
            open_for = 0;
        }
        // Testing for equality makes this fire once. At 90 ticks the progress is only about 0.1,
        // so the scene still goes on until it has passed 0.2.
        if (r.npc().state == sns::kCutScene && ++scene_for == 90) r.game().help_state.reset_word = -1;
        if (t == 560) r.ctx.hero.state_phase = 15;
        r.tick();
    }
};

// The pinned values depend on what is fed in here, so adding, dropping or reordering a field means
// new ones. For the change log, the flow requests and the scene requests only the number of
// entries goes in, not their contents.
void npc_digest(Digest& d, const std::unique_ptr<NpcRun>& run) {
    const GameState& g = run->r.game();
    for (const MobyRecord& m : run->r.ctx.table.records)
        d.add(m.state, m.position, m.rotation, m.scene_state, m.flags, m.anim.target_sequence, m.pvars);
    for (const auto& [address, word] : g.console_globals) d.add(address, word);
    for (const auto& [address, word] : g.console_words_b) d.add(address, word);
    for (const DeferredCall& c : g.deferred.calls) d.add(c.kind, c.value, c.argument);
    d.add(run->r.ctx.seed, g.fade_level, g.message_id, g.message_seq, g.help_state.reset_word,
          g.interaction_active, g.interaction_moby, g.interaction_lock, static_cast<uint64_t>(g.change_log.size()),
          static_cast<uint64_t>(g.flow_requests.size()), static_cast<uint64_t>(g.scene_requests.size()),
          run->r.ctx.view_position);
    // The snapshot is absent until something fills it, so its fields join the digest only from
    // then on.
    if (g.hero_snapshot_cache) {
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        d.add(g.hero_snapshot_cache->first, s.posed, s.pose_position);
        for (const HeroOverride& o : s.overrides) d.add(o.kind, o.word_arg);
    }
}

const test::GoldenDigests kNpcGoldens[] = {
    {"RirizSceneNpc", 600, 0x571fe35cf322ffc2,
     {0xc9bf91e5f670b443, 0xda18a35b4fdf8251, 0x86613f6d1c3ba759, 0x1ec8c8fba56d9573, 0xb50331b52dd1032c,
      0x7bb56004ab609f7f, 0x5d561fb045dcc195, 0x29cfb83fd73131d8, 0xa9f3a3f85a0fa8bb, 0x8db4875896e3f6fa,
      0xab609845060edaec}},
};

TEST(RirizSceneNpcHeadless, ConversationAndCutSceneRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<NpcRun>(); };
    const auto tick = [](std::unique_ptr<NpcRun>& run, uint64_t t) { run->tick(t); };
    const auto digests = test::run_headless(build, tick, npc_digest, 600);
    // The second run is built from scratch, so a difference points to state carried over between
    // runs or to a value that was never set.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, npc_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kNpcGoldens, "RirizSceneNpc", digests));
    // Guards against a run that stands still, which could repeat itself perfectly and yet show
    // nothing.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    auto run = build();
    std::vector<uint8_t> states;
    for (uint64_t t = 1; t <= 600; ++t) {
        run->tick(t);
        const uint8_t s = run->r.npc().state;
        // Repeats in a row are folded into one entry. The state is read after each tick, so the
        // starting 0 is missing: set-up has already turned it into 1. The pair 1, 2 appears twice
        // because the first dialog ends below 2, and the closing 253 is the removal.
        if (states.empty() || states.back() != s) states.push_back(s);
    }
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 253}));
}

}  // namespace
}  // namespace qz::game
