// The Zadazeru missile's view as the missile's class leaves it in the game
// state, copied into the play state after each tick: whether it runs, the
// tick it was last written on, its HUD sprites, and whether the screen
// overlay and the short draw distance are on.
#pragma once

#include "qz-game/src/game_state/zadazeru_view.hpp"

namespace qz::engine::gameplay {

using MissileHudElement = game::MissileHudElement;
using ZadazeruViewState = game::ZadazeruViewState;

}  // namespace qz::engine::gameplay
