/*
 * Checks the readers for index ranges of word records, for sound records with a 48-byte stride,
 * and for the two tables placed around a liquid grid. Buffers hold values that tell their own
 * position, so a wrong stride or offset shows up in the result. The grid tables take a longer
 * path: bytes become an overlay file, the file is parsed into an image, and the image is read by
 * console address.
 */
#include "qz-formats/src/world/liquid_tables.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

std::vector<uint8_t> counting_words(uint32_t n) {
    ByteWriter w;
    for (uint32_t i = 0; i < n; ++i) w.u32(0x100 + i);
    return w.bytes;
}

TEST(WordRecords, ReadTheIndexRange) {
    const auto buf = counting_words(12);  // 48 bytes
    // Ranges are half open: indices 1 and 2 are read, and pair 1 starts at byte 8, which is word
    // 0x102.
    auto pairs = read_word_pairs(buf, 1, 3);
    ASSERT_TRUE(pairs.ok());
    EXPECT_EQ(*pairs, (std::vector<std::array<uint32_t, 2>>{{0x102, 0x103}, {0x104, 0x105}}));
    auto fours = read_four_word_records(buf, 2, 3);
    ASSERT_TRUE(fours.ok());
    EXPECT_EQ(*fours, (std::vector<std::array<uint32_t, 4>>{{0x108, 0x109, 0x10A, 0x10B}}));
    // An empty or reversed range touches no bytes, so it succeeds even on an empty buffer.
    EXPECT_TRUE(read_word_pairs(buf, 5, 5)->empty());
    EXPECT_TRUE(read_four_word_records({}, 9, 2)->empty());
    expect_outcome(read_word_pairs(buf, 5, 7), FormatError::range("u32", 48, 4, 48), "pair past the end");
    expect_outcome(read_four_word_records(Bytes(buf).first(46), 2, 3), FormatError::range("u32", 44, 4, 46),
                   "last word cut");
    // Index times 8 does not fit in 64 bits here; the reported offset must saturate at UINT64_MAX,
    // since a wrapped one could land back inside a buffer.
    expect_outcome(read_word_pairs(buf, UINT64_MAX - 1, UINT64_MAX), FormatError::range("u32", UINT64_MAX, 4, 48),
                   "index past the address space");
}

TEST(WordRecords, SoundRecords) {
    ByteWriter w;
    w.pad_to(8);  // base
    for (int r = 0; r < 2; ++r) {
        // The fields start 16 bytes into a 48-byte record and run on to +43, so the tail of record
        // 0 lies in the first 16 bytes of record 1.
        const size_t at = 8 + 48 * r + 16;
        w.put_u32(at, 10 + r);
        w.put_u32(at + 4, 20 + r);
        w.put_u32(at + 8, 30 + r);
        w.put_u32(at + 12, 0xDEAD);  // not read
        w.put_u32(at + 32, 40 + r);
        w.put_u32(at + 36, 0x04030201);
        w.put_u32(at + 40, 50 + r);
        w.put_u32(at + 44, 0xBEEF);
    }
    auto r = read_sound_records(w.bytes, 8, 0, 2);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[1], (SoundRecord{11, 21, 31, 41, 1, 2, 3, 4, 51}));
    // The second record's fields start at byte 72. Its four bytes at +36 are read one at a time,
    // so a cut at +38 reports a one-byte read.
    const uint64_t second = 8 + 48 + 16;
    expect_outcome(read_sound_records(Bytes(w.bytes).first(second + 38), 8, 0, 2),
                   FormatError::range("u8", second + 38, 1, second + 38), "ends before the byte at +38");
    expect_outcome(read_sound_records(Bytes(w.bytes).first(second + 42), 8, 1, 2),
                   FormatError::range("u32", second + 40, 4, second + 42), "last word cut");
}

// An overlay section holding a liquid grid at `grid`: the strip order at
// grid - 256, the data table at grid + 16.
std::vector<uint8_t> liquid_overlay(uint32_t grid, std::vector<uint16_t> order, size_t data_bytes = 992) {
    ByteWriter w;
    for (uint16_t e : order) w.u16(e);
    w.pad_to(256 + 16);
    for (size_t i = 0; i < data_bytes; ++i) w.u8(uint8_t(i * 3));
    const testing::OverlaySectionSpec sections[] = {{0x100, std::vector<uint8_t>(64), 1}, {grid - 256, w.bytes, 1}};
    return overlay_file(sections);
}

std::vector<uint16_t> order_with(size_t at, uint16_t value) {
    std::vector<uint16_t> order(124);
    // A valid entry is a multiple of 8 up to 504, and the reader divides it by 8: entry 70 holds
    // 48 and gives 6.
    for (size_t j = 0; j < order.size(); ++j) order[j] = uint16_t(8 * (j % 64));
    order[at] = value;
    return order;
}

TEST(LiquidGridTables, ReadTheStripOrderAndDataTable) {
    const uint32_t grid = 0x1C5000;
    const auto file = liquid_overlay(grid, order_with(5, 504));
    auto image = parse_overlay_image(file);
    ASSERT_TRUE(image.ok());
    auto t = read_liquid_grid_tables(*image, grid);
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_EQ(t->strip_order[5], 63);
    EXPECT_EQ(t->strip_order[0], 0);
    EXPECT_EQ(t->strip_order[70], 6);
    EXPECT_EQ(t->data[0], 0);
    EXPECT_EQ(t->data[991], uint8_t(991 * 3));

    // 505 and 4 are not multiples of 8; 512 and 0x8000 are, but lie above 504.
    for (uint16_t bad : {505, 512, 0x8000, 4}) {
        const auto file_bad = liquid_overlay(grid, order_with(9, bad));  // the image views it
        auto image_bad = *parse_overlay_image(file_bad);
        expect_outcome(read_liquid_grid_tables(image_bad, grid),
                       FormatError::msg(fmt::format("liquid grid: strip order entry 9 = {:#x}", bad)),
                       std::to_string(bad));
    }
    const auto file_short = liquid_overlay(grid, order_with(0, 0), 991);
    auto short_data = *parse_overlay_image(file_short);
    expect_outcome(read_liquid_grid_tables(short_data, grid),
                   FormatError::msg("EE address 0x1c5010 (+0x3e0) is not in the overlay"), "data cut");
    // 0x1D0000 - 256 is 0x1cff00; the strip order, 0xf8 bytes long, is read before the data table,
    // so its address is the one reported.
    expect_outcome(read_liquid_grid_tables(*image, 0x1D0000),
                   FormatError::msg("EE address 0x1cff00 (+0xf8) is not in the overlay"), "no grid");
}

}  // namespace
}  // namespace qz::formats
