// Commits the tick's hero snapshot, which moby code worked on while the
// mobys ran, to the hero record: the values it mirrors, the requests it
// carries (a placement, the damage immunity, a HUD sprite) and the
// ammunition picked up.
#pragma once

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"

namespace qz::game {

void hero_snapshot_apply(const HeroSnapshot& snapshot, HeroRecord& hero);

}  // namespace qz::game
