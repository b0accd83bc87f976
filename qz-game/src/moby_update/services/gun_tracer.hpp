// The muzzle effect of one shot of a firing unit: sparks and a flash at the
// muzzle joint, the tracer (particle type 49), and the test of where the
// shot goes, which marks the firing moby (state 2) when it ends at the hero
// or at a moby of class 479.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

// Moby a fires (its private words: the aim velocity at 0, the side toggle at
// 24; a block under 28 bytes stops the program) from joint 3 or 2 of moby b,
// the side turned a quarter turn from the heading; `hit` goes unchanged to
// the collision services. Draws come from the context's seed.
void particle_type49_spawn(ServicesContext& ctx, uint64_t a, uint64_t b, float heading, const HitTemplate& hit);

}  // namespace qz::game
