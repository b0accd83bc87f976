// The level-16 gift character: its start, the talk only from inside its
// cuboid and with the hero free (not busy, not in phase 15 or 22), the hand
// over once the talk is done (the hero put at the spot, help 16002, the
// pickup's text or its other text, pickup 33 and its log, the group request,
// the respawn point at the hero with non-finite values held at the float
// limit, the kind-5 step), the hold while a kind-2 flow or the dialog is
// on, the level values 112 and 113 set once each, and a headless run,
// pinned.
#include "qz-game/src/moby_update/classes/units/vazida/gift_npc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace vgt = vazida_gift_pvar;
namespace vgs = vazida_gift_state;

// The row of the character, used as the key of its interaction slot as well.
constexpr uint64_t kVgRow = 1;
constexpr int32_t kVgText = 500, kVgOtherText = 700;

// The character of level 16 at (20, 20, 3) with an automatic script in talk
// slot 0 and respawn group 4; cuboid 0 (half-size 3) round it is the talk
// cuboid, cuboid 1 at (40, 20, 3) the one that sets value 112. The level's
// text list holds 500 at 33 and 700 at 70. The hero starts far away.
struct VgRig {
    test::VoruzizLevel v;
    // The numbers add_cuboid hands back. They go into the character's block below, which is how it
    // finds its two cuboids.
    int32_t talk = 0, value = 0;
    VgRig() {
        v.level.game.current_level = 16;
        v.groups.level = 16;
        v.groups.states.fill(1);
        talk = v.add_cuboid(20, 20, 3, 3.0f);
        value = v.add_cuboid(40, 20, 3, 2.0f);
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges.assign(20, 4);
        tables->level_ranges[16] = 0;
        tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}}};
        v.level.game.level_tables = tables;
        v.level.game.interaction_slots[kVgRow] = 0;
        v.level.game.owned_items.assign(37, 0);
        // 71 entries make 70 the last valid index. The rest are -1, which stands for no text, so a
        // wrong index would show no message.
        v.level.game.item_texts.assign(71, -1);
        v.level.game.item_texts[33] = kVgText;
        v.level.game.item_texts[70] = kVgOtherText;
        MobyRecord& m = moby();
        m.class_id = kVazidaGiftClass;
        m.state = 0;
        m.respawn_group = 4;
        m.pvars.assign(16, 0);
        m.position = {Ps2Float::from_host(20), Ps2Float::from_host(20), Ps2Float::from_host(3), Ps2Float::from_host(1)};
        // The block is brought to its full size before the cuboid numbers are written, so both
        // land in the final block.
        pvar_extend(v.level.table, kVgRow, vgt::kBlock);
        test::put_i32(m, vgt::kTalkCuboid, talk);
        test::put_i32(m, vgt::kValueCuboid, value);
        v.put_hero(60, 60, 0);
    }
    MobyRecord& moby() { return v.moby(kVgRow); }
    GameState& game() { return v.level.game; }
    HeroRecord& hero() { return v.level.hero; }
    // A new context is built for each call and counts the frame on, so one call stands for one
    // frame.
    void update() {
        ServicesContext ctx = v.context();
        vazida_gift_npc_update(ctx, kVgRow);
    }
    // The snapshot the last update left (a new context would count the frame on).
    HeroSnapshot snapshot() const {
        // Before the first update there is no cached snapshot, and an empty one is returned
        // instead.
        const auto& cache = v.level.game.hero_snapshot_cache;
        return cache ? cache->second : HeroSnapshot{};
    }
    // Start, walk into the talk cuboid and talk.
    void talk_inside() {
        // Two updates are needed: the first is the start, and the second finds the hero inside. At
        // x 22 he is 2 from the centre, within the half-size of 3.
        update();
        v.put_hero(22, 20, 3);
        update();
    }
    // Counts the log entries that match in both kind and index. The tests use it to tell a value
    // set once from one set again on later ticks.
    size_t logged(ProgressKind kind, uint64_t index) const {
        size_t n = 0;
        for (const ProgressChange& c : v.level.game.change_log) n += c.kind == kind && c.index == index ? 1 : 0;
        return n;
    }
};

TEST(VazidaGift, TheStartFetchesTheScriptAndSetsTheRange) {
    VgRig r;
    r.update();
    EXPECT_EQ(r.moby().state, vgs::kWaiting);
    EXPECT_EQ(r.moby().activation_distance, 255);
    // The block holds raw words, so the range is read as bits and turned back into a float.
    EXPECT_EQ(std::bit_cast<float>(pvar_read_u32(r.v.level.table, kVgRow, vgt::kRange)), 20.0f);
    EXPECT_EQ(r.moby().pvars.size(), vgt::kBlock);
    r.update();
    EXPECT_EQ(r.moby().state, vgs::kWaiting) << "far from the cuboid nothing starts";
}

TEST(VazidaGift, TheTalkStartsOnlyInsideTheCuboidWithTheHeroFree) {
    struct Case {
        const char* what;
        float x;
        uint8_t busy;
        uint32_t phase;
        int32_t cuboid;  // -100: the rig's
        uint8_t state;
    };
    // The cuboid ends at x 23, so 24.5 is outside. Phase 5 shows that 15 and 22 are refused by
    // number and that other nonzero phases are not. The rig has just two cuboids, so 9 names none.
    const Case cases[] = {
        {"inside, free", 22, 0, 0, -100, vgs::kTalked},
        {"inside, another phase", 22, 0, 5, -100, vgs::kTalked},
        {"outside", 24.5f, 0, 0, -100, vgs::kWaiting},
        {"busy", 22, 1, 0, -100, vgs::kWaiting},
        {"phase 15", 22, 0, 15, -100, vgs::kWaiting},
        {"phase 22", 22, 0, 22, -100, vgs::kWaiting},
        {"no cuboid", 22, 0, 0, -1, vgs::kWaiting},
        {"a cuboid the level lacks", 22, 0, 0, 9, vgs::kWaiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VgRig r;
        if (c.cuboid != -100) test::put_i32(r.moby(), vgt::kTalkCuboid, c.cuboid);
        r.update();
        r.v.put_hero(c.x, 20, 3);
        // Set after the start, so these values affect the tick that decides about the talk and not
        // the start itself.
        r.hero().interaction_busy = c.busy;
        r.hero().state = c.phase;
        r.update();
        EXPECT_EQ(r.moby().state, c.state);
    }
}

TEST(VazidaGift, TheTalkDoneHandsOverThePickup) {
    struct Case {
        const char* what;
        uint8_t alternate;
        uint8_t group;
        int32_t text;
    };
    const Case cases[] = {
        {"the pickup's text", 0, 4, kVgText},
        {"the other text", 1, 4, kVgOtherText},
        {"no group", 0, 255, kVgText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VgRig r;
        // 255 means that there is no group to ask for, so the request for it is left out further
        // down.
        r.moby().respawn_group = c.group;
        r.hero().alternate_item = c.alternate;
        r.talk_inside();
        ASSERT_EQ(r.moby().state, vgs::kTalked);
        // Clearing this is how the tests end a talk. While it is set and names this row, the
        // character waits.
        r.game().interaction_active = 0;
        r.hero().rotation.z = Ps2Float::from_host(0.5f);
        // Made infinite after the talk has begun, because the hero had to be inside the cuboid to
        // start it. The respawn point is then built from this value.
        r.hero().position.x = Ps2Float::from_host(std::numeric_limits<float>::infinity());
        r.update();
        GameState& g = r.game();
        EXPECT_EQ(r.moby().state, vgs::kDone);
        const HeroSnapshot s = r.snapshot();
        EXPECT_EQ(s.pose_mark, 1);
        // The place the hero is put at is fixed and owes nothing to his infinite x, which shows up
        // in the respawn point alone.
        EXPECT_EQ(s.pose_position[0].to_host(), 300.73f);
        EXPECT_EQ(s.pose_position[1].to_host(), 206.04f);
        EXPECT_EQ(s.pose_position[2].to_host(), 123.22f);
        EXPECT_EQ(s.pose_heading[0].to_host(), 0.0f) << "the turn's third angle is the heading";
        ASSERT_EQ(g.scene_requests.size(), 1u) << "placed with the scene's request";
        EXPECT_EQ(g.help_state.reset_word, 16002);
        EXPECT_EQ(g.help_state.pending_index, 132u);
        EXPECT_EQ(g.message_id, c.text);
        EXPECT_EQ(g.message_frames, 300u);
        EXPECT_EQ(g.owned_items[kVazidaGiftPickup], 1);
        EXPECT_EQ(r.logged(ProgressKind::GiveItem, kVazidaGiftPickup), 1u);
        EXPECT_EQ(g.restart_record.set, 1);
        // The infinite x is held at the largest float, while y, which is finite, passes through
        // unchanged as 20. The stored angle is the hero's own 0.5 and not the 0 he is turned to.
        EXPECT_EQ(g.restart_record.position[0].to_host(), std::numeric_limits<float>::max());
        EXPECT_EQ(g.restart_record.position[1].to_host(), 20.0f);
        EXPECT_EQ(g.restart_record.rotation[2].to_host(), 0.5f);
        ASSERT_FALSE(g.flow_requests.empty());
        // The kind-5 step comes last, after the group request if there is one. That gives two
        // entries with group 4 and one with 255.
        EXPECT_EQ(g.flow_requests.back().kind, 5u);
        EXPECT_EQ(g.flow_requests.size(), c.group == 255 ? 1u : 2u);
        // A further tick must not hand the pickup over a second time, and the log would show it if
        // it did.
        r.update();
        EXPECT_EQ(r.logged(ProgressKind::GiveItem, kVazidaGiftPickup), 1u) << "the last state does nothing";
    }
}

TEST(VazidaGift, TheHandOverWaitsForTheFlowAndTheDialog) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        uint8_t active;
        uint64_t moby;
        uint8_t state;
    };
    // Flow kind 2 holds the character even with no dialog open, while kind 1 does not. An open
    // dialog holds it only when it names this row, so one for row 7 lets the hand over go on.
    const Case cases[] = {
        {"flow kind 2", 2, 0, kVgRow, vgs::kTalked},
        {"the dialog names it", 0, 1, kVgRow, vgs::kTalked},
        {"the dialog names another", 0, 1, 7, vgs::kDone},
        {"another flow", 1, 0, kVgRow, vgs::kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VgRig r;
        r.talk_inside();
        r.game().flow_mode = c.flow_mode;
        r.game().interaction_active = c.active;
        r.game().interaction_moby = c.moby;
        r.update();
        EXPECT_EQ(r.moby().state, c.state);
        // The pickup and the state move together: while the character is held, nothing has been
        // given yet.
        EXPECT_EQ(r.game().owned_items[kVazidaGiftPickup], c.state == vgs::kDone ? 1 : 0);
    }
}

TEST(VazidaGift, ATextOrPickupEntryThatIsMissingIsLeftOut) {
    struct Case {
        const char* what;
        size_t texts;  // the text list's length (its entry 33 -1 when 71)
        size_t owned;  // the pickup list's length
    };
    const Case cases[] = {
        {"entry -1", 71, 37},
        {"a list of 20", 20, 20},
        {"a list ending just before the entry", 33, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VgRig r;
        // Filled with 7 so that reading any other entry would change the message and be noticed.
        r.game().item_texts.assign(c.texts, 7);
        // With 71 entries the index is valid and the -1 is what stops the text. In a list of 33
        // the last index is 32, which catches a bounds check that is off by one.
        if (c.texts > 33) r.game().item_texts[33] = -1;
        r.game().owned_items.assign(c.owned, 0);
        const int32_t before = r.game().message_id;
        r.talk_inside();
        r.game().interaction_active = 0;
        r.update();
        EXPECT_EQ(r.moby().state, vgs::kDone);
        EXPECT_EQ(r.game().message_id, before);
        // A list that is too short is not grown to fit the pickup.
        EXPECT_EQ(r.game().owned_items.size(), c.owned);
        EXPECT_EQ(r.logged(ProgressKind::GiveItem, kVazidaGiftPickup), 1u) << "logged even without its entry";
    }
}

TEST(VazidaGift, LevelValues112And113AreSetOnceEach) {
    struct Case {
        const char* what;
        float x;
        uint32_t phase;
        size_t before;  // the table's size before
        bool v112, v113;
    };
    // The value cuboid has a half-size of 2 and ends at x 42, so 42.5 is just outside. Value 113
    // depends on phase 15 alone and is set far from both cuboids too.
    const Case cases[] = {
        {"in the cuboid", 40, 0, 0, true, false},
        {"phase 15 far away", 60, 15, 0, false, true},
        {"both", 40, 15, 200, true, true},
        {"neither", 60, 22, 0, false, false},
        {"the cuboid's edge passed", 42.5f, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VgRig r;
        r.game().level_bytes.assign(c.before, 0);
        r.update();
        r.v.put_hero(c.x, 20, 3);
        r.hero().state = c.phase;
        // Three ticks with the condition still true, so a value set again on each of them would be
        // logged three times.
        for (int k = 0; k < 3; ++k) r.update();
        const GameState& g = r.game();
        // The table grows to 128 entries when a value has to be stored and it is smaller. A table
        // of 200 keeps its size, and with nothing to store it stays empty.
        EXPECT_EQ(g.level_bytes.size(), c.v112 || c.v113 ? std::max<size_t>(c.before, 128) : c.before);
        EXPECT_EQ(r.logged(ProgressKind::Flag, 112), c.v112 ? 1u : 0u);
        EXPECT_EQ(r.logged(ProgressKind::Flag, 113), c.v113 ? 1u : 0u);
        if (c.v112) {
            EXPECT_EQ(g.level_bytes[112], 1);
        }
        if (c.v113) {
            EXPECT_EQ(g.level_bytes[113], 1);
        }
    }
}

TEST(VazidaGift, ValuesAlreadySetAreLeftAlone) {
    VgRig r;
    r.game().level_bytes.assign(128, 0);
    // 2 and 3 show that any nonzero value counts as set. A test for exactly 1 would overwrite them
    // and add to the log.
    r.game().level_bytes[112] = 2;
    r.game().level_bytes[113] = 3;
    r.v.put_hero(40, 20, 3);
    r.hero().state = 15;
    // Both conditions hold on this very first tick, so the empty log also shows that the start
    // itself records nothing.
    r.update();
    EXPECT_EQ(r.game().level_bytes[112], 2);
    EXPECT_EQ(r.game().level_bytes[113], 3);
    EXPECT_TRUE(r.game().change_log.empty());
}

TEST(VazidaGift, TheRowLeavesTheStandIn) {
    // The other tests call the update directly and would not notice if the registry row still ran
    // another routine.
    EXPECT_EQ(test::only_row_routine("U529 1377"), &vazida_gift_npc_update);
}

// The hero walks past the value cuboid (tick 30), high-jumps (50), walks
// into the talk cuboid busy (80) and then free (100); the talk ends at 160
// and the character hands over; he walks about in front of it after.
struct VgRun {
    VgRig rig;
    // All changes for a tick are made before the update, so they take effect in the same tick.
    void tick(uint64_t t) {
        if (t == 30) rig.v.put_hero(40, 20, 3);
        if (t == 40) rig.v.put_hero(60, 60, 0);
        // Written afresh every tick, so the phase lasts from tick 50 to 59 and the busy mark from
        // 80 to 99. The talk therefore starts at tick 100, though the hero has stood in the cuboid
        // since 80.
        rig.hero().state = (t >= 50 && t < 60) ? 15 : 0;
        rig.hero().interaction_busy = (t >= 80 && t < 100) ? 1 : 0;
        if (t == 80) rig.v.put_hero(22, 20, 3);
        if (t == 160) rig.game().interaction_active = 0;
        // x runs from 22 to 23.95 and y from 19 to 20.45 with different periods, so the path
        // repeats after 120 ticks. It keeps input moving while the character is in its last state.
        if (t > 200) rig.v.put_hero(22.0f + 0.05f * float(t % 40), 19.0f + 0.05f * float(t % 30), 3);
        rig.update();
    }
};

// The help, message and level value fields are added after the level's own digest, so that the
// results of the hand over are pinned as well.
void vg_digest(Digest& d, const std::unique_ptr<VgRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    const GameState& g = r->rig.game();
    d.add(g.help_state.reset_word, g.help_state.pending_index, g.message_id, g.message_seq, g.level_bytes);
}

// Changing the hero's path or the fields in the digest moves these values just as a change in the
// routine would.
const test::GoldenDigests kVgGoldens[] = {
    {"VazidaGift", 300, 0xe26760ac3cfcd658,
     {0x3d3f28dc5faca6a0, 0x4b632fd0da8961df, 0x9ead87ce5d167e2f, 0xa15cfe8e42877f56, 0x43fc89278fcdea49,
      0x6afabea2e1019537}},
};

TEST(VazidaGiftHeadless, WalkTalkAndHandOverRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VgRun>(); };
    const auto tick = [](std::unique_ptr<VgRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vg_digest, 300);
    // Both runs build their own rig, so a difference would point to state that outlives a run.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vg_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kVgGoldens, "VazidaGift", digests));
    VgRun end;
    std::vector<uint8_t> states;
    for (uint64_t t = 0; t < 300; ++t) {
        end.tick(t);
        // A state is noted only when it differs from the last one, which reduces 300 ticks to the
        // order of states. State 0 does not appear because the first tick has already moved on
        // from it.
        if (states.empty() || states.back() != end.rig.moby().state) states.push_back(end.rig.moby().state);
    }
    EXPECT_EQ(states, (std::vector<uint8_t>{vgs::kWaiting, vgs::kTalked, vgs::kDone}));
    EXPECT_EQ(end.rig.game().owned_items[kVazidaGiftPickup], 1);
    EXPECT_EQ(end.rig.game().level_bytes[112], 1);
    EXPECT_EQ(end.rig.game().level_bytes[113], 1);
}

}  // namespace
}  // namespace qz::game
