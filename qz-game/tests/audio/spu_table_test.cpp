#include "qz-game/src/audio/spu_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace qz::game {
namespace {

TEST(SpuInterpolationTable, TheTellingEntriesAndTheWeightSums) {
    const auto& g = kSpuInterpolationTable;
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(g[i], -1) << i;
    EXPECT_EQ(g[16], 0);
    EXPECT_EQ(g[255], 4807);
    EXPECT_EQ(g[256], 4871);
    EXPECT_EQ(g[511], 22963);
    int32_t largest = 0;
    for (size_t i = 0; i < 256; ++i) {
        const int32_t sum = g[255 - i] + g[511 - i] + g[256 + i] + g[i];
        EXPECT_LE(sum, 32641) << i;
        largest = std::max(largest, sum);
    }
    EXPECT_EQ(largest, 32641);
    // From entry 15 on the weights never fall.
    for (size_t i = 15; i < 511; ++i) EXPECT_LE(g[i], g[i + 1]) << i;
    // Every entry as the documentation gives it: the plain and the
    // position-weighted sums of the documented table.
    int64_t plain = 0, weighted = 0;
    for (size_t i = 0; i < 512; ++i) {
        plain += g[i];
        weighted += int64_t(i + 1) * g[i];
    }
    EXPECT_EQ(plain, 4177922);
    EXPECT_EQ(weighted, 1669063706);
}

}  // namespace
}  // namespace qz::game
