// Type 8: the moving flipbook, a sprite that moves, grows, blends from colour
// A to colour B, steps through ten texture frames and fades at the end.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Nothing is allocated when frames is 0. No draws.
bool particle_type08_spawn(ParticleSystem& ps, Ps2Float total_growth, const Ps2Vec& position, const Ps2Vec& velocity,
                           uint32_t colour_a, uint32_t colour_b, int32_t frames);
void particle_type08_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
