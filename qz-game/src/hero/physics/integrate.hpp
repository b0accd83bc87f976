// The physics step of the hero step: the mover carry, the speed limit, the
// position update, the collision passes with the ground probe and snap, and
// the motion values the handlers read next tick.
#pragma once

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

void hero_integrate(HeroRecord& hero, const HeroTickContext& ctx);
void hero_ground_snap(HeroRecord& hero);
void hero_ground_snap_oriented(HeroRecord& hero);

}  // namespace qz::game
