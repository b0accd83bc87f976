// The fleet ship's flight HUD: health bar, radar, target rings, the arrow
// to the nearest turret, lock-on, missile stock, crosshair and the warning
// texts; it also recounts the targets left and picks the missiles' target.
#pragma once

#include <cstdint>

// The ship's private bytes the HUD reads and writes are the ship's own
// (fleet_ship_pvar).
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"

namespace qz::game {

struct ServicesContext;

// The frame hook of "U568 1379 hud", run from the deferred calls with the
// ship's row; nothing when its block is shorter than 308 bytes.
void fleet_hero_ship_hud_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
