/*
 * Checks that the bound is the larger of the start value and one more than the largest position
 * index in a walk. A walk has three parts in order: loose corners at the front, whole four-corner
 * records, and loose corners at the back. A table of named cases pins the limits, then random
 * record lists are cut into such walks and compared with a simple loop.
 */
#include "qz-game/src/effects/index_bound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qz::game {
namespace {

BubbleQuad quad_of(uint16_t p0, uint16_t p1, uint16_t p2, uint16_t p3, uint16_t uv = 0) {
    return {BubbleCorner{p0, uv}, BubbleCorner{p1, uv}, BubbleCorner{p2, uv}, BubbleCorner{p3, uv}};
}

TEST(IndexBound, EdgeCases) {
    const std::vector<BubbleQuad> zeros = {quad_of(0, 0, 0, 0), quad_of(0, 0, 0, 0)};
    const std::vector<BubbleQuad> top = {quad_of(3, 65535, 1, 0)};
    // The largest position is 2, so the bound is 3; counting the uv index 65535 would give 65536
    // instead.
    const std::vector<BubbleQuad> big_uvs = {quad_of(2, 1, 0, 1, 65535)};
    const std::vector<BubbleCorner> front = {{9, 0}, {4, 0}};
    const std::vector<BubbleCorner> back = {{20, 0}};
    struct Case {
        const char* name;
        QuadCornerWalk walk;
        uint32_t start, expected;
    };
    const Case cases[] = {
        {"nothing to visit gives the start", {}, 17, 17},
        {"nothing to visit and a zero start", {}, 0, 0},
        {"largest index 0 gives one", {{}, zeros, {}}, 0, 1},
        {"the start above every index stays", {{}, zeros, {}}, 5, 5},
        {"index 65535 gives 65536", {{}, top, {}}, 1, 65536},
        {"uv indices never count", {{}, big_uvs, {}}, 0, 3},
        {"the front part counts", {front, zeros, {}}, 0, 10},
        {"the back part counts", {{}, zeros, back}, 0, 21},
        {"an odd number of whole records: the last one counts", {{}, std::span(top).first(1), {}}, 0, 65536},
        {"a start of 2^32 - 1 stays", {{}, top, {}}, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(index_bound(c.walk, c.start), c.expected) << c.name;
}

// Against the plain maximum over every position index, for walks cut at
// every place of random record lists (odd and even record counts).
TEST(IndexBound, MatchesThePlainMaximum) {
    // The fixed seed gives the same lists on each run, so a reported trial number can be
    // reproduced.
    std::mt19937 rng(64);
    for (int trial = 0; trial < 200; ++trial) {
        const size_t n = rng() % 9;
        std::vector<BubbleQuad> records(n);
        for (BubbleQuad& q : records)
            for (BubbleCorner& c : q) c = {static_cast<uint16_t>(rng() % 300), static_cast<uint16_t>(rng())};
        std::vector<BubbleCorner> corners;
        for (const BubbleQuad& q : records) corners.insert(corners.end(), q.begin(), q.end());
        // Positions stay below 300 and the start below 320, so a start of 300 or more beats every
        // index in the lists.
        const uint32_t start = rng() % 320;
        for (size_t skip = 0; skip <= std::min<size_t>(corners.size(), 4); ++skip) {
            // The first record partly visited from corner `skip` on, the
            // last one (when there are two or more) split before corner 2.
            if (corners.empty()) break;
            // With n = 5 the front comes from record 0, the whole part is records 1 to 3 and the
            // back is half of record 4. With n = 1 the whole part and the back are both empty.
            const size_t whole_end = n >= 2 ? n - 1 : n;
            // A skip of 4 leaves the front empty, which is still a valid walk.
            const std::span<const BubbleCorner> front = std::span(records[0]).subspan(skip);
            const std::span<const BubbleQuad> whole = std::span(records).subspan(1, whole_end - 1);
            const std::span<const BubbleCorner> back =
                n >= 2 ? std::span<const BubbleCorner>(records[n - 1]).first(2) : std::span<const BubbleCorner>{};
            uint32_t model = start;
            for (const BubbleCorner& c : front) model = std::max(model, uint32_t{c.position} + 1);
            for (const BubbleQuad& q : whole)
                for (const BubbleCorner& c : q) model = std::max(model, uint32_t{c.position} + 1);
            for (const BubbleCorner& c : back) model = std::max(model, uint32_t{c.position} + 1);
            EXPECT_EQ(index_bound({front, whole, back}, start), model) << trial << " skip " << skip;
        }
    }
}

}  // namespace
}  // namespace qz::game
