/*
 * Checks the record that held_moby_record builds for one moby slot from the game state and the
 * moby table. The function reads 24 words of the moby's pvars block and follows some of them:
 * words 8 and 9 name paths, words 11 to 15 mobys and words 17 to 19 groups, while word 16 is a
 * count of positions. The tests share one small level and change what they need in it, to cover
 * valid indices, -1, indices past a table and a block that is too short.
 */
#include "qz-game/src/game_state/held_moby.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Stores a word little-endian at byte 4 * word. The block must already reach that far, as nothing
// is resized here. The value goes through uint32_t so that a negative one gives its two's
// complement bytes: -3 becomes FD FF FF FF.
void put_word(MobyRecord& m, size_t word, int32_t v) {
    for (size_t i = 0; i < 4; ++i) m.pvars[4 * word + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Six mobys with fields derived from their slot, so a result shows which one it came from: slot 2
// has position (2, 20, 1, 0) and class 102.
struct HeldLevel {
    GameState game = game_state_new();
    MobyArray table;
    HeldLevel() {
        table.records.resize(6);
        for (uint64_t i = 0; i < 6; ++i) {
            MobyRecord& m = table.records[i];
            m.position = {f(float(i)), f(10.0f * i), f(1), f(0)};
            m.class_id = static_cast<uint16_t>(100 + i);
            m.scene_state = static_cast<uint8_t>(i);
            m.matrix[4] = f(float(i + 1));
            m.pvars.assign(128, 0);
        }
        table.records[3].pvars = {7, 0, 0};  // too short for a first word
        table.records[4].pvars[0] = 0x2a;
        // Path 0 has one point and path 1 is empty, so 2 is the first index past the table.
        game.path_table = {{Ps2Vec{f(1), f(2), f(3), f(4)}}, {}};
        game.groups.groups = {std::vector<uint16_t>{4, 3, 6, 9, 0x8001}, std::nullopt};  // 6: the table's length
    }
};

TEST(HeldMoby, FreshBlockNamesSlotZeroPathZeroGroupZero) {
    HeldLevel l;
    // The 16 elements become 100 to 115. The check below expects the first 12 of them, as three
    // rows of four.
    for (size_t k = 0; k < 16; ++k) l.table.records[4].matrix[k] = f(100.0f + float(k));
    const auto r = held_moby_record(l.game, l.table, 2);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->words, (std::array<int32_t, 24>{}));
    for (const HeldMobyRef& ref : r->refs) EXPECT_EQ(ref, (HeldMobyRef{1, 0, l.table.records[0].position}));
    EXPECT_EQ(r->path_a, l.game.path_table[0]);
    EXPECT_EQ(r->path_b, l.game.path_table[0]);
    EXPECT_TRUE(r->positions.empty());
    for (const auto& g : r->groups) {
        ASSERT_TRUE(g.has_value());
        // Members at or past the table's length (6, 9, and 0x8001 unmasked) are left out.
        ASSERT_EQ(g->size(), 2u);
        EXPECT_EQ((*g)[0].slot, 4u);
        EXPECT_EQ((*g)[0].first_word, 0x2au);
        EXPECT_EQ((*g)[0].class_id, 104);
        EXPECT_EQ((*g)[0].scene_state, 4);
        EXPECT_EQ((*g)[0].position, l.table.records[4].position);
        for (size_t row = 0; row < 3; ++row) {
            const float a = 100.0f + 4.0f * float(row);
            EXPECT_EQ((*g)[0].rows[row], (Ps2Vec{f(a), f(a + 1), f(a + 2), f(a + 3)})) << row;
        }
        EXPECT_EQ((*g)[1].first_word, 0u);  // a 3-byte block
    }
    EXPECT_EQ(r->slot, 2u);
    EXPECT_EQ(r->class_id, 102);
    EXPECT_EQ(r->first_level_byte, 0);
    // The frame time factor starts at 1, which counts as unscaled. With a factor of 0.5 this field
    // is 1.
    EXPECT_EQ(r->time_scaled, 0);
    EXPECT_FALSE(held_moby_record(l.game, l.table, 6).has_value());
}

TEST(HeldMoby, ShortBlockReadsMinusOne) {
    HeldLevel l;
    // 40 bytes hold words 0 to 9. Later words read as -1 and not as 0, and this matters: 0 would
    // name moby 0 and group 0, while -1 gives no reference, no positions and no group.
    l.table.records[1].pvars.assign(40, 0);
    const auto r = held_moby_record(l.game, l.table, 1);
    for (size_t k = 0; k < 24; ++k) EXPECT_EQ(r->words[k], k < 10 ? 0 : -1) << k;
    for (const HeldMobyRef& ref : r->refs) EXPECT_EQ(ref.present, 0u);
    EXPECT_TRUE(r->positions.empty());
    EXPECT_EQ(r->path_b, l.game.path_table[0]);  // word 9 is still in the block
    for (const auto& g : r->groups) EXPECT_FALSE(g.has_value());
}

TEST(HeldMoby, ReferencesPositionsAndGroups) {
    struct Case {
        int32_t count_word;
        size_t listed;
    };
    // The count is held to the range 0 to 5: 9 lists all five references, -3 none and 2 the first
    // two.
    for (const Case c : {Case{9, 5}, Case{-3, 0}, Case{2, 2}}) {
        HeldLevel l;
        MobyRecord& m = l.table.records[5];
        put_word(m, 8, 1);    // an empty path
        put_word(m, 9, 2);    // past the path table
        put_word(m, 11, 2);
        put_word(m, 12, 6);   // the table's length: past it
        put_word(m, 13, -1);
        put_word(m, 14, 4);
        // The three group words give two different answers. -1 gives no list at all, while a group
        // not in use and an index past the table both give an empty list.
        put_word(m, 15, 0);
        put_word(m, 16, c.count_word);
        put_word(m, 17, -1);
        put_word(m, 18, 1);   // not in use
        put_word(m, 19, 5);   // past the group table
        // Flags come out as 0 or 1, so the 2 at index 3 reads as 1. Index 10 is past these ten
        // values and reads as 0.
        l.game.story_flags = {0, 1, 0, 2, 0, 0, 0, 0, 0, 1};
        l.game.level_bytes = {3};
        l.game.frame_time_factor = f(0.5f);
        const auto r = held_moby_record(l.game, l.table, 5);
        EXPECT_EQ(r->refs[0], (HeldMobyRef{1, 2, l.table.records[2].position}));
        EXPECT_EQ(r->refs[1].present, 0u);
        EXPECT_EQ(r->refs[2].present, 0u);
        EXPECT_EQ(r->refs[3].slot, 4u);
        EXPECT_TRUE(r->path_a.empty());
        EXPECT_TRUE(r->path_b.empty());
        ASSERT_EQ(r->positions.size(), c.listed);
        if (c.listed >= 2) {
            EXPECT_EQ(r->positions[0], (HeldPosition{1, l.table.records[2].position}));
            // An absent moby repeats the last present position.
            EXPECT_EQ(r->positions[1], (HeldPosition{0, l.table.records[2].position}));
        }
        if (c.listed == 5) {
            EXPECT_EQ(r->positions[3], (HeldPosition{1, l.table.records[4].position}));
            // Slot 0 is a valid reference, so the zero in word 15 gives moby 0 and not an absent
            // entry.
            EXPECT_EQ(r->positions[4], (HeldPosition{1, l.table.records[0].position}));
        }
        EXPECT_FALSE(r->groups[0].has_value());
        EXPECT_EQ(r->groups[1], std::vector<GroupMemberSummary>{});
        EXPECT_EQ(r->groups[2], std::vector<GroupMemberSummary>{});
        EXPECT_EQ(r->story_flags[1], 1);
        EXPECT_EQ(r->story_flags[3], 1);
        EXPECT_EQ(r->story_flags[9], 1);
        EXPECT_EQ(r->story_flags[10], 0);
        EXPECT_EQ(r->first_level_byte, 1);
        EXPECT_EQ(r->time_scaled, 1);
    }
}

// With no present moby before it there is no position to repeat, so the entry gets zeros.
TEST(HeldMoby, FirstAbsentPositionIsZero) {
    HeldLevel l;
    MobyRecord& m = l.table.records[5];
    put_word(m, 11, -1);
    put_word(m, 16, 1);
    const auto r = held_moby_record(l.game, l.table, 5);
    ASSERT_EQ(r->positions.size(), 1u);
    EXPECT_EQ(r->positions[0], (HeldPosition{0, Ps2Vec{}}));
}

}  // namespace
}  // namespace qz::game
