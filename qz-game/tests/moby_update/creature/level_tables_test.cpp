// Spawn ids, moby groups, the level byte table, matrices, help requests and
// event rings, with the switch of a moby's update, visibility and grid.
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The context is built from the level, so the level has to be declared above it. The context then
// keeps a pointer to this rig's own groups_table, so a copied or moved rig would still point into
// the old one.
struct TablesRig {
    test::CreatureLevel level{6};
    ServicesContext ctx = level.ctx();
    LevelGroupRecords groups_table;
    TablesRig() { ctx.level_groups = &groups_table; }
    GameState& game() { return level.game(); }
    // The table grows until list g exists, which leaves skipped numbers as empty lists. An
    // existing list is replaced, not extended.
    void group(size_t g, std::vector<uint16_t> members) {
        auto& t = game().groups.groups;
        if (t.size() <= g) t.resize(g + 1);
        t[g] = std::move(members);
    }
};

TEST(SpawnIds, MarkForgetAndAsk) {
    struct Case {
        const char* what;
        uint8_t respawn_group;
        uint8_t group_check, group_state;
        bool flow_request;
        bool pending;
    };
    // Rows two and four both queue a completion, yet only the fourth ends up pending: a check byte
    // of 255 wins over the queued request. The last two rows differ in that request alone.
    const Case cases[] = {
        {"no group: pending at once", 255, 0, 0, false, true},
        {"the group check says 255: only the respawn map", 3, 255, 255, true, false},
        {"the group is complete", 3, 1, 255, false, true},
        {"its completion is queued", 3, 1, 0, true, true},
        {"the group still runs", 3, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TablesRig rig;
        rig.game().current_level = 4;
        MobyRecord& m = rig.level.moby(1);
        m.spawn_id = 77;
        m.respawn_group = c.respawn_group;
        // Both level numbers are 4 in each case, so the table belongs to the level being played.
        rig.groups_table.level = 4;
        rig.groups_table.bytes[3] = c.group_check;
        rig.groups_table.states[3] = c.group_state;
        // The second value, 3, is the respawn group the moby carries, which ties the request to
        // its group.
        if (c.flow_request) rig.game().flow_requests.push_back({2, 3, 0});
        moby_mark_spawn_id(rig.ctx, 1);
        // The stored byte is the group plus 2, cut to eight bits: group 3 gives 5, and 255 gives
        // 257, which wraps to 1. It is written whether or not the id also becomes pending.
        EXPECT_EQ(rig.game().respawn_ids.at(77), static_cast<uint8_t>(c.respawn_group + 2));
        EXPECT_EQ(rig.game().pending_respawn_ids.contains(77), c.pending);
        EXPECT_EQ(moby_spawn_id_marked(rig.game(), rig.ctx.table, 1), c.pending);
    }
    TablesRig rig;
    rig.game().current_level = 4;
    rig.level.moby(1).spawn_id = 77;
    rig.game().pending_respawn_ids[77] = 0;  // a zero value asks the destroyed set
    EXPECT_FALSE(moby_spawn_id_marked(rig.game(), rig.ctx.table, 1));
    rig.game().destroyed_ids.insert({4, 77});
    // The same id is destroyed in levels 4 and 5. Forgetting it while level 4 is current must drop
    // the level 4 pair and leave this one, because spawn ids repeat between levels.
    rig.game().destroyed_ids.insert({5, 77});
    rig.game().active_ids.insert(77);
    EXPECT_TRUE(moby_spawn_id_marked(rig.game(), rig.ctx.table, 1));
    moby_forget_spawn_id(rig.ctx, 1);
    EXPECT_FALSE(moby_spawn_id_marked(rig.game(), rig.ctx.table, 1));
    EXPECT_TRUE(rig.game().destroyed_ids.contains({5, 77}));
    EXPECT_FALSE(rig.game().active_ids.contains(77));
}

TEST(MobyGroups, MembersWakeSignalAndSwitches) {
    TablesRig rig;
    // 0x8004 is member 4 with bit 15 set. Readers treat that bit in three ways: the member list
    // ends there, the signal masks it off and reaches moby 4, and the switch takes the raw number,
    // which lies outside the array.
    rig.group(2, {3, 1, 0x8004, 5});  // bit 15 ends some readers
    rig.group(4, {6, 200, 4});         // no end bit; 200 lies past the array
    rig.game().groups.groups.resize(6);  // group 5 empty
    for (uint64_t r = 1; r <= 6; ++r) rig.level.moby(r).group = 2;
    rig.level.moby(6).group = 4;

    // The entry carrying the end bit is left out itself, so neither 4 nor 5 appears. The list
    // order is kept and the asking moby is included.
    EXPECT_EQ(moby_group_members_of(rig.ctx.table, rig.game(), 1), (std::vector<uint64_t>{3, 1}));
    // An entry past the array is skipped without ending the list, so 4 after 200 is still found.
    EXPECT_EQ(moby_group_members_of(rig.ctx.table, rig.game(), 6), (std::vector<uint64_t>{6, 4}));
    rig.level.moby(2).group = 0xFF;  // negative: none
    EXPECT_TRUE(moby_group_members_of(rig.ctx.table, rig.game(), 2).empty());
    rig.level.moby(2).group = 5;
    EXPECT_TRUE(moby_group_members_of(rig.ctx.table, rig.game(), 2).empty());
    // The table holds lists 0 to 5 here, so 9 has no list at all, unlike 5, whose list exists but
    // is empty.
    rig.level.moby(2).group = 9;
    EXPECT_TRUE(moby_group_members_of(rig.ctx.table, rig.game(), 2).empty());

    rig.level.moby(3).state = 1;
    rig.level.moby(5).state = 1;
    // Waking turns state 1 into 2. Moby 1 starts in state 3 to show that a member already past
    // state 1 is not set back.
    rig.level.moby(1).state = 3;
    moby_group_wake(rig.ctx, 1);
    EXPECT_EQ(rig.level.moby(3).state, 2);
    EXPECT_EQ(rig.level.moby(5).state, 2);  // every entry inside the array
    EXPECT_EQ(rig.level.moby(1).state, 3);

    group_set_signal_b(rig.ctx, 2, 9);
    for (uint64_t r : {3, 1, 4, 5}) EXPECT_EQ(rig.level.moby(r).scene_state, 9) << r;  // 0x8004 masked to 4
    // 0x82 is 130, and cutting it to seven bits would give group 2. Moby 3 still holding 9 shows
    // the number is refused, not masked.
    group_set_signal_b(rig.ctx, 0x82, 1);
    EXPECT_EQ(rig.level.moby(3).scene_state, 9);

    // Entries as they are: 0x8004 and 200 are skipped, and so is a dormant member.
    rig.level.moby(5).state = 130;
    // Moby 4 stands in group 2 as 0x8004 and in group 4 as plain 4. The flag therefore survives
    // the first switch and is cleared by the second, where 4 also comes after the skipped 200.
    rig.level.moby(4).flags = moby_flag::kNoUpdate;
    moby_group_set_active(rig.ctx, 2, 1, -1, -1);
    EXPECT_EQ(rig.level.moby(3).flags & moby_flag::kNoUpdate, 0);
    EXPECT_EQ(rig.level.moby(4).flags & moby_flag::kNoUpdate, moby_flag::kNoUpdate);
    rig.level.moby(6).flags = moby_flag::kNoUpdate;
    moby_group_set_active(rig.ctx, 4, 1, -1, -1);
    EXPECT_EQ(rig.level.moby(4).flags & moby_flag::kNoUpdate, 0);
    EXPECT_EQ(rig.level.moby(6).flags & moby_flag::kNoUpdate, 0);
    moby_group_set_active(rig.ctx, -1, 0, 0, 0);  // nothing
}

// Group numbers run from 0 to 127: a table read from a file may hold more
// lists, but a number above 127 names none of them. A masked member equal
// to the array's length is skipped like any other outside it.
TEST(MobyGroups, NumbersAbove127AndMembersAtTheArraysEnd) {
    TablesRig rig;
    // Growing the table to reach 130 really creates the list and puts moby 2 in it, so the
    // unchanged flag comes from the limit on the number and not from a missing list.
    rig.group(130, {2});
    rig.level.moby(2).flags = moby_flag::kNoUpdate;
    moby_group_set_active(rig.ctx, 130, 1, -1, -1);
    EXPECT_EQ(rig.level.moby(2).flags, moby_flag::kNoUpdate);
    moby_group_set_active(rig.ctx, 127, 1, -1, -1);  // inside the range, but empty
    EXPECT_EQ(rig.level.moby(2).flags, moby_flag::kNoUpdate);

    const auto size = static_cast<uint16_t>(rig.ctx.table.size());
    // Both entries mean one past the last moby, the second after bit 15 is masked off. Member 2
    // comes last to prove that the loop goes on after them; a bounds test that let the length
    // through would write outside the array.
    rig.group(3, {size, static_cast<uint16_t>(0x8000 | size), 2});
    group_set_signal_b(rig.ctx, 3, 7);
    EXPECT_EQ(rig.level.moby(2).scene_state, 7);
}

TEST(MobySetActive, EachSwitchAlone) {
    struct Case {
        const char* what;
        bool with_template;
        // These go to moby_set_active in this order. A negative value leaves its part alone, zero
        // switches it off and a positive one switches it on; the visible row passes 5, so on does
        // not have to be 1.
        int32_t u, v, g;
        uint16_t flags;
        uint8_t active, in_grid, result;
    };
    // Start: flags 0x3, active 0, in grid 1; the template's grid byte is 7.
    const Case cases[] = {
        {"nothing: the template's byte", true, -1, -1, -1, 0x3, 0, 1, 7},
        {"nothing, no template: 0", false, -1, -1, -1, 0x3, 0, 1, 0},
        {"update on", true, 1, -1, -1, 0x1, 0, 1, 7},
        {"update off", true, 0, -1, -1, 0x3, 0, 1, 7},
        {"visible", true, -1, 5, -1, 0x2, 1, 1, 7},
        {"hidden", true, -1, 0, -1, 0x3, 0, 1, 7},
        {"grid on", true, -1, -1, 1, 0x3, 0, 7, 7},
        {"grid on without template", false, -1, -1, 1, 0x3, 0, 0, 0},
        {"grid off", true, -1, -1, 0, 0x3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TablesRig rig;
        MobyRecord& m = rig.level.moby(1);
        m.class_id = 90;
        if (c.with_template) {
            MobySpawnTemplate t;
            t.kept_in_grid = 7;
            rig.level.level.classes->templates[90] = t;
        }
        // Both bits start set: update on clears 0x2 and visible clears 0x1. Visible also sets
        // always_active to 1, which update on leaves at 0.
        m.flags = 0x3;
        m.always_active = 0;
        m.kept_in_grid = 1;
        // The result is the template's grid byte, or 0 without a template or when the grid is
        // switched off. It need not match the moby: with nothing switched the call returns 7 while
        // kept_in_grid stays 1.
        EXPECT_EQ(moby_set_active(rig.ctx, 1, c.u, c.v, c.g), c.result);
        EXPECT_EQ(m.flags, c.flags);
        EXPECT_EQ(m.always_active, c.active);
        // Grid on copies the template's byte, so 1 becomes 7. Without a template there is nothing
        // to copy and the moby ends with 0.
        EXPECT_EQ(m.kept_in_grid, c.in_grid);
    }
}

TEST(MobySetActive, ClassListsStopAtTheFirstFreeSlotAndCutTheList) {
    TablesRig rig;
    const uint16_t classes[] = {60, 61, 3000, 62};  // 3000 ends the list
    for (uint64_t r = 1; r <= 6; ++r) rig.level.moby(r).flags = moby_flag::kNoUpdate;
    rig.level.moby(1).class_id = 60;
    rig.level.moby(2).class_id = 62;
    rig.level.moby(3).class_id = 61;
    rig.level.moby(3).state = moby_state::kDormant;  // the first state left alone
    rig.level.moby(4).class_id = 61;
    // A free slot ends the walk over the mobys, so moby 6 stays off although its class 60 is in
    // the list.
    rig.level.moby(5).state = moby_state::kFree;
    rig.level.moby(6).class_id = 60;
    class_list_set_active(rig.ctx, classes, 1, -1, -1);
    const uint16_t on = 0, off = moby_flag::kNoUpdate;
    // Mobys 1 and 4 match 60 and 61. Moby 2 has class 62, which stands behind the ending 3000;
    // moby 3 is dormant; 5 and 6 lie at and past the free slot.
    const std::vector<uint16_t> want = {on, off, off, on, off, off};
    for (uint64_t r = 1; r <= 6; ++r) EXPECT_EQ(rig.level.moby(r).flags, want[r - 1]) << r;
}

TEST(LevelBytes, GrowStoreAndLog) {
    TablesRig rig;
    // Index 200 is outside the 128 bytes, so no byte changes, but the call still creates the
    // zeroed table and logs the change. The log therefore can hold indexes that have no byte.
    set_level_byte(rig.ctx, 200, 9);
    EXPECT_EQ(rig.game().level_bytes, std::vector<uint8_t>(128, 0));
    set_level_byte(rig.ctx, 5, 3);
    EXPECT_EQ(rig.game().level_bytes[5], 3);
    ASSERT_EQ(rig.game().change_log.size(), 2u);
    EXPECT_EQ(rig.game().change_log[0], (ProgressChange{ProgressKind::Flag, 9, 0, 200, 0}));
    EXPECT_EQ(rig.game().change_log[1], (ProgressChange{ProgressKind::Flag, 3, 0, 5, 0}));
}

TEST(LevelMatrices, PositionHeadingAndScale) {
    TablesRig rig;
    auto shapes = std::make_shared<formats::LevelShapes>();
    formats::ShapeRecord r{};
    // Writes the float's bits lowest byte first, as the record stores them: 1.0f is 0x3F800000, so
    // bytes 48 to 51 become 00, 00, 80, 3F.
    const auto put = [&r](size_t at, float v) {
        const uint32_t b = f(v).bits;
        for (size_t i = 0; i < 4; ++i) r.bytes[at + i] = static_cast<uint8_t>(b >> (8 * i));
    };
    put(48, 1.0f), put(52, 2.0f), put(56, 3.0f), put(120, 0.5f), put(124, 2.5f);
    // A blank record comes first, so index 1 must pick the second one. Index 2 then equals the
    // length and tests the upper bound.
    shapes->cuboids = {formats::ShapeRecord{}, r};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    rig.game().shared_level_record = record;
    EXPECT_EQ(matrix_record_get(rig.ctx, 1), (MatrixRecord{true, {f(1), f(2), f(3)}, f(0.5f), f(2.5f)}));
    EXPECT_FALSE(matrix_record_get(rig.ctx, 2).found);
    EXPECT_FALSE(matrix_record_get(rig.ctx, -1).found);
}

TEST(HelpRequests, RefusalsAndTheQueue) {
    struct Case {
        const char* what;
        uint32_t index;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*setup)(HelpState&);
        bool accepted;
    };
    const Case cases[] = {
        {"accepted", 2, [](HelpState&) {}, true},
        {"index 147 is the last", 147, [](HelpState&) {}, true},
        {"index 148", 148, [](HelpState&) {}, false},
        {"open", 2, [](HelpState& h) { h.open = 1; }, false},
        {"an id pending", 2, [](HelpState& h) { h.reset_word = 5; }, false},
        {"busy", 2, [](HelpState& h) { h.busy = 1; }, false},
        {"a second voice", 2, [](HelpState& h) { h.second_word = 0; }, false},
        {"an empty entry", 1, [](HelpState&) {}, false},
        {"its slot switched off", 3, [](HelpState& h) { set_hint_slot_record(h, 3, {0, -1, 0}); }, false},
        {"its slot shown before", 4, [](HelpState& h) { set_hint_slot_record(h, 4, {-1, 5, 9}); }, true},
        {"another slot switched off", 5, [](HelpState& h) { set_hint_slot_record(h, 6, {0, -1, 0}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TablesRig rig;
        HelpState& help = rig.game().help_state;
        std::vector<uint16_t> table;
        // Each entry takes two words, the id and a zero, so the table has 148 entries in 296
        // words. Entry 1 holds 0xFFFF, which marks it empty.
        for (uint16_t i = 0; i < 148; ++i) table.insert(table.end(), {static_cast<uint16_t>(i == 1 ? 0xFFFF : 500 + i), 0});
        help.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        c.setup(help);
        EXPECT_EQ(help_request(rig.game(), 500 + int32_t(c.index), c.index), c.accepted);
        if (c.accepted) {
            // The accepted id lands in the same field that refuses a request in the pending case,
            // so it must be cleared before another request can pass.
            EXPECT_EQ(help.reset_word, 500 + int32_t(c.index));
            EXPECT_EQ(help.pending_index, c.index);
            EXPECT_EQ(help.queue.count, 1);
            EXPECT_EQ(help.queue.entries[0], static_cast<uint8_t>(c.index));
        } else {
            EXPECT_EQ(help.queue.count, 0);
        }
    }
}

TEST(HelpQueue, MovesToTheEndAndDropsWhenFull) {
    GameState game;
    std::vector<uint16_t> table;
    // Entry i has id 1000 + i. The queue stores the entry's index as a byte, so 1003 is queued as
    // 3.
    for (uint16_t i = 0; i < 200; ++i) table.insert(table.end(), {static_cast<uint16_t>(1000 + i), 0});
    game.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
    HelpQueue& q = game.help_state.queue;
    queue_help_message(game, 1003);
    queue_help_message(game, 1001);
    queue_help_message(game, 1003);  // once, at the end
    EXPECT_EQ(q.count, 2);
    EXPECT_EQ(q.entries[0], 1);
    EXPECT_EQ(q.entries[1], 3);
    queue_help_message(game, 7);  // not in the table
    EXPECT_EQ(q.count, 2);
    // Ids 1010 to 1169 have indexes 10 to 169. Two places are taken, so 10 to 157 fill the
    // remaining 148 and 158 to 169 are dropped.
    for (int i = 0; i < 160; ++i) queue_help_message(game, static_cast<int16_t>(1010 + i));
    EXPECT_EQ(q.count, 150);
    EXPECT_EQ(q.entries[149], 157);  // the 148th new index; later ones were dropped
    // Moving an entry needs no free place: 1 leaves the front, the others shift down by one, and
    // it is written at 149.
    queue_help_message(game, 1001);  // already present: still moves
    EXPECT_EQ(q.entries[149], 1);
    EXPECT_EQ(q.entries[0], 3);
}

// The count is the queue's length: entries past it are stale and never
// matched, a negative count is an empty queue and one past 150 a full one.
TEST(HelpQueue, TheCountBoundsTheQueue) {
    struct Case {
        const char* name;
        int32_t count;
        std::vector<uint8_t> entries;  // the queue's first entries; the rest 0
        int16_t id;
        int32_t want_count;
        std::vector<uint8_t> want;  // the first entries after the call
        int where;                  // the place of the id's index, -1 none
    };
    // Row one finds no 7 within its single entry and appends it at place 1, so only the count
    // shows the change. Row two writes 9 at place 0 over the old 7. Row three takes 4 out, shifts
    // the rest down and puts it at 149, and the count stays 400.
    const Case cases[] = {
        {"a stale entry past the count is not the id's", 1, {5, 7}, 1007, 2, {5, 7}, 1},
        {"a negative count is an empty queue", -3, {7, 9}, 1009, 1, {9, 9}, 0},
        {"a count past 150 moves within the 150", 400, {2, 4, 6}, 1004, 400, {2, 6, 0}, 149},
        {"and drops an index not in them", 400, {2, 4}, 1009, 400, {2, 4, 0}, -1},
    };
    std::vector<uint16_t> table;
    for (uint16_t i = 0; i < 20; ++i) table.insert(table.end(), {static_cast<uint16_t>(1000 + i), 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState game;
        game.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        HelpQueue& q = game.help_state.queue;
        q.count = c.count;
        std::copy(c.entries.begin(), c.entries.end(), q.entries.begin());
        queue_help_message(game, c.id);
        EXPECT_EQ(q.count, c.want_count);
        EXPECT_EQ(std::vector<uint8_t>(q.entries.begin(), q.entries.begin() + std::ssize(c.want)), c.want);
        const auto index = static_cast<uint8_t>(c.id - 1000);
        if (c.where >= 0) EXPECT_EQ(q.entries[static_cast<size_t>(c.where)], index);
        else EXPECT_EQ(std::count(q.entries.begin(), q.entries.end(), index), 0);
    }
}

TEST(EventRing, PushFiveKeepsTheLast1024) {
    EventRing ring;
    const EventReply reply = event_ring_push5(ring, 7, 8, 9);
    EXPECT_EQ(reply, (EventReply{10, 7, 16, 9, -1, 6}));
    // One push adds two entries with consecutive sequence numbers: first the event with its first
    // two arguments, then the reply that was also returned.
    ASSERT_EQ(ring.entries.size(), 2u);
    EXPECT_EQ(ring.entries[0], (EventRingEntry{0, 5, {7, 8, 0, 0, 0, 0}}));
    EXPECT_EQ(ring.entries[1], (EventRingEntry{1, 0, reply}));
    for (int i = 0; i < 600; ++i) event_ring_push5(ring, i, i, i);
    EXPECT_EQ(ring.entries.size(), 1024u);
    // 601 pushes make 1202 entries, numbered 0 to 1201. Keeping the last 1024 drops 0 to 177, so
    // the front is 178. Sequence numbers go on counting and are not places in the ring.
    EXPECT_EQ(ring.entries.front().sequence, 1202u - 1024u);
    EXPECT_EQ(ring.entries.back().sequence, 1201u);
}

TEST(GroupMemberSlot, AnswersTheListEntryOrNone) {
    const InstanceSlot slots[] = {{1, 4}, {0, 0}, {1, 9}};
    const GroupMemberSlot lookup{slots};
    EXPECT_EQ(lookup(2), (InstanceSlot{1, 9}));
    // A slot of zeros is still an answer. None is returned for an index outside the list, such as
    // 3, which equals its length.
    EXPECT_EQ(lookup(1), (InstanceSlot{0, 0}));
    EXPECT_FALSE(lookup(3).has_value());
}

}  // namespace
}  // namespace qz::game
