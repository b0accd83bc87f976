// The movement half of the second game's hero step: by the kind of the
// state (stand, run, fall, jump) the turn toward the stick, the velocity,
// gravity and the look-aheads. The move itself is kep2_hero_move.
#pragma once

#include "qz-game/src/hero/anim/hero_anim_services.hpp"
#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

// One tick; 1 when the state's kind is handled, 0 for a state the play mode
// does not carry out (the step then stops).
int kep2_hero_physics(Kep2Hero& hero, const Kep2StepInput& in, game::HeroAnimServices& anim);

}  // namespace qz::game2
