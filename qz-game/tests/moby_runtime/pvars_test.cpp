// The chained private-variable read: consecutive 128-byte blocks read as one
// area, everything else bounded by its own block, never a stop.
#include "qz-game/src/moby_runtime/pvars.hpp"

#include <bit>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace qz::game {
namespace {

// A table of `sizes.size()` mobys whose block bytes are (slot << 4) + byte
// offset, low 8 bits: each word read tells where it came from.
MobyArray table_of(const std::vector<size_t>& sizes) {
    MobyArray t;
    for (size_t s = 0; s < sizes.size(); ++s) {
        MobyRecord r;
        r.pvars.resize(sizes[s]);
        for (size_t i = 0; i < sizes[s]; ++i) r.pvars[i] = uint8_t((s << 4) + i);
        t.records.push_back(std::move(r));
    }
    return t;
}

// The word whose first byte is (slot << 4) + o, as the read returns it.
uint32_t word_from(uint64_t slot, uint64_t o) {
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t((slot << 4) + o + i)) << (8 * i);
    return v;
}

TEST(PvarChainRead, Cases) {
    constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* what;
        std::vector<size_t> sizes;
        uint64_t slot, offset;
        uint64_t from_slot, from_offset;  // kNone: 0.0
    };
    const Case cases[] = {
        {"inside the block", {128, 128}, 0, 8, 0, 8},
        {"the last word of a 128-byte block", {128, 128}, 0, 124, 0, 124},
        {"offset 128 is the next slot's first word", {128, 128}, 0, 128, 1, 0},
        {"offset 130 of slot 5 reads bytes 2..6 of slot 6", {128, 128, 128, 128, 128, 128, 128}, 5, 130, 6, 2},
        {"two blocks on", {128, 128, 128}, 0, 256 + 12, 2, 12},
        {"straddling the end of the block gives 0.0", {128, 128}, 0, 126, kNone, 0},
        {"the next slot past the table gives 0.0", {128, 128}, 1, 128, kNone, 0},
        {"the next block only needs room for the word", {128, 40}, 0, 128 + 36, 1, 36},
        {"the next block too short gives 0.0", {128, 40}, 0, 128 + 37, kNone, 0},
        {"the next block may be longer than 128", {128, 720}, 0, 128 + 100, 1, 100},
        {"a longer block never chains", {720, 128}, 0, 700, 0, 700},
        {"a longer block's end gives 0.0, not a later slot's word", {720, 128, 128, 128, 128, 128, 128}, 0, 720, kNone, 0},
        {"a shorter block never chains", {100, 128}, 0, 128, kNone, 0},
        {"a slot past the table gives 0.0", {128}, 3, 0, kNone, 0},
        {"an offset whose end overflows gives 0.0", {720}, 0, kNone - 1, kNone, 0},
        {"an offset whose end overflows, in a 128-byte block", {128, 128}, 0, kNone - 1, kNone, 0},
    };
    for (const Case& c : cases) {
        const MobyArray t = table_of(c.sizes);
        const float got = pvar_chain_read_f32(t, c.slot, c.offset);
        const uint32_t want = c.from_slot == kNone ? 0u : word_from(c.from_slot, c.from_offset);
        EXPECT_EQ(std::bit_cast<uint32_t>(got), want) << c.what;
    }
}

TEST(PvarChainRead, ListWalk) {
    const MobyArray t = table_of({128, 128, 128});
    const uint32_t offsets[] = {0, 4, 8, 122};
    PvarChainReadIter it = pvar_chain_read_f32_iter(offsets, 120, 0, t);
    // 120, 124, 128 (next slot), 242 (next slot, offset 114)
    EXPECT_EQ(std::bit_cast<uint32_t>(it.next().value()), word_from(0, 120));
    EXPECT_EQ(std::bit_cast<uint32_t>(it.next().value()), word_from(0, 124));
    EXPECT_EQ(std::bit_cast<uint32_t>(it.next().value()), word_from(1, 0));
    EXPECT_EQ(std::bit_cast<uint32_t>(it.next().value()), word_from(1, 114));
    EXPECT_FALSE(it.next().has_value());
    EXPECT_FALSE(it.next().has_value());
}

}  // namespace
}  // namespace qz::game
