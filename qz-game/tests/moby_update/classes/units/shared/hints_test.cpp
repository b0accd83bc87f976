// The help hints: the first meeting only records, the quiet window of 1081
// ticks around the stamp, the offer's conditions, the slot records kept
// apart from the level's help table, and the bounds of the slot.
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

// A help table of 150 free entries on level 4; the clock at `clock`.
struct HintLevel {
    test::BoltLevel b{1, 0};
    explicit HintLevel(uint32_t clock = 0) {
        HelpState& h = help();
        h.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        h.progress.level = 4;
        h.progress.play_time = clock;
    }
    HelpState& help() { return b.level.game.help_state; }
    void clock(uint32_t t) { help().progress.play_time = t; }
    void set_slot(uint64_t s, int16_t shown, uint16_t stamp) {
        ProgressRecord r = hint_slot_record(help(), s);
        r.first = shown;
        r.second = int16_t(stamp);
        set_hint_slot_record(help(), s, r);
    }
    void trigger(uint64_t s, int32_t m, uint32_t k) {
        ServicesContext ctx = b.context(3);
        trigger_help_hint(ctx, s, m, k);
    }
    void repeat(uint64_t s, int32_t m, uint32_t k) {
        ServicesContext ctx = b.context(3);
        repeat_help_hint(ctx, s, m, k);
    }
    HintSlot slot(uint64_t s) { return hint_slot(b.level.game, s); }
    bool offered() const { return b.level.game.help_state.reset_word != -1; }
    void close() { help().reset_word = -1; }
};

TEST(HelpHints, TheFirstMeetingOnlyRecords) {
    HintLevel l(1800);
    const auto old_table = l.help().help_table;
    l.trigger(5, 70, 5);
    EXPECT_FALSE(l.offered());
    EXPECT_EQ(l.slot(5), (HintSlot{0x80000010u, 1, 3}));
    // The level's help table is not where the slots are kept.
    EXPECT_EQ(l.help().help_table.get(), old_table.get());
    EXPECT_EQ(*l.help().help_table, std::vector<uint16_t>(300, 0));
    EXPECT_EQ(help_log_entry(l.help(), 5), (ProgressRecord{int32_t(0x80000010u), 1, 3}));
}

TEST(HelpHints, TheQuietWindowOfTheStamp) {
    struct Row {
        uint16_t stamp;
        uint32_t clock;
        bool offered;
        uint16_t stamp_after;
    };
    const Row rows[] = {
        {3, 1800 + 1080, false, 4},  // within the window: the stamp moves on (2880 / 600 = 4)
        {3, 1800 + 1081, true, 3},   // the window is over
        {3, 1800, false, 3},
        {3, 100, false, 3},          // an older clock never lowers the stamp
        {0, 100, true, 0},           // no stamp: offered at once
        {2, 1799, false, 2},         // 1799.5 rounds down
    };
    for (const Row& row : rows) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            HintLevel l(row.clock);
            l.set_slot(7, 1, row.stamp);
            if (repeat == 1)
                l.repeat(7, 70, 7);
            else
                l.trigger(7, 70, 7);
            EXPECT_EQ(l.offered(), row.offered) << row.stamp << " " << row.clock << " " << repeat;
            EXPECT_EQ(l.slot(7).stamp, row.stamp_after) << row.stamp << " " << row.clock;
            EXPECT_EQ(l.slot(7).shown, 1);
            if (row.offered) {
                EXPECT_EQ(l.help().reset_word, 70);
                EXPECT_EQ(l.help().pending_index, 7u);
            }
        }
    }
}

TEST(HelpHints, RepeatOffersOnTheFirstMeeting) {
    HintLevel l(50);
    l.repeat(9, 80, 9);
    EXPECT_TRUE(l.offered());
    EXPECT_EQ(l.slot(9).shown, 0);  // the display raises it when it shows the message
}

TEST(HelpHints, TheOfferNeedsAFreeHelpAndAnOpenShownSlot) {
    struct Row {
        uint32_t k;
        int16_t shown_k;
        uint8_t open, busy;
        int32_t current, other;
        bool offered;
    };
    const Row rows[] = {
        {9, 0, 0, 0, -1, -1, true},   {147, 0, 0, 0, -1, -1, true}, {148, 0, 0, 0, -1, -1, false},
        {9, -1, 0, 0, -1, -1, false}, {9, 0, 1, 0, -1, -1, false},  {9, 0, 0, 1, -1, -1, false},
        {9, 0, 0, 0, 12, -1, false},  {9, 0, 0, 0, -1, 3, false},
    };
    for (const Row& row : rows) {
        HintLevel l(5000);
        if (row.k < 148) l.set_slot(row.k, row.shown_k, 0);
        l.help().open = row.open;
        l.help().busy = row.busy;
        l.help().reset_word = row.current;
        l.help().second_word = row.other;
        l.repeat(2, 90, row.k);
        EXPECT_EQ(l.help().reset_word == 90, row.offered) << row.k << " " << row.shown_k;
        if (!row.offered) {
            EXPECT_EQ(l.help().reset_word, row.current);  // dropped, not queued for later
            EXPECT_EQ(l.help().queue.count, 0);
        }
    }
}

TEST(HelpHints, AskedEveryTickItStaysQuietUntilAPause) {
    // The help display's part when it shows the message: shown + 1 and the
    // stamp moved to the current minute.
    const auto ask = [](HintLevel& l, uint32_t t) {
        l.clock(t);
        l.trigger(3, 55, 3);
        if (!l.offered()) return false;
        const HintSlot s = l.slot(3);
        l.set_slot(3, int16_t(s.shown + 1), std::max<uint16_t>(s.stamp, uint16_t(t / 600)));
        l.close();
        return true;
    };
    HintLevel l;
    int shown = 0;
    for (uint32_t t = 1000; t < 5000; ++t) shown += ask(l, t) ? 1 : 0;
    EXPECT_EQ(shown, 0);  // met at 1000, then asked within the window every tick
    EXPECT_EQ(l.slot(3).stamp, 4999 / 600);
    // Silence until the clock runs 1081 past the stamp (4800): shown once,
    // then quiet again while the asking goes on.
    EXPECT_TRUE(ask(l, 4800 + 1081));
    shown = 0;
    for (uint32_t t = 4800 + 1082; t < 9000; ++t) shown += ask(l, t) ? 1 : 0;
    EXPECT_EQ(shown, 0);
    HintLevel m;
    m.trigger(3, 55, 3);  // met at clock 0: the stamp stays 0
    EXPECT_FALSE(m.offered());
    EXPECT_EQ(m.slot(3).stamp, 0);
    m.clock(1);
    m.trigger(3, 55, 3);
    EXPECT_TRUE(m.offered());  // the very next call shows it
    HintLevel n;
    EXPECT_FALSE(ask(n, 1000));          // met: stamp 1
    EXPECT_FALSE(ask(n, 600 + 1080));    // one tick short: quiet, stamp 2
    EXPECT_TRUE(ask(n, 1200 + 1081));
}

TEST(HelpHints, LevelMaskBitsWrapAtThirtyTwo) {
    HintLevel l(0);
    l.help().progress.level = 33;
    l.trigger(0, 1, 0);
    EXPECT_EQ(l.slot(0).level_mask, 0x80000002u);
}

// A repeat inside the quiet window moves the stamp on to the clock's whole
// minute (clock / 600) and offers nothing; at the minute's first tick the
// stamp takes it.
TEST(HelpHints, AQuietRepeatMovesTheStampToTheMinute) {
    struct Case {
        uint32_t clock;
        uint16_t stamp;
    };
    const Case cases[] = {{3599, 5}, {3600, 6}, {3605, 6}, {4080, 6}};
    for (const Case& c : cases) {
        HintLevel l(c.clock);
        l.set_slot(12, 2, 5);
        l.repeat(12, 1, 12);
        EXPECT_FALSE(l.offered()) << c.clock;
        EXPECT_EQ(l.slot(12).stamp, c.stamp) << c.clock;
        EXPECT_EQ(l.slot(12).shown, 2) << c.clock;
    }
}

// The help clock is int(T + 0.5) of the play-frame counter T taken as a
// single float: exact up to 2^23; from there the half rounds to even (an odd
// count reads one more), and from 2^24 the count itself rounds.
TEST(HelpHints, TheClockIsTheFrameCounterRoundedAsASingleFloat) {
    struct Case {
        uint32_t frames;
        int32_t clock;
    };
    for (const Case& c : {Case{0, 0}, Case{599, 599}, Case{8388607, 8388607}, Case{8388608, 8388608},
                          Case{8388609, 8388610}, Case{16777217, 16777216}, Case{16777219, 16777220}}) {
        HintLevel l(c.frames);
        EXPECT_EQ(help_clock_now(l.b.level.game), c.clock) << c.frames;
    }
}

// A help index the level's table does not hold is never offered, but its
// slot still records the meeting.
TEST(HelpHints, AMissingTableEntryIsNotOffered) {
    HintLevel l(5000);
    l.help().help_table = std::make_shared<const std::vector<uint16_t>>(20, 0);
    l.trigger(40, 1, 40);
    EXPECT_FALSE(l.offered());
    EXPECT_EQ(l.slot(40), (HintSlot{0x80000010u, 1, 8}));
    l.repeat(40, 1, 40);
    EXPECT_FALSE(l.offered());
    EXPECT_EQ(l.help().help_table->size(), 20u);
    l.trigger(9, 1, 9);
    l.clock(5000 + 600 * 9);
    l.repeat(9, 1, 9);  // the last entry of a 20-word table is there
    EXPECT_TRUE(l.offered());
}

// The help block's slots up to 220: marked shown (count + 1, a slot
// switched off stays off, the stamp raised to the minute, this level's bit
// and bit 31), read back as stored, the help logs' records themselves.
TEST(HelpHints, TheRecordSlotsUpTo220AreMarkedAndStored) {
    HintLevel l(3000 + 299);  // minute 5
    l.set_slot(170, 2, 9);
    l.set_slot(171, -1, 1);
    help_record_mark_shown(l.b.level.game, 170);
    help_record_mark_shown(l.b.level.game, 171);
    help_record_mark_shown(l.b.level.game, 200);
    const GameState& g = l.b.level.game;
    EXPECT_EQ(help_record_slot(g, 170), (HintSlot{0x80000010u, 3, 9})) << "a later stamp is kept";
    EXPECT_EQ(help_record_slot(g, 171), (HintSlot{0x80000010u, -1, 5}));
    EXPECT_EQ(help_record_slot(g, 200), (HintSlot{0x80000010u, 1, 5}));
    EXPECT_EQ(help_record_slot(g, 199), HintSlot{}) << "the neighbours are left alone";
    EXPECT_EQ(help_record_slot(g, 201), HintSlot{});
    EXPECT_EQ(second_log_entry(g.help_state, 170 - 148), (ProgressRecord{int32_t(0x80000010u), 3, 9}));
    EXPECT_EQ(help_block_record(g.help_state, 200 - 184), (ProgressRecord{int32_t(0x80000010u), 1, 5}));
    EXPECT_TRUE(help_record_met_here(g, 200));
    l.help().progress.level = 3;
    EXPECT_FALSE(help_record_met_here(g, 200));
    l.help().progress.level = 36;  // the level's bit is taken mod 32
    EXPECT_TRUE(help_record_met_here(g, 200));
}

// Every slot of 0 to 220 keeps its own record: a stored slot reads back
// as stored, whatever the level's help table holds, and the help ids and
// voices of the table stay as they were.
TEST(HelpHints, TheSlotRecordsAreApartFromTheHelpTable) {
    struct Case {
        uint64_t slot;
        HintSlot stored;
    };
    const Case cases[] = {
        {0, {0x1u, 7, 2}},        {147, {0x80000004u, -1, 65535}}, {148, {0x2u, 1, 1}},
        {150, {0x80000000u, 2, 300}}, {161, {0x8u, 1, 12}},         {183, {0xFFFFFFFFu, 32767, 4}},
        {184, {0x10u, -2, 9}},   {220, {0x80000010u, 3, 40000}},
    };
    for (const Case& c : cases) {
        HintLevel l(0);
        std::vector<uint16_t> table(300);
        for (size_t i = 0; i < 150; ++i) {
            table[2 * i] = uint16_t(1000 + i);  // help id
            table[2 * i + 1] = uint16_t(i % 7);  // voice
        }
        l.help().help_table = std::make_shared<const std::vector<uint16_t>>(table);
        help_record_store(l.b.level.game, c.slot, c.stored);
        EXPECT_EQ(help_record_slot(l.b.level.game, c.slot), c.stored) << c.slot;
        help_record_mark_shown(l.b.level.game, c.slot);
        EXPECT_EQ(*l.help().help_table, table) << c.slot;
        for (uint64_t other : {c.slot - 1, c.slot + 1}) {
            if (other < kHelpRecordSlots) {
                EXPECT_EQ(help_record_slot(l.b.level.game, other), HintSlot{}) << c.slot;
            }
        }
    }
}

TEST(HelpHintsDeathTest, ASlotOf148Stops) {
    EXPECT_DEATH(HintLevel{}.trigger(148, 1, 1), "index out of bounds");
    EXPECT_DEATH(HintLevel{}.repeat(200, 1, 1), "index out of bounds");
    EXPECT_DEATH(help_record_slot(HintLevel{}.b.level.game, 221), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
