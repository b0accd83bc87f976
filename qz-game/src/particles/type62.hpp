// Type 62: a fading glow. Kind 1 is driven by its owner (neither aged nor
// moved), kind 2 follows the point its moby publishes in `moby_positions`,
// any other kind only fades. Plain single precision.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace glow62 {
// +32 the alpha step, +34 the kind, +36 the moby reference (row + 1) and +48
// the offset from the followed point; the owner of a kind-2 glow writes the
// last two.
inline constexpr uint32_t kAlphaStep = 32, kKind = 34, kReference = 36, kOffset = 48;
}  // namespace glow62

// trunc(127 / frames) as the record's signed step: 0 for 0 frames.
int16_t type62_alpha_step(int32_t frames);

// One generator step for the rotation byte once a slot is taken.
std::pair<bool, uint32_t> particle_type62_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                int32_t frames, uint16_t kind);
void particle_type62_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
