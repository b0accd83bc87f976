#include "qz-formats/src/level/sound_remap.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

TEST(RemapTable, ReadsFirstHalfOfEachSlot) {
    world_test::ByteWriter w;
    w.zeros(8);                            // bytes before the bank
    w.zeros(6);                            // the table sits 6 bytes into the bank
    w.u16(0x1111).u16(0xdead);             // slot 0: the second half is never read
    w.u16(0x2222).u16(0xbeef);
    w.u16(0x3333);                         // the last slot ends exactly at the end
    auto r = read_remap_table(w.bytes, 8, 6, 3);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, (std::vector<uint16_t>{0x1111, 0x2222, 0x3333}));

    // A fourth entry has no bytes, then a single byte: the range error names its own position.
    EXPECT_EQ(read_remap_table(w.bytes, 8, 6, 4).error(), FormatError::range("u16", 26, 2, w.size()));
    w.u16(0).u8(0x44);  // now one byte of entry 3 is there
    ASSERT_EQ(w.size(), 27u);
    EXPECT_EQ(read_remap_table(w.bytes, 8, 6, 4).error(), FormatError::range("u16", 26, 2, 27));
}

TEST(RemapTable, NegativeOffsetsAndEmptyCounts) {
    struct Case {
        int16_t offset;
        const char* message;
    };
    for (const Case c : {Case{-1, "negative remap offset -1"}, Case{-3, "negative remap offset -3"},
                         Case{static_cast<int16_t>(0x8000), "negative remap offset -32768"}}) {
        EXPECT_EQ(read_remap_table({}, 0, c.offset, 1).error().message(), c.message);
        // Count 0 tests and reads nothing.
        EXPECT_TRUE(read_remap_table({}, 0, c.offset, 0)->empty());
    }
}

}  // namespace
}  // namespace qz::formats
