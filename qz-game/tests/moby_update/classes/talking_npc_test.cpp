// The talking character: its start by level, the conversation that sets the
// respawn placement, the end of the dialog that marks the respawn group done
// once (with the checkpoint from its cuboid), the cinematic and leaving of a
// marked character, the counted states of level 8 and a headless run.
#include "qz-game/src/moby_update/classes/talking_npc.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace tnt = talking_npc_state;
namespace tnp = talking_npc_field;

// A four-row arena holds one character in row 2, and the tests step it by calling its update
// directly with a frame number that grows by one each time. The rig supplies the group records,
// the cuboid and the talk tables, while the tests move the hero, write the interaction lock and
// compare moby and game state after each step. The first update turns the short pvar block into
// the full one and picks the state, so tests that need a waiting character update before they go
// on. Flow requests pile up in the game state between updates, which lets the tests count them.
constexpr uint64_t kNpcTestRow = 2;
constexpr uint8_t kNpcTestGroup = 3;
constexpr const char* kNpcTestNote = "talking npc: Zurorad turret guy states 4/5";

// The character at (110, 110, 8) facing +x on level 1, respawn group 3 (its
// level state 0: not done), checkpoint cuboid 5 round (100, 120, 8); talk
// slot 0 with an entry that starts when the hero is near.
struct NpcRig : test::UnitArena {
    LevelGroupRecords groups;
    uint64_t frame = 0;
    explicit NpcRig(uint32_t level = 1) : UnitArena(4) {
        game().current_level = level;
        groups.level = level;
        // The context keeps a pointer to this rig's own member, so a rig that was copied or moved
        // after construction would still point into the old one.
        ctx.level_groups = &groups;
        MobyRecord& m = moby(kNpcTestRow);
        m.class_id = kTalkingNpcClass;
        m.state = 0;
        // 80 bytes is the least the update accepts: a block of 79 is left untouched, and one of 80
        // is replaced by the full block on the first update.
        m.pvars.assign(80, 0);
        m.spawn_id = 12;
        m.respawn_group = kNpcTestGroup;
        m.always_active = 1;
        place(kNpcTestRow, 110, 110, 8);
        pvar_write_u32(ctx.table, kNpcTestRow, tnp::kCheckpointCuboid, 5);
        creature_host::set_pvar_f32(ctx.table, kNpcTestRow, 12, 2.5f);  // the level's reach
        // Both the level record and its shapes are copied before the change, so the extra cuboid
        // exists in this rig alone and not in whatever else holds the arena's record.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        // The new cuboid goes to the end of the list, so the number 5 written to the pvar above
        // and the arena's own count of cuboids have to stay in step.
        shapes->cuboids.push_back(test::cuboid_at(100, 120, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges = {0, 0, 4, 4};
        tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}}};
        game().level_tables = tables;
        game().interaction_slots[kNpcTestRow] = 0;
        // About 51 units from the character, far outside the 2.5 reach, so the updates that start
        // the character cannot open a conversation.
        hero_at(160, 100);
    }
    void update() {
        ctx.frame = frame++;
        talking_npc_update(ctx, kNpcTestRow);
    }
    uint8_t state() { return moby(kNpcTestRow).state; }
    size_t kind2_requests() {
        size_t n = 0;
        // Nothing in the rig takes requests off the queue, so this counts all of them since
        // construction, for this character's group alone.
        for (const FlowRequest& r : game().flow_requests) n += r.kind == 2 && r.value == kNpcTestGroup ? 1 : 0;
        return n;
    }
    // The hero walks up (the conversation starts), then the dialog lets go.
    void talk() {
        // Two units east of the character, inside the 2.5 reach. The character must already be
        // waiting, because this single update has to bring it into the talking state.
        hero_at(112, 110);
        update();
        ASSERT_EQ(state(), tnt::kTalking);
        update();
        EXPECT_EQ(state(), tnt::kTalking) << "held by the dialog";
        hero_at(160, 100);
        // Moving away is not enough by itself: conversation_end refuses while the lock is 0, so
        // the lock is set by hand before the update that ends the talk.
        game().interaction_lock = 1;
        update();  // the conversation's end, then the talking state's end
    }
};

TEST(TalkingNpc, TheStartStateComesFromTheLevel) {
    struct Case {
        uint32_t level;
        size_t flags;
        uint8_t flag2;
        int state;  // -1: gone
    };
    // On level 1 the character is gone only if flag 2 exists and is set. The row with two flags
    // and flag2 = 1 never stores that 1, and shows that a list too short to hold the flag counts
    // as not set. Level 8 ignores the same flag.
    const Case cases[] = {{1, 0, 0, tnt::kWaiting}, {1, 3, 0, tnt::kWaiting}, {1, 3, 1, -1},
                          {1, 2, 1, tnt::kWaiting}, {8, 3, 1, tnt::kUnported}, {3, 0, 0, tnt::kStill}};
    for (const Case& c : cases) {
        NpcRig r(c.level);
        r.game().planet_flags.assign(c.flags, 0);
        if (c.flags > 2) r.game().planet_flags[2] = c.flag2;
        r.update();
        // Packs the row into one number for the failure text: level 1 with 3 flags and flag2 = 1
        // reads 131.
        SCOPED_TRACE(c.level * 100 + c.flags * 10 + c.flag2);
        if (c.state < 0) {
            EXPECT_GE(r.state(), moby_state::kRemovedStatic);
        } else {
            EXPECT_EQ(r.state(), c.state);
            EXPECT_EQ(r.moby(kNpcTestRow).activation_distance, 255);
            EXPECT_EQ(r.moby(kNpcTestRow).pvars.size(), kTalkingNpcFullBlock);
        }
    }
}

TEST(TalkingNpc, AShortBlockDoesNothing) {
    NpcRig r;
    r.moby(kNpcTestRow).pvars.assign(79, 0);
    const MobyRecord before = r.moby(kNpcTestRow);
    r.update();
    // The whole record is compared, so a write to any field that takes part in its equality fails
    // the test, as would a block that had been enlarged.
    EXPECT_EQ(r.moby(kNpcTestRow), before);
}

TEST(TalkingNpc, OnLevelEightEachTickCountsTheUnportedStates) {
    NpcRig r(8);
    for (int i = 0; i < 5; ++i) r.update();
    EXPECT_EQ(r.state(), tnt::kUnported);
    // Five updates give four counts, because the first one only chooses the state and the state
    // itself runs from the second on.
    EXPECT_EQ(r.game().named_counters[kNpcTestNote], 4u);
}

TEST(TalkingNpc, AConversationSetsThePlacementAndMarksTheGroupDoneOnce) {
    NpcRig r;
    r.update();
    r.update();
    r.talk();
    const InteractionSpot& spot = r.game().interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    // The spot lies 2.2 in front of the character along its +x facing, not where the hero stood
    // (112). The heading is turned half round, back towards the character.
    EXPECT_EQ(spot.position[0].to_host(), 110.0f + 2.2f);
    EXPECT_EQ(spot.position[1].to_host(), 110.0f);
    EXPECT_EQ(spot.heading.to_host(), 3.1415927f - 6.2831855f) << "pi wraps to -pi";
    EXPECT_EQ(r.state(), tnt::kWaiting);
    EXPECT_EQ(r.kind2_requests(), 1u);
    EXPECT_EQ(r.game().interaction_lock, 0);
    EXPECT_EQ(r.game().interaction_active, 0u);
    // A second conversation while the request is still queued queues none.
    r.talk();
    EXPECT_EQ(r.kind2_requests(), 1u);
    EXPECT_EQ(r.state(), tnt::kWaiting);
}

TEST(TalkingNpc, AMarkedCharacterPlaysItsCinematicAndLeaves) {
    // The dialog was last advanced at entry 4 when its conversation ends.
    NpcRig r;
    r.update();
    r.update();
    const int32_t seq = r.game().message_seq;
    r.moby(kNpcTestRow).state = tnt::kTalking;
    // State and mark are written by hand after the starting updates, so the talking state ends at
    // once with no conversation ever opened. The nonzero mark is what sends it to leaving instead
    // of back to waiting.
    pvar_write_u16(r.ctx.table, kNpcTestRow, tnp::kCinematicMark, 4);
    r.update();
    EXPECT_EQ(r.state(), tnt::kLeaving);
    EXPECT_EQ(r.kind2_requests(), 1u);
    EXPECT_EQ(r.game().message_seq, seq + 1);
    EXPECT_EQ(r.game().message_id, 1009);
    EXPECT_EQ(r.game().message_frames, 1180u);
    size_t kind5 = 0;
    for (const FlowRequest& q : r.game().flow_requests) kind5 += q.kind == 5 ? 1 : 0;
    EXPECT_EQ(kind5, 1u);
    // Its state word is read (and the read kept) in the visit list.
    ASSERT_EQ(r.game().visit_record.entries.size(), 1u);
    const VisitFields v = visit_entry_unpack(r.game().visit_record.entries[0]);
    EXPECT_EQ(v.place.position, 32);
    EXPECT_EQ(v.place.class_id, kTalkingNpcClass);
    EXPECT_EQ(v.place.spawn_id, 12);
    EXPECT_EQ(v.count, 1);
    // Leaving lasts a single update here: the next one removes the character.
    r.update();
    EXPECT_GE(r.state(), moby_state::kRemovedStatic);
}

TEST(ConversationEnd, ClosesOnlyTheMobysOwnConversation) {
    struct Case {
        uint8_t lock;
        uint32_t kind;
        uint64_t moby;
        bool closed;
    };
    // Closing needs the lock set, kind 1 and this very moby. Each row after the first breaks one
    // of the three, and a refusal must leave both the lock and the moby's flag as they were.
    const Case cases[] = {{1, 1, kNpcTestRow, true}, {0, 1, kNpcTestRow, false}, {1, 2, kNpcTestRow, false},
                          {1, 1, 1, false}};
    for (const Case& c : cases) {
        NpcRig r;
        r.update();
        r.moby(kNpcTestRow).flags |= moby_flag::kSimple;
        r.game().interaction_lock = c.lock;
        r.game().interaction_active = c.kind;
        r.game().interaction_moby = c.moby;
        EXPECT_EQ(conversation_end(r.ctx, kNpcTestRow), c.closed);
        EXPECT_EQ((r.moby(kNpcTestRow).flags & moby_flag::kSimple) == 0, c.closed);
        EXPECT_EQ(r.game().interaction_lock, c.closed ? 0 : c.lock);
    }
}

// The hero comes by twice and talks; the character looks around meanwhile.
// One digest a tick; two runs agree and are pinned.
struct NpcRun : NpcRig {
    void tick(uint64_t t) {
        // The hero moves before the update, so the character sees him in the same tick. Each visit
        // lasts 30 ticks, from 60 to 90 and from 200 to 230.
        if (t == 60 || t == 200) hero_at(112, 110);
        if (t == 90 || t == 230) {
            hero_at(160, 100);
            game().interaction_lock = 1;
        }
        // A removed row is no longer updated, and the rig's frame counter then stops as well.
        if (moby(kNpcTestRow).state < moby_state::kRemovedStatic) update();
    }
};

void npc_run_digest(Digest& d, const std::unique_ptr<NpcRun>& f) {
    const MobyRecord& m = f->ctx.table[kNpcTestRow];
    // The order and choice of these fields are part of the pinned values: adding, dropping or
    // swapping one changes every digest. Of the manipulators and the flow requests only the number
    // is covered, so a change inside one passes unseen.
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.shadow_byte, m.manipulators.size());
    d.add(f->game().interaction_spot.flag, f->game().interaction_lock, f->game().interaction_active,
          uint64_t{f->game().flow_requests.size()}, f->game().message_seq);
}

const test::GoldenDigests kNpcGoldens[] = {
    {"TalkingNpc", 300, 0xcda839d9a2d7d42d,
     {0x5a0f7144c9d1a697, 0xd5aaffc1ea63cb91, 0x13e99776e5a448c6, 0x3185730952364eb7, 0xb6a1b44c9a15a315,
      0x21d4c5cf5f7dbb87}},
};

// Held by pointer so that the rig keeps its address, which its context relies on.
auto npc_build = [] { return std::make_unique<NpcRun>(); };
auto npc_tick = [](std::unique_ptr<NpcRun>& f, uint64_t t) { f->tick(t); };

TEST(TalkingNpcHeadless, TwoTalksRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(npc_build, npc_tick, npc_run_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(npc_build, npc_tick, npc_run_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kNpcGoldens, "TalkingNpc", digests));
    // A third run checks the meaning as well as the digests, since pinned values would also match
    // a character that never spoke. Two visits of 30 ticks leave ample room above 20.
    NpcRun f;
    uint32_t talking = 0;
    for (uint64_t t = 0; t < 300; ++t) {
        f.tick(t);
        talking += f.state() == tnt::kTalking ? 1 : 0;
    }
    EXPECT_GT(talking, 20u);
    EXPECT_EQ(f.state(), tnt::kWaiting);
    EXPECT_EQ(f.kind2_requests(), 1u) << "the group is done once";
}

}  // namespace
}  // namespace qz::game
