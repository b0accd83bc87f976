// What the second game's hero step asks of the pad's history of pressed
// buttons beyond the first game's pad_history_any.
#pragma once

#include <cstdint>

#include "qz-game/src/pad/pad.hpp"

namespace qz::game2 {

// Over the last min(window, count) entries of the pressed-mask history,
// newest first: the newest entry with a bit of `a` and the newest with a bit
// of `b` both exist and their ages differ by less than `distance`.
bool pad_history_pair_within(const game::PadState& pad, uint32_t a, uint32_t b, int32_t window, int32_t distance);

}  // namespace qz::game2
