// Item summaries: whole records only, the fields at their offsets and signs,
// the packed triple, and the table read from the console's memory image.
#include "qz-game/src/inventory/item_summaries.hpp"

#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace qz::game {
namespace {

// A record is 76 bytes and a remainder is dropped: 2812 = 37 * 76 gives 37, while 2811 leaves 75
// over and gives 36.
TEST(ItemSummaries, WholeRecordsOnly) {
    struct Case {
        size_t bytes, records;
    };
    const Case cases[] = {{2812, 37}, {2811, 36}, {76, 1}, {75, 0}, {0, 0}, {2812 + 75, 37}};
    for (const Case& c : cases) {
        EXPECT_EQ(inventory_item_summaries(std::vector<uint8_t>(c.bytes)).size(), c.records) << c.bytes;
    }
}

TEST(ItemSummaries, FieldsOfARecord) {
    std::vector<uint8_t> t(2 * 76);
    // Byte k of this record holds k + 1, so a value tells the offset it came from: 0x3a39 is bytes
    // 56 and 57, low byte first.
    for (size_t i = 0; i < 76; ++i) t[76 + i] = uint8_t(i + 1);  // the second record: bytes 1, 2, 3, ...
    // The first record: words with the sign bit, negative halves, and the
    // bytes 64..69 of the figure 01 00 02 00 03 00.
    const uint8_t head[8] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x80};
    std::copy(head, head + 8, t.begin());
    // Both halves have the top bit set and must come out signed: fe ff is -2, not 65534.
    t[56] = 0xfe, t[57] = 0xff, t[58] = 0x00, t[59] = 0x80;
    const uint8_t tail[6] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
    std::copy(tail, tail + 6, t.begin() + 64);
    // Were extra read wider than 16 bits, this byte would make it 0x990003 instead of 3.
    t[70] = 0x99;  // past the fields: not read

    const std::vector<ItemSummary> s = inventory_item_summaries(t);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].words, (std::array<int32_t, 6>{-1, INT32_MIN, 0, 0, 0, 0}));
    EXPECT_EQ(s[0].value_a, -2);
    EXPECT_EQ(s[0].value_b, INT16_MIN);
    EXPECT_EQ(s[0].packed, 0x20001u);
    EXPECT_EQ(s[0].extra, 3u);
    EXPECT_EQ(s[1].words[0], 0x04030201);
    EXPECT_EQ(s[1].words[5], 0x18171615);
    EXPECT_EQ(s[1].value_a, 0x3a39);
    EXPECT_EQ(s[1].value_b, 0x3c3b);
    EXPECT_EQ(s[1].packed, 0x44434241u);
    EXPECT_EQ(s[1].extra, 0x4645u);
    EXPECT_EQ(item_u16_triple(t, 0, 64, 66, 68), 0x0003'0002'0001ull);
    // The first offset fills the low 16 bits and the third fills bits 32 to 47; 74 is the last
    // offset at which a half still fits in the record.
    EXPECT_EQ(item_u16_triple(t, 1, 0, 2, 74), 0x4c4b'0403'0201ull);
}

TEST(ItemSummariesDeathTest, ARecordPastTheBytesStops) {
    // 100 bytes hold record 0 and 24 bytes of record 1, whose offset 64 would be byte 140.
    const std::vector<uint8_t> t(100);
    EXPECT_DEATH(item_u16_triple(t, 1, 64, 66, 68), "index out of bounds");
}

struct FakeMemory final : ConsoleMemory {
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    std::optional<std::vector<uint8_t>> read(uint32_t address, uint64_t n) const override {
        const auto it = blocks.find(address);
        if (it == blocks.end() || it->second.size() < n) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.begin() + static_cast<ptrdiff_t>(n));
    }
};

TEST(ItemSummaries, TheMenuReadsTheWholeTableAtItsAddress) {
    FakeMemory memory;
    // 188 bytes more than the table, enough for 39 records: the count of 37 shows that the read
    // stops at 2812 bytes.
    std::vector<uint8_t> image(3000, 0);
    image[36 * 76 + 68] = 7;
    memory.blocks[0x1000] = image;
    const std::vector<ItemSummary> s = menu_item_table_read(memory, 0x1000);
    ASSERT_EQ(s.size(), 37u);
    EXPECT_EQ(s[36].extra, 7u);
    EXPECT_TRUE(menu_item_table_read(memory, 0x2000).empty());
    // One byte short makes the read fail, so the result is empty and not the 36 whole records.
    memory.blocks[0x3000] = std::vector<uint8_t>(2811);
    EXPECT_TRUE(menu_item_table_read(memory, 0x3000).empty());
}

}  // namespace
}  // namespace qz::game
