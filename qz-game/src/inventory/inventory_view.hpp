// The inventory copy the engine hands to the moby run and to the services
// context of the hero and item code, brought up to date from the hero.
#pragma once

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

struct HeroRecord;

// The snapshot with the hero's 37 owned-item flags, each stored as 1 when
// set and 0 when not; everything else as the snapshot holds it.
InventoryCopy inventory_refreshed(const InventoryCopy& snapshot, const HeroRecord& hero);

}  // namespace qz::game
