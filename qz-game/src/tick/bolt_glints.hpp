// The bolt glints' step, run by the hero effects hook once per tick unless
// the tick skips the glints.
#pragma once

#include <array>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

// For every glint with ticks left: the angle turns by 5 degrees (console
// floats; past pi it comes back by two pi, below -pi likewise), the
// intensity falls by 5 while fewer than 13 ticks are left and rises by 5
// before that, and one tick is spent; the entry spending its last tick is
// cleared but for its last two bytes.
void bolt_glints_step(std::array<BoltGlint, 16>& glints);

}  // namespace qz::game
