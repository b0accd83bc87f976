// The holding classes of the hero's arm, as the engine reads them from a
// level's core data (the record itself is the game's: the hero's animation
// state holds the two handles).
#pragma once

#include "qz-game/src/hero_state/holding_class.hpp"

namespace qz::engine::gameplay {

using HoldingClass = game::HoldingClass;
using HoldingClasses = game::HoldingClasses;

}  // namespace qz::engine::gameplay
