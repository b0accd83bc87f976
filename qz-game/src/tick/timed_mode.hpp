// The game state's timed mode as the moby frame hook runs it once per tick,
// before the mobys: it publishes the hero's status flags and the mode, and
// counts the mode down.
#pragma once

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The hero's status flags are published and the pair cleared. While the
// hero steers the Zadazeru (state 29) or a turret or vehicle holds him
// (state 50) the mode is published as it stands, inactive, and the
// countdown waits. Otherwise a running countdown loses one tick and ends the
// mode when it reaches 0; the mode is then published, active while both
// the mode code and the flag are non-zero.
void timed_mode_step(TimedMode& timed, const HeroRecord& hero);

}  // namespace qz::game
