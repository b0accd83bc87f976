/*
 * Folds the corners of a walk into one running maximum of position index plus one, so the result
 * serves directly as an element count. An empty walk gives the start value back unchanged.
 */
#include "qz-game/src/effects/index_bound.hpp"

#include <algorithm>

namespace qz::game {

namespace {

uint32_t corner_bound(const BubbleCorner& c) { return uint32_t{c.position} + 1; }

uint32_t record_bound(const BubbleQuad& q) {
    return std::max(std::max(corner_bound(q[0]), corner_bound(q[1])), std::max(corner_bound(q[2]), corner_bound(q[3])));
}

}  // namespace

uint32_t index_bound(const QuadCornerWalk& walk, uint32_t start) {
    uint32_t m = start;
    for (const BubbleCorner& c : walk.front) m = std::max(m, corner_bound(c));
    // The whole records two at a time: the maximum does not depend on order.
    const size_t n = walk.whole.size();
    size_t i = 0;
    // Both halves begin at m, so the start value and the front corners survive the merge even when
    // there are no whole records.
    uint32_t a = m, b = m;
    for (; i + 2 <= n; i += 2) {
        a = std::max(a, record_bound(walk.whole[i]));
        b = std::max(b, record_bound(walk.whole[i + 1]));
    }
    // An odd count leaves one record over: of three, records 0 and 2 go to a and record 1 to b.
    if (i < n) a = std::max(a, record_bound(walk.whole[i]));
    m = std::max(a, b);
    for (const BubbleCorner& c : walk.back) m = std::max(m, corner_bound(c));
    return m;
}

}  // namespace qz::game
