// Type 52: a glow that blends from colour A and its start size towards
// colour B and its end size over its life. Plain single precision but the
// colour blend (console floats).
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// One generator step for the rotation byte. Sizes in world units; the glow
// sits 0.05 above the position.
bool particle_type52_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float start_size, Ps2Float end_size,
                           const Ps2Vec& position, uint32_t colour_a, uint32_t colour_b, int32_t frames);
void particle_type52_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
