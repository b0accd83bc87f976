// The pool records: their values in order, the empty and the backward
// ranges, and a record past the bytes stopping the program.
#include "qz-game/src/moby_update/classes/units/vuduza/pool.hpp"

#include <gtest/gtest.h>

namespace qz::game {
namespace {

// Reads records out of a patterned buffer and checks their values, their count and the stop at the
// buffer's end. The pattern i * 7 + 3 gives any 256 consecutive bytes different values, so a wrong
// offset or a swapped byte pair shows up.
std::vector<uint8_t> pool_bytes(size_t records) {
    std::vector<uint8_t> b(16 * records);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

TEST(VuduzaPool, RecordsAreEightLittleEndianHalvesSixteenBytesApart) {
    const std::vector<uint8_t> b = pool_bytes(4);
    const std::vector<PoolRecord> got = vuduza_pool_read_records(b, 1, 3);
    ASSERT_EQ(got.size(), 2u);
    for (size_t r = 0; r < 2; ++r)
        for (size_t i = 0; i < 8; ++i) {
            // The read starts at record 1, so got[0][0] comes from bytes 16 and 17, 0x73 and 0x7A,
            // giving 0x7A73.
            const size_t at = 16 * (r + 1) + 2 * i;
            EXPECT_EQ(got[r][i], uint16_t(b[at] | b[at + 1] << 8)) << r << " " << i;
        }
    struct Case {
        uint64_t start, end;
        size_t count;
    };
    for (const Case& c : {Case{2, 2, 0}, Case{3, 1, 0}, Case{0, 4, 4}, Case{3, 4, 1}})
        EXPECT_EQ(vuduza_pool_read_records(b, c.start, c.end).size(), c.count) << c.start << " " << c.end;
}

TEST(VuduzaPoolDeathTest, ARecordPastTheBytesStops) {
    const std::vector<uint8_t> b = pool_bytes(2);
    // Record 2 would begin at byte 32, exactly the buffer's size.
    EXPECT_DEATH(vuduza_pool_read_records(b, 1, 3), "index out of bounds");
    std::vector<uint8_t> short_one = pool_bytes(2);
    // At 31 bytes only the high byte of the last half is gone.
    short_one.pop_back();
    EXPECT_DEATH(vuduza_pool_read_records(short_one, 1, 2), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
