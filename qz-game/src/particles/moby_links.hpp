// The per-frame copies of moby data that particles following a moby read:
// rebuilt at the end of the moby pass from the moby references that live
// particles of the linking types hold (the moby row + 1, 0 for none).
#pragma once

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

struct ServicesContext;

// Rebuilds the five moby tables of the context's particle system; nothing
// without a particle system.
void particles_moby_step(ServicesContext& ctx);

}  // namespace qz::game
