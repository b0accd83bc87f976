// Spawns of fixed classes with the private layouts their updates read:
// tumbling debris chunks (classes 1085 to 1088), the straight-flying shot
// (1017), the splash (775) and the burst pieces (428). Draws come from the
// context's random sequence in a fixed order; only the debris chunk draws
// before its spawn.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"

namespace qz::game {

struct ServicesContext;

// A chunk of one of the four debris classes (its class drawn first), with a
// random spin and a life of 60 to 120 frames in its scene-state byte.
bool spawn_debris_chunk(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity, float size);

// A shot along `direction` at `speed` (0: the direction is the velocity and
// its length the speed), flying range / speed ticks.
SpreadSpawn spawn_moby_class_1017(ServicesContext& ctx, float range, float speed, float value, uint64_t source,
                                  const Ps2Vec& direction, const Ps2Vec& position);

// A splash with a random heading, drawn like the hero's moby.
SpreadSpawn spawn_moby_class_775(ServicesContext& ctx, float size, const Ps2Vec& position);

// A burst piece at a random point of the sphere's upper part, thrown
// outward and up.
bool spawn_burst_random(ServicesContext& ctx, const Ps2Vec& centre, float radius);
bool spawn_burst_piece(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity);

}  // namespace qz::game
