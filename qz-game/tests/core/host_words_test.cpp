#include "qz-game/src/core/host_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace qz::game {
namespace {

// One turn at the most, pi itself wrapped and -pi kept; the results as bits
// so that a sign or a last-place difference shows.
TEST(OneTurnWrap, IntoMinusPiToPiByOneTurnAtTheMost) {
    struct Case {
        const char* what;
        uint32_t in, want;
    };
    const Case cases[] = {
        {"zero", 0x00000000u, 0x00000000u},
        {"minus zero keeps its sign", 0x80000000u, 0x80000000u},
        {"pi goes round to -pi", 0x40490FDBu, 0xC0490FDBu},
        {"just under pi stays", 0x40490FDAu, 0x40490FDAu},
        {"-pi stays", 0xC0490FDBu, 0xC0490FDBu},
        {"just under -pi goes round to just under pi", 0xC0490FDCu, 0x40490FDAu},
        {"10 loses one turn only", 0x41200000u, 0x406DE04Au},
        {"-10 gains one turn only", 0xC1200000u, 0xC06DE04Au},
        {"NaN stays", 0x7FC00000u, 0x7FC00000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(host::one_turn_wrap(std::bit_cast<float>(c.in))), c.want) << c.what;
}

}  // namespace
}  // namespace qz::game
