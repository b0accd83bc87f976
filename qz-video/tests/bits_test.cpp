#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qz-video/src/bits.hpp"

namespace {

using namespace qz::video;

// Reads bit by bit from the bytes, zeros past the end: the plain model.
uint32_t model_bits(const std::vector<uint8_t>& d, uint64_t pos, unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t p = pos + i;
        const unsigned bit = p / 8 < d.size() ? (d[p / 8] >> (7 - p % 8)) & 1u : 0u;
        v = (v << 1) | bit;
    }
    return v;
}

TEST(VideoBits, ReadsMostSignificantFirstAtEveryOffsetAndWidth) {
    std::vector<uint8_t> d;
    uint32_t x = 0x9E3779B9u;
    for (int i = 0; i < 23; ++i) {
        x = x * 1664525u + 1013904223u;
        d.push_back(static_cast<uint8_t>(x >> 24));
    }
    for (uint64_t pos = 0; pos < d.size() * 8 + 20; ++pos)
        for (unsigned n = 0; n <= 32; ++n)
            ASSERT_EQ(peek_bits(d, pos, n), model_bits(d, pos, n)) << "pos " << pos << " n " << n;
}

TEST(VideoBits, ReaderAdvancesAndReportsItsEnd) {
    const std::vector<uint8_t> d = {0xA5, 0x0F};
    BitReader r{d};
    EXPECT_EQ(r.read(3), 0b101u);
    EXPECT_TRUE(r.flag() == false);
    EXPECT_EQ(r.read(8), 0x50u);
    EXPECT_EQ(r.byte_pos(), 1u);
    EXPECT_EQ(r.read(4), 0xFu);
    EXPECT_FALSE(r.past_end());
    EXPECT_EQ(r.read(5), 0u);
    EXPECT_TRUE(r.past_end());
}

struct ScanCase {
    std::vector<uint8_t> bytes;
    std::size_t from;
    std::optional<std::size_t> found;
};

TEST(VideoBits, StartCodeScan) {
    const ScanCase cases[] = {
        {{0, 0, 1, 0xB3}, 0, 0},
        {{0xFF, 0, 0, 1, 0}, 0, 1},
        {{0, 0, 0, 0, 1, 0xB5}, 0, 2},         // a longer zero run
        {{5, 0, 0, 1}, 0, 1},                  // the value byte may lie past the end
        {{0, 0, 1, 0, 0, 1, 7}, 1, 3},         // from skips the first
        {{0, 0, 2, 0, 0, 1}, 0, 3},            // 00 00 02 is no prefix
        {{1, 0, 0, 1}, 0, 1},                  // third byte 1 of an earlier window
        {{0, 1, 0, 0, 0, 1}, 0, 3},            // 00 01 is no prefix
        {{0, 0}, 0, std::nullopt},
        {{0, 0, 1}, 1, std::nullopt},
        {{9, 9, 9, 9, 9, 9, 9}, 0, std::nullopt},
        {{0, 0, 1}, 7, std::nullopt},          // from past the end
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(find_start_code(c.bytes, c.from), c.found) << "from " << c.from << " size " << c.bytes.size();
    }
}

TEST(VideoBits, StartCodeScanFindsEveryPlacement) {
    // A prefix planted at every offset of a noisy buffer is found, and
    // nothing earlier is.
    for (std::size_t at = 0; at + 3 <= 40; ++at) {
        std::vector<uint8_t> d(40);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(2 + (i * 37) % 250);
        d[at] = 0;
        d[at + 1] = 0;
        d[at + 2] = 1;
        EXPECT_EQ(find_start_code(d, 0), at);
    }
}

}  // namespace
