// The engine's game commands: each kind's effect on the mobys and the game
// state, the end of the list, ignored and refused indices, the race and item
// statistics, the event log's ring, and the racer positions.
#include "qz-game/src/moby_update/classes/units/shared/hoverboard.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The arguments follow the order of the aggregate's first five fields, so a call reads as kind,
// byte, value, target, extra. byte2 is set by name afterwards and comes last, since of the kinds
// tried here kind 3 alone passes it.
MobyCommand game_command(uint8_t kind, uint8_t byte = 0, int32_t value = 0, uint64_t target = 0, uint64_t extra = 0,
                         uint8_t byte2 = 0) {
    MobyCommand c{kind, byte, value, target, extra};
    c.byte2 = byte2;
    return c;
}

// Kind 11 carries its argument as text; the numeric fields are left at their defaults.
MobyCommand text_command(std::string text) {
    MobyCommand c{11};
    c.text = std::move(text);
    return c;
}

// A level whose slots 1 to 3 hold mobys of class 100 in state 1, with slot 4 as the first index
// past the table. The x coordinate equals the slot number, so a position found in a result tells
// which moby it came from.
struct CommandLevel {
    MobyRunLevel level = MobyRunLevel::plain(3, 0);
    CommandLevel() {
        add_test_classes(*level.classes);
        for (uint64_t s = 1; s < 4; ++s) {
            level.table[s].class_id = 100;
            level.table[s].state = 1;
            level.table[s].position = {f(float(s)), f(2.0f), f(3.0f), f(0)};
        }
    }
    // Runs one pass over exactly these commands. The assignment replaces whatever was still
    // queued, while the rest of the level carries over, so successive calls in a test build on
    // each other's effects.
    void apply(std::vector<MobyCommand> commands) {
        level.game.moby_commands = std::move(commands);
        ServicesContext ctx = level.context(5);
        game_commands_apply(ctx);
    }
    GameState& game() { return level.game; }
    MobyRecord& m(uint64_t slot) { return level.table[slot]; }
};

// One command of each kind goes to a different slot or field, and an untouched neighbour is
// checked beside most targets, so a write to the wrong moby shows up.
TEST(GameCommands, TheMobyKindsWriteTheirTargets) {
    CommandLevel l;
    l.m(2).colour_override = 7;
    l.apply({game_command(0, 9, 0, 1), game_command(1, 44, 0, 2), game_command(2, 0, -5, 3), game_command(4, 0, 17, 1)});
    EXPECT_TRUE(l.game().moby_commands.empty());
    EXPECT_EQ(l.m(1).scene_state, 9);
    EXPECT_EQ(l.m(2).scene_state, 0);
    EXPECT_EQ(l.m(2).activation_distance, 44);
    EXPECT_EQ(l.m(1).activation_distance, 0);
    EXPECT_EQ(l.m(3).flags & 0x10, 0x10);
    EXPECT_EQ(l.m(2).flags & 0x10, 0);
    // The signed value -5 is stored as its 32-bit pattern, 0xFFFFFFFB. Slot 2 keeps its earlier 7
    // and stays without flag 0x10, so the override and the flag change on the target alone.
    EXPECT_EQ(l.m(3).colour_override, 0xFFFFFFFBu);
    EXPECT_EQ(l.m(2).colour_override, 7u);
    // Kind 4 writes no sound into the moby; it appends an event that carries the slot, class and
    // position of the moby.
    ASSERT_EQ(l.game().moby_events.size(), 1u);
    EXPECT_EQ(l.game().moby_events[0].sound, 17);
    EXPECT_EQ(l.game().moby_events[0].slot, 1u);
    EXPECT_EQ(l.game().moby_events[0].kind, 0u);
    EXPECT_EQ(l.game().moby_events[0].class_id, 100);
    EXPECT_EQ(l.game().moby_events[0].position[0], f(1.0f));
}

// Index 4 is the first one past the table and 36 the first past the item statistics. Kind 3 takes
// its moby from extra, not target, which is why its 4 stands in the fifth argument. The whole
// table is compared, so a stray write to any field fails the test.
TEST(GameCommands, IndicesPastTheTableAreIgnored) {
    CommandLevel l;
    const MobyArray before = l.level.table;
    l.apply({game_command(0, 9, 0, 4), game_command(1, 9, 0, 99), game_command(2, 0, 3, 4), game_command(3, 1, 0, 0, 4, 1),
             game_command(4, 0, 3, 4), game_command(8, 0, 0, 36)});
    EXPECT_EQ(l.level.table, before);
    EXPECT_TRUE(l.game().moby_events.empty());
    for (const ItemStat& s : l.game().item_stats) EXPECT_EQ(s, ItemStat{});
}

// The command after the 255 has no effect and is dropped as well: the list is empty afterwards, so
// it does not run in a later pass.
TEST(GameCommands, KindTwoFiftyFiveEndsThePass) {
    CommandLevel l;
    l.apply({game_command(1, 30, 0, 1), game_command(255), game_command(0, 4, 0, 1)});
    EXPECT_EQ(l.m(1).activation_distance, 30);
    EXPECT_EQ(l.m(1).scene_state, 0);
    EXPECT_TRUE(l.game().moby_commands.empty());
}

TEST(GameCommands, KindThreeStartsTheNamedSequenceOrGoesBackToSequenceZero) {
    CommandLevel l;
    l.apply({game_command(3, 1, 0, 4, 1, 1)});
    EXPECT_EQ(l.m(1).anim.target_sequence, 1);
    // Another byte: back to sequence 0 when a sequence other than 0 runs.
    l.apply({game_command(3, 2, 0, 4, 1, 1)});
    EXPECT_EQ(l.m(1).anim.target_sequence, 0);
    // Already on sequence 0: nothing is started.
    const MobyRecord before = l.m(2);
    l.apply({game_command(3, 0, 0, 4, 2, 1)});
    // Comparing the full record shows that sequence 0 is not restarted either, as that could
    // change animation fields other than the target sequence.
    EXPECT_EQ(l.m(2), before);
}

// A flag is set to 1 rather than counted, so raising it twice still adds up to 1. The index is
// checked at its full 64 bits: 1 << 33 cut to 32 bits would be 0 and would raise flag 0, making
// the sum 2.
TEST(GameCommands, KindFiveRaisesTheStoryFlagOnce) {
    CommandLevel l;
    l.apply({game_command(5, 0, 0, 3), game_command(5, 0, 0, 3), game_command(5, 0, 0, uint64_t{1} << 33)});
    ASSERT_GT(l.game().story_flags.size(), 3u);
    EXPECT_EQ(l.game().story_flags[3], 1);
    int raised = 0;
    for (uint8_t v : l.game().story_flags) raised += v;
    EXPECT_EQ(raised, 1);
}

TEST(GameCommands, RaceResultsScoreAsTheTableSays) {
    // best and record are the stored time and result, t and r the ones reported. A time beats the
    // stored one if it is strictly lower or if the stored one is 0, meaning none yet; a result
    // must be strictly higher. Either gain is worth 1000 points, so 499 with 4 against 500 with 3
    // gives 2000.
    struct Row {
        int32_t best, record, t, r;
        int32_t new_best, new_record;
        uint32_t points;
    };
    const Row rows[] = {
        {0, 0, 500, 3, 500, 3, 2000},      // the first result, a better result
        {0, 5, 500, 3, 500, 5, 1000},      // the first, no better result
        {500, 3, 600, 4, 500, 4, 1000},    // slower, a better result
        {500, 3, 600, 2, 500, 3, 0},       // slower, a lower result
        {500, 3, 500, 3, 500, 3, 0},       // the same time counts as slower
        {500, 3, 499, 3, 499, 3, 1000},    // faster
        {500, 3, 499, 4, 499, 4, 2000},    // faster and better
        {500, 3, -1, 9, -1, 9, 2000},      // a negative time is faster
    };
    for (const Row& row : rows) {
        for (uint64_t slot : {0u, 1u}) {
            CommandLevel l;
            l.game().race_best[slot] = row.best;
            l.game().race_record[slot] = row.record;
            // Starting from 10 rather than 0 shows that points are added to the total, not
            // assigned.
            l.game().race_points = 10;
            // The time travels in value, the racer slot in extra and the result in the low 32 bits
            // of target. The high half is filled with ones to show that it is ignored:
            // 0xFFFFFFFF00000003 must score as a result of 3.
            l.apply({game_command(6, 0, row.t, uint64_t{0xFFFFFFFF00000000} | uint32_t(row.r), slot)});
            EXPECT_EQ(l.game().race_best[slot], row.new_best) << row.t << " " << row.r;
            EXPECT_EQ(l.game().race_record[slot], row.new_record) << row.t << " " << row.r;
            EXPECT_EQ(l.game().race_points, 10 + row.points) << row.t << " " << row.r;
            EXPECT_EQ(l.game().race_best[1 - slot], 0);
            EXPECT_EQ(l.game().race_record[1 - slot], 0);
        }
    }
}

TEST(GameCommands, RaceSequenceOfTheEdgeCase) {
    CommandLevel l;
    l.apply({game_command(6, 0, 500, 3, 0)});
    EXPECT_EQ(l.game().race_points, 2000u);
    // 700 is slower than the stored 500, but 4 beats the stored 3, so this adds 1000. The next
    // command, 800 with 1, improves neither and leaves the total at 3000.
    l.apply({game_command(6, 0, 700, 4, 0)});
    EXPECT_EQ(l.game().race_points, 3000u);
    l.apply({game_command(6, 0, 800, 1, 0)});
    EXPECT_EQ(l.game().race_points, 3000u);
    // Kind 7 takes the racer slot from target, unlike kind 6. Two commands for slot 1 and one for
    // slot 0 give {1, 2}.
    l.apply({game_command(7, 0, 0, 1), game_command(7, 0, 0, 1), game_command(7, 0, 0, 0)});
    EXPECT_EQ(l.game().race_count, (std::array<int32_t, 2>{1, 2}));
}

// Unlike a moby index past the table, a bad racer slot is not skipped but ends the process. Kind 6
// is given the 2 in extra, kind 7 in target.
TEST(GameCommandsDeathTest, ARacerSlotAboveOneStops) {
    EXPECT_DEATH((CommandLevel{}.apply({game_command(6, 0, 1, 1, 2)})), "index out of bounds");
    EXPECT_DEATH((CommandLevel{}.apply({game_command(7, 0, 0, 2)})), "index out of bounds");
}

TEST(GameCommands, ItemStatisticsCountSpanAndBit) {
    // The span is the rounded clock divided by 600 in whole numbers, so 1799 gives 2 and 1800
    // gives 3. It replaces longest if it is larger, and both 16-bit fields stop at 0xFFFF instead
    // of wrapping. The bits gain bit 31 and the bit numbered modulo 32, so 35 sets bit 3.
    struct Row {
        int32_t clock;
        uint16_t count_before, longest_before;
        uint32_t bit;
        uint16_t count, longest;
        uint32_t bits;
    };
    const Row rows[] = {
        {1799, 0, 0, 3, 1, 2, 0x80000008},            // 1799.5 -> 1799 / 600
        {1800, 4, 0, 35, 5, 3, 0x80000008},           // the bit number wraps at 32
        {599, 0xFFFF, 9, 31, 0xFFFF, 9, 0x80000000},  // a full count stays; a shorter span keeps the longest
        {-700, 1, 0, 0, 2, 0, 0x80000001},            // a negative clock never lowers it
        {2147483647, 0, 0, 1, 1, 0xFFFF, 0x80000002}, // the clock saturates; the span is capped
    };
    for (const Row& row : rows) {
        CommandLevel l;
        l.game().stats_clock = row.clock;
        l.game().stats_bit = row.bit;
        l.game().item_stats[12] = {0, row.count_before, row.longest_before};
        l.apply({game_command(8, 0, 0, 12)});
        const ItemStat& s = l.game().item_stats[12];
        EXPECT_EQ(s.count, row.count) << row.clock;
        EXPECT_EQ(s.longest, row.longest) << row.clock;
        EXPECT_EQ(s.bits, row.bits) << row.clock;
        EXPECT_EQ(l.game().item_stats[11], ItemStat{});
    }
    CommandLevel l;
    // 35 is the last valid item; 36 is among the ignored indices tested above.
    l.apply({game_command(8, 0, 0, 35)});
    EXPECT_EQ(l.game().item_stats[35].count, 1);
}

TEST(GameCommands, TheEventKindsLogTheirEntries) {
    CommandLevel l;
    l.apply({game_command(9), game_command(10, 1), game_command(10, 2), text_command("0x264298"),
             text_command("update_resource_counter"), text_command("elsewhere"), text_command("elsewhere")});
    const std::deque<EventLogEntry>& e = l.game().event_log.entries;
    // Seven commands make six entries: kind 9 logs two, each kind 10 logs one, and the two
    // recognised texts log one each. The repeated unknown text logs nothing and raises a counter
    // under its own name instead.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].kind, 0u);
    EXPECT_EQ(e[0].payload, (std::array<uint32_t, 5>{12, 0, 0, 0xFFFF, 5}));
    EXPECT_EQ(e[1].payload, (std::array<uint32_t, 5>{13, 0, 0, 0xFFFF, 7}));
    // The race timer's wait, 17 frames of 60 at the normal frame time, in
    // both forms (bit 0 of the byte).
    EXPECT_EQ(e[2].kind, 0u);
    EXPECT_EQ(e[2].payload, (std::array<uint32_t, 5>{14, 16, 1020, 0xFFFF, 0}));
    EXPECT_EQ(e[3].kind, 1u);
    EXPECT_EQ(e[3].value, 1020);
    EXPECT_EQ(e[3].payload, (std::array<uint32_t, 5>{14, 16, 0, 0xFFFF, 0}));
    // The entry kind depends on the text itself: the first gives 6 and the second 7. Neither shows
    // up in named_counters, whose size stays 1.
    EXPECT_EQ(e[4].kind, 6u);
    EXPECT_EQ(e[4].payload, (std::array<uint32_t, 5>{}));
    EXPECT_EQ(e[5].kind, 7u);
    EXPECT_EQ(l.game().named_counters.size(), 1u);
    EXPECT_EQ(l.game().named_counters.at("elsewhere"), 2u);
    for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].sequence, e[i - 1].sequence + 1);
}

// The 17 frames are scaled by the factor and rounded to whole frames before the multiplication by
// 60. With 0.5 that is 8.5, then 9, then 540, where rounding last would give 510. A result outside
// the int32 range saturates, and the lowest value reads as 0x80000000 in the unsigned payload.
TEST(GameCommands, TheRaceWaitFollowsTheFrameTime) {
    struct Row {
        float factor;
        uint32_t wait;
    };
    const Row rows[] = {{1.0f, 1020}, {2.0f, 2040}, {0.5f, 540}, {1e30f, 0x7FFFFFFF}, {-1e30f, 0x80000000}};
    for (const Row& row : rows) {
        CommandLevel l;
        l.game().frame_time_factor = f(row.factor);
        l.apply({game_command(10, 1)});
        ASSERT_EQ(l.game().event_log.entries.size(), 1u);
        EXPECT_EQ(l.game().event_log.entries[0].payload[2], row.wait) << row.factor;
    }
}

TEST(GameCommands, TheLogKeepsTheNewest1024WithSerialsRunningOn) {
    CommandLevel l;
    std::vector<MobyCommand> list;
    // Each kind 9 command logs a pair, so 515 of them make 1030 entries with serials 0 to 1029.
    // The oldest six, three whole pairs, fall out, which leaves serial 6 in front with the first
    // payload of a pair, 12.
    for (int i = 0; i < 515; ++i) list.push_back(game_command(9));
    l.apply(list);
    const std::deque<EventLogEntry>& e = l.game().event_log.entries;
    ASSERT_EQ(e.size(), 1024u);
    EXPECT_EQ(e.front().sequence, 6u);
    EXPECT_EQ(e.back().sequence, 1029u);
    EXPECT_EQ(e.front().payload[0], 12u);
    EXPECT_EQ(e.back().payload[0], 13u);
}

TEST(GameCommands, AHelpMessageIsQueuedOnlyWhenTheHelpIsFree) {
    struct Row {
        uint64_t index;
        uint8_t open;
        int32_t pending;
        uint16_t seen;
        bool queued;
    };
    const Row rows[] = {
        {147, 0, -1, 0, true},  {148, 0, -1, 0, false}, {3, 1, -1, 0, false},
        {3, 0, 12, 0, false},   {3, 0, -1, 0xFFFF, false},
        {uint64_t{0x100000000} | 3, 0, -1, 0, true},  // the low 32 bits name the message
    };
    for (const Row& row : rows) {
        CommandLevel l;
        HelpState& h = l.game().help_state;
        std::vector<uint16_t> table(300, 0);
        // An entry is two words and the row's value goes into the first. Both 147 and 148 lie
        // inside this table of 150 entries, so 148 is refused by the limit on the index and not
        // for lack of an entry.
        table[2 * (row.index & 0xFFFFFFFF) % 300] = row.seen;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        h.open = row.open;
        h.reset_word = row.pending;
        l.apply({game_command(12, 0, 40, row.index)});
        // The help counts as free while reset_word is -1. A refused message leaves the word as it
        // was, so a pending 12 is not overwritten by 40.
        EXPECT_EQ(h.reset_word, row.queued ? 40 : row.pending) << row.index;
        if (row.queued) {
            EXPECT_EQ(h.pending_index, uint32_t(row.index));
        }
    }
}

TEST(GameCommands, CommandsQueuedWhileApplyingWaitForTheNextPass) {
    CommandLevel l;
    l.game().moby_commands = {game_command(1, 5, 0, 1)};
    // One context serves both passes, so the second has to pick up a command pushed after the
    // context was made.
    ServicesContext ctx = l.level.context(5);
    game_commands_apply(ctx);
    l.game().moby_commands.push_back(game_command(1, 6, 0, 1));
    EXPECT_EQ(l.m(1).activation_distance, 5);
    game_commands_apply(ctx);
    EXPECT_EQ(l.m(1).activation_distance, 6);
}

// Position i comes from word 11 + i, and the end of the range is exclusive. A word that names no
// moby, whether negative or past the table, gives flag 0 and repeats the last position found
// before it, so word 13 repeats slot 2's and word 15 slot 3's.
TEST(RacerPositions, FoundRacersGiveTheirPositionsOthersThePrevious) {
    CommandLevel l;
    std::array<int32_t, 24> racers{};
    racers.fill(-1);
    racers[11] = -1;  // before any found one: zero
    racers[12] = 2;
    racers[13] = 4;   // past the table
    racers[14] = 3;
    racers[15] = -7;
    const std::vector<RacerPosition> p = racer_positions(racers, l.level.table, 0, 5);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], (RacerPosition{0, {}}));
    EXPECT_EQ(p[1], (RacerPosition{1, l.m(2).position}));
    EXPECT_EQ(p[2], (RacerPosition{0, l.m(2).position}));
    EXPECT_EQ(p[3], (RacerPosition{1, l.m(3).position}));
    EXPECT_EQ(p[4], (RacerPosition{0, l.m(3).position}));
    EXPECT_EQ(racer_positions(racers, l.level.table, 3, 4).at(0), (RacerPosition{1, l.m(3).position}));
    EXPECT_EQ(racer_positions(racers, l.level.table, 12, 13).size(), 1u);  // word 23, the last
    EXPECT_TRUE(racer_positions(racers, l.level.table, 2, 2).empty());
}

TEST(RacerPositionsDeathTest, AWordPastTheRecordStops) {
    const MobyArray table;
    std::array<int32_t, 24> racers{};
    // The range 12 to 14 covers words 23 and 24. Word 23 is the last of the 24, so it is the
    // second step that stops.
    EXPECT_DEATH(racer_positions(racers, table, 12, 14), "index out of bounds");
}

}  // namespace
}  // namespace qz::game::test
