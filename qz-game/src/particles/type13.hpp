// Type 13: a puff in console arithmetic that fades in, then out, while it
// grows, spins and drifts up or down. The services' spawn draws its values
// and hands them to the record fill here.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The record from the spawn's values: the drawn value is the size factor per
// update, word p the vertical velocity, word q the size, the spin (+d or -d)
// the spin step.
void particle_type13_fill(Particle& record, const Type13Fill& fill);
void particle_type13_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
