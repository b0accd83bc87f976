// The respawn: the hero's tick state made anew inside the running level from
// what level start kept, with every other moby row left as it is.
#pragma once

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/start_state.hpp"

namespace qz::engine::gameplay {

// Restores the hero's moby row from its saved copy and builds a new tick
// state (hero record, follow camera) over the same table, with the level
// value, the tick options and the hero seed of level start; the tick counter
// is then 0. With both the start state and the hero status, the hero's
// health, items and ammunition come from the start state. The hero snapshot,
// the animation override and the frozen-message latch are cleared.
void rebuild_after_death_reload(Play& play, StartState* start, HeroStatus* status);

}  // namespace qz::engine::gameplay
