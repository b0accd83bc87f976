// Types 5 and 7: the growing glow, which grows by a fixed step every update
// and fades out over its last few frames. Type 7 shares the update routine.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The glow grows by total growth / frames per update; r, g, b give the low
// byte each. Nothing is allocated when frames is 0.
bool particle_type05_spawn(ParticleSystem& ps, Ps2Float total_growth, Ps2Float size, const Ps2Vec& position,
                           const std::array<uint32_t, 3>& rgb, int32_t frames);
void particle_type05_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
