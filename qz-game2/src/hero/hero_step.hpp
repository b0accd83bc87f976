// The second game's hero step: the pad read into the stick, the movement
// physics, the histories and counters, and the logic of the carried-out
// states, which change state only through kep2_hero_set_state.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/anim/hero_anim_services.hpp"
#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

// One tick. 1 when the state is not carried out (the hero stands still and
// the state is named once on standard error), 0 when it was stepped.
int kep2_hero_step(Kep2Hero& hero, const Kep2StepInput& in, game::HeroAnimServices& anim);

// The stick, the physics, the histories, the rotation rows, the capsule and
// the move, and the tick counters. 0 when the physics did not handle the
// state (nothing after it runs).
int kep2_hero_movement_step(Kep2Hero& hero, const Kep2StepInput& in, game::HeroAnimServices& anim);

// Enters the state `code` (with its animation when `play`); false when the
// hero refuses it, leaving everything as it was.
bool kep2_hero_set_state(Kep2Hero& hero, game::HeroAnimServices& anim, const Kep2StepInput& in, uint32_t code,
                         bool play);

// A jump state for Cross pressed within `window` ticks: the long jump (11)
// with the stick pointing away, R1 held and a d-pad press or flick close to
// the Cross, else the jump (7) unless `require_back`.
bool kep2_hero_try_jump(Kep2Hero& hero, game::HeroAnimServices& anim, const Kep2StepInput& in, int32_t window,
                        bool require_back);

// The state logic of the current state, after the movement step.
void kep2_hero_state_logic(Kep2Hero& hero, const Kep2StepInput& in, game::HeroAnimServices& anim);

}  // namespace qz::game2
