// The number of positions a list of effect quads needs: the largest position
// index over the corners still to be visited, plus one, and at least the
// given start value. The texture-coordinate indices never count.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/particles/level_fx_meshes.hpp"

namespace qz::game {

// The corners still to be visited: those left at the front of a partly
// visited record, the whole records in order, those left at the back of a
// partly visited record (either part may be empty).
struct QuadCornerWalk {
    std::span<const BubbleCorner> front;
    std::span<const BubbleQuad> whole;
    std::span<const BubbleCorner> back;
};

// max(start, position index + 1 of every corner of the walk).
uint32_t index_bound(const QuadCornerWalk& walk, uint32_t start);

}  // namespace qz::game
