/*
 * Checks the word-table readers, which take a half-open range of record indices and return those
 * records or the first read that did not fit. The buffers hold values that tell where they came
 * from, and the failures come from cutting a buffer in the middle of a field or asking for records
 * beyond it.
 */
#include "qz-formats/src/liquid_tables.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// Word i holds 0x100 + i, so a value names its own position.
std::vector<uint8_t> counting_words(uint32_t n) {
    ByteWriter w;
    for (uint32_t i = 0; i < n; ++i) w.u32(0x100 + i);
    return w.bytes;
}

TEST(WordRecords, ReadTheIndexRange) {
    const auto buf = counting_words(12);  // 48 bytes
    auto pairs = read_word_pairs(buf, 1, 3);
    ASSERT_TRUE(pairs.ok());
    EXPECT_EQ(*pairs, (std::vector<std::array<uint32_t, 2>>{{0x102, 0x103}, {0x104, 0x105}}));
    // Record 2 starts at byte 2 * 16 = 32, which is word 8, hence 0x108.
    auto fours = read_four_word_records(buf, 2, 3);
    ASSERT_TRUE(fours.ok());
    EXPECT_EQ(*fours, (std::vector<std::array<uint32_t, 4>>{{0x108, 0x109, 0x10A, 0x10B}}));
    EXPECT_TRUE(read_word_pairs(buf, 5, 5)->empty());
    // An end below the start counts as an empty range, so even an empty buffer is no error.
    EXPECT_TRUE(read_four_word_records({}, 9, 2)->empty());
    // Pair 5 fits at bytes 40 to 47; pair 6 fails at 48 and takes the whole result with it.
    expect_outcome(read_word_pairs(buf, 5, 7), FormatError::range("u32", 48, 4, 48), "pair past the end");
    expect_outcome(read_four_word_records(Bytes(buf).first(46), 2, 3), FormatError::range("u32", 44, 4, 46),
                   "last word cut");
    // The byte offset of this index exceeds 64 bits. It is reported as the largest value and must
    // not wrap round to a position inside the buffer.
    expect_outcome(read_word_pairs(buf, UINT64_MAX - 1, UINT64_MAX), FormatError::range("u32", UINT64_MAX, 4, 48),
                   "index past the address space");
}

TEST(WordRecords, SoundRecords) {
    ByteWriter w;
    w.pad_to(8);  // base
    for (int r = 0; r < 2; ++r) {
        // Records are 48 bytes apart but their fields start 16 bytes in, so the second record's
        // last word ends at 116, past base + 2 * 48 = 104.
        const size_t at = 8 + 48 * r + 16;
        w.put_u32(at, 10 + r);
        w.put_u32(at + 4, 20 + r);
        w.put_u32(at + 8, 30 + r);
        w.put_u32(at + 12, 0xDEAD);  // not read
        w.put_u32(at + 32, 40 + r);
        // These are four separate byte fields, read in memory order as 1, 2, 3, 4.
        w.put_u32(at + 36, 0x04030201);
        w.put_u32(at + 40, 50 + r);
        w.put_u32(at + 44, 0xBEEF);
    }
    auto r = read_sound_records(w.bytes, 8, 0, 2);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[1], (SoundRecord{11, 21, 31, 41, 1, 2, 3, 4, 51}));
    const uint64_t second = 8 + 48 + 16;
    // The bytes at +36 and +37 are present, so the failure must name the single byte at +38.
    expect_outcome(read_sound_records(Bytes(w.bytes).first(second + 38), 8, 0, 2),
                   FormatError::range("u8", second + 38, 1, second + 38), "ends before the byte at +38");
    expect_outcome(read_sound_records(Bytes(w.bytes).first(second + 42), 8, 1, 2),
                   FormatError::range("u32", second + 40, 4, second + 42), "last word cut");
}

}  // namespace
}  // namespace qz::formats
