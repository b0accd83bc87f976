// The board missile in flight ("1475 board missile", class 1475; launched by
// the board weapon, see hero/hoverboard/board_missile.hpp). Each tick it
// speeds up toward 0.5 units a tick, homes on its target once it is more
// than 7 frames old, trails smoke, moves and sweeps the segment it flew. It
// flies through the hero and its owner, explodes on the next tick at any
// other contact, and goes without a blast when a coordinate drops below 2.0,
// when its 300 frames run out or when it is more than 60 units from the hero
// across the ground.
//
// Plain single precision with the host's sin, cos and atan2; the turn, the
// frame scaling and the matrix are the console's.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hoverboard/board_missile.hpp"

namespace qz::game {

struct ServicesContext;

// "1475 board missile".
void board_missile_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
