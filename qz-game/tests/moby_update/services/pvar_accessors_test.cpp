// The private-variable accessors: little-endian values at the console's byte
// offsets, the bounds every access tests (a stop naming the failing index),
// the countdown steps, the offset table and explicit extension.
#include "qz-game/src/moby_runtime/pvars.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Exercises reads, writes, countdowns, target offsets and extension on the byte block `pvars` that
// a record of a `MobyArray` holds. Each test builds its own two-slot table with 128-byte blocks,
// so no bytes carry over from one test to the next. Values written at one width are read back at
// another or straight from the bytes, which pins the byte order as well as the round trip.
// Accesses outside a block or the table must end the program, and the death tests match the
// message to see which index was named.
MobyArray table_of_two() { return test::synthetic_moby_table(2, 0); }

TEST(PvarAccessors, ValuesAreLittleEndianAtTheirOffsets) {
    MobyArray t = table_of_two();
    pvar_write_u32(t, 1, 8, 0x11223344);
    EXPECT_EQ(t.records[1].pvars[8], 0x44);
    EXPECT_EQ(t.records[1].pvars[11], 0x11);
    EXPECT_EQ(pvar_read_u32(t, 1, 8), 0x11223344u);
    // Offsets need no alignment: bytes 8 to 11 hold 44 33 22 11, so the two bytes from 9 give
    // 0x2233.
    EXPECT_EQ(pvar_read_u16(t, 1, 9), 0x2233);
    pvar_write_u16(t, 1, 9, 0xabcd);
    EXPECT_EQ(pvar_read_u32(t, 1, 8), 0x11abcd44u);
    pvar_write_u8(t, 1, 127, 0x5a);
    EXPECT_EQ(t.records[1].pvars[127], 0x5a);
    pvar_write_f32(t, 1, 124, f(-2.5f));
    EXPECT_EQ(pvar_read_word(t, 1, 124), f(-2.5f));
    const Ps2Vec v{f(1.0f), Ps2Float{0x7fffffff}, f(-0.0f), Ps2Float{0x00000001}};
    pvar_write_vec4(t, 1, 32, v);
    EXPECT_EQ(pvar_read_vec4(t, 1, 32), v) << "words kept as they are, exponent 255 and stray fractions too";
    EXPECT_EQ(t.records[0].pvars, std::vector<uint8_t>(128)) << "another slot's block is untouched";
}

TEST(PvarAccessorsDeathTest, EveryAccessTestsItsBytes) {
    MobyArray t = table_of_two();
    EXPECT_NO_FATAL_FAILURE(pvar_read_u32(t, 1, 124));
    // Bytes 125 to 127 still fit, so the index named is 128, the first byte outside, and not the
    // offset passed in.
    EXPECT_DEATH(pvar_read_u32(t, 1, 125), "index out of bounds: the len is 128 but the index is 128");
    EXPECT_DEATH(pvar_read_word(t, 1, 200), "index out of bounds: the len is 128 but the index is 200");
    EXPECT_DEATH(pvar_read_u16(t, 1, 127), "index out of bounds: the len is 128 but the index is 128");
    EXPECT_DEATH(pvar_write_u8(t, 1, 128, 0), "index out of bounds: the len is 128 but the index is 128");
    EXPECT_DEATH(pvar_write_u16(t, 1, 127, 0), "index out of bounds: the len is 128 but the index is 128");
    EXPECT_DEATH(pvar_read_vec4(t, 1, 116), "index out of bounds: the len is 128 but the index is 128");
    // The slot is tested too, here against the table's length of 2.
    EXPECT_DEATH(pvar_read_u32(t, 2, 0), "index out of bounds: the len is 2 but the index is 2");
    EXPECT_DEATH(pvar_countdown_u32(t, 1, 126), "index out of bounds: the len is 128 but the index is 128");
    // The offset is 2^64 - 2, so offset + 3, the word's last byte, does not fit in 64 bits. The
    // stop must come from that sum, not from the bounds test.
    EXPECT_DEATH(pvar_read_u32(t, 1, ~uint64_t{0} - 1), "attempt to add with overflow");
}

TEST(PvarAccessorsDeathTest, AVectorWriteStopsAtItsFirstLaneOutside) {
    MobyArray t = table_of_two();
    // Lanes 0 and 1 fit at 120 and 124; lane 2 at 128 stops the program.
    EXPECT_DEATH(pvar_write_vec4(t, 1, 120, Ps2Vec{f(1.0f), f(2.0f), f(3.0f), f(4.0f)}),
                 "index out of bounds: the len is 128 but the index is 128");
}

// Result 1 means the timer was already zero, 2 that this call brought it to zero, and 0 that it is
// still running. A negative timer goes straight to zero with result 2, so INT32_MIN is never
// decremented.
TEST(PvarCountdown, TheThreeResults) {
    struct Case {
        int32_t before, after;
        uint32_t result;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {-3, 0, 2}, {5, 4, 0}, {2, 1, 0}, {INT32_MIN, 0, 2}, {INT32_MAX, INT32_MAX - 1, 0}};
    for (const Case c : cases) {
        MobyArray t = table_of_two();
        pvar_write_u32(t, 1, 40, uint32_t(c.before));
        EXPECT_EQ(pvar_countdown_u32(t, 1, 40), c.result) << c.before;
        EXPECT_EQ(int32_t(pvar_read_u32(t, 1, 40)), c.after) << c.before;
    }
    struct Case16 {
        int16_t before, after;
        uint32_t result;
    };
    for (const Case16 c : {Case16{0, 0, 1}, Case16{1, 0, 2}, Case16{-1, 0, 2}, Case16{300, 299, 0},
                           Case16{-32768, 0, 2}}) {
        MobyArray t = table_of_two();
        // The timer must be taken as signed: -1 is stored as 0xffff, and read as unsigned it would
        // step to 65534 with result 0.
        pvar_write_u16(t, 1, 50, uint16_t(c.before));
        // A marker in the byte right after the timer, which fills 50 and 51; a countdown that
        // stored four bytes would overwrite it.
        pvar_write_u8(t, 1, 52, 0x77);
        EXPECT_EQ(pvar_countdown_u16(t, 1, 50), c.result) << c.before;
        EXPECT_EQ(int16_t(pvar_read_u16(t, 1, 50)), c.after) << c.before;
        EXPECT_EQ(t.records[1].pvars[52], 0x77) << "only the timer's two bytes change";
    }
}

TEST(MobyTargetOffsets, PresentOnlyWithTheFlagAndInsideTheBlock) {
    MobyArray t = table_of_two();
    MobyRecord& m = t.records[1];
    // Word 1 (44) and word 2 (60) are valid offsets inside the block, so they would show up if the
    // lookup took the wrong words.
    const uint32_t words[7] = {40, 44, 60, 0, 127, 100, 64};
    for (uint64_t i = 0; i < 7; ++i) pvar_write_u32(t, 1, 4 * i, words[i]);
    EXPECT_EQ(moby_target_offsets(t, 1), (std::array<PvarOffset, 5>{})) << "no flag 0x0020: all absent";
    m.flags = moby_flag::kTarget;
    EXPECT_EQ(moby_target_offsets(t, 1),
              (std::array<PvarOffset, 5>{PvarOffset{true, 40}, PvarOffset{}, PvarOffset{true, 127},
                                         PvarOffset{true, 100}, PvarOffset{true, 64}}))
        << "word 0, then words 3 to 6; a zero word is absent";
    // Words 5 and 6 sit at bytes 20 and 24. 128 is the first offset outside the block, while 127
    // in word 4 stays present.
    pvar_write_u32(t, 1, 20, 128);
    pvar_write_u32(t, 1, 24, 300);
    EXPECT_EQ(moby_target_offsets(t, 1),
              (std::array<PvarOffset, 5>{PvarOffset{true, 40}, PvarOffset{}, PvarOffset{true, 127}, PvarOffset{},
                                         PvarOffset{}}))
        << "the block's length and beyond are absent";
    // Seven words take 28 bytes, so 27 is one short. The flag is still set, and the result must be
    // all absent without a stop.
    m.pvars.resize(27);
    EXPECT_EQ(moby_target_offsets(t, 1), (std::array<PvarOffset, 5>{})) << "a block too short for the table";
    EXPECT_EQ(moby_target_offsets(t, 9), (std::array<PvarOffset, 5>{})) << "a slot past the table";
    EXPECT_EQ(moby_target_offsets(t, t.size()), (std::array<PvarOffset, 5>{})) << "the slot just past the table";
}

TEST(PvarExtend, KeepsTheBytesAndZeroesTheRest) {
    MobyArray t = table_of_two();
    // The pattern runs from 1 to 128 and has no zero, so a byte lost in the extension cannot pass
    // for a zeroed one.
    for (size_t i = 0; i < 128; ++i) t.records[1].pvars[i] = uint8_t(i + 1);
    pvar_extend(t, 1, 720);
    ASSERT_EQ(t.records[1].pvars.size(), 720u);
    for (size_t i = 0; i < 128; ++i) EXPECT_EQ(t.records[1].pvars[i], uint8_t(i + 1));
    for (size_t i = 128; i < 720; ++i) ASSERT_EQ(t.records[1].pvars[i], 0) << i;
    pvar_extend(t, 1, 200);
    EXPECT_EQ(t.records[1].pvars.size(), 720u) << "never shrinks";
}

}  // namespace
}  // namespace qz::game
