// Type 45: a flat puff or ripple that drifts slowly outward at a random
// heading, grows and fades; kept inside the world and, given the water
// marker, on the water surface. Type 66: its twin without the bounds and the
// water test. Plain single precision but the heading (console floats).
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// In the water word of types 45 and 46: keep to the system's water height.
inline constexpr uint32_t kParticleWaterMarker = 0x0013F640u;
// A colour argument that asks for a random faint grey.
inline constexpr uint32_t kParticleRandomGrey = 0xFFFFFFFFu;

// Draws: the grey's alpha (only for kParticleRandomGrey), the rotation byte,
// the heading and the speed. `growth` is in record units per tick.
std::pair<bool, uint32_t> particle_type45_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float growth,
                                                const Ps2Vec& position, uint32_t water_word, uint32_t colour);
void particle_type45_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

// Draws as type 45 with the texture frame's draw after the grey's.
bool particle_type66_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float growth,
                           const Ps2Vec& position, uint32_t colour);
void particle_type66_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
