/*
 * These tests cover at(), the checked element access for arrays, vectors, C arrays and spans. It
 * returns a reference into the container for an index in range and ends the process with a message
 * giving the length and the index otherwise.
 */
#include "qz-game/src/core/index.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qz::game {
namespace {

TEST(At, ReachesEveryElementOfEachKindOfContainer) {
    std::array<int, 3> a{1, 2, 3};
    std::vector<uint8_t> v{7, 8};
    int c[4] = {4, 5, 6, 7};
    const std::span<const int> s(a);
    EXPECT_EQ(at(a, 2), 3);
    EXPECT_EQ(at(v, uint8_t(1)), 8);
    EXPECT_EQ(at(c, int64_t(3)), 7);
    EXPECT_EQ(at(s, 0u), 1);
    EXPECT_EQ(at(std::span<int>(c), 1), 5);  // a view may be a temporary
    at(a, 1) = 20;  // a reference into the container
    at(v, 0) += 1;
    EXPECT_EQ(a[1], 20);
    EXPECT_EQ(v[0], 8);
    const std::vector<int> cv{9};
    // Constness carries through: an element of a const container cannot be written.
    static_assert(std::is_same_v<decltype(at(cv, 0)), const int&>);
}

// A temporary container would leave the element dangling: refused.
template <class C>
concept IndexableRvalue = requires(C&& c) { at(std::move(c), 0); };
// A span owns nothing, so a temporary one leaves its elements alive, unlike a temporary vector.
static_assert(!IndexableRvalue<std::vector<int>>);
static_assert(IndexableRvalue<std::span<int>>);

TEST(AtDeath, StopsWithTheBoundsMessage) {
    std::array<int, 4> a{};
    std::vector<int> empty;
    int c[2] = {};
    EXPECT_DEATH(at(a, 4), "^index out of bounds: the len is 4 but the index is 4\n");
    EXPECT_DEATH(at(a, 7u), "^index out of bounds: the len is 4 but the index is 7\n");
    EXPECT_DEATH(at(empty, 0), "^index out of bounds: the len is 0 but the index is 0\n");
    // A negative index is widened to 64 bits unsigned before it is reported, so -1 shows as 2^64 -
    // 1.
    EXPECT_DEATH(at(c, int8_t(-1)), "^index out of bounds: the len is 2 but the index is 18446744073709551615\n");
    // The bound is that of the view: three elements remain, although the array behind it has four.
    EXPECT_DEATH(at(std::span<int>(a).subspan(1), 3), "^index out of bounds: the len is 3 but the index is 3\n");
}

}  // namespace
}  // namespace qz::game
