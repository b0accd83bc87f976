// The vortex's simulation: one step per sucking tick inside the moby
// services (the spine follows the aim with a lag and a wobble, the rings
// light up as the tube grows and fade at a wall, particles are fed in and
// carried to the muzzle), the decay while it is not sucking, the release of
// its particles and a fresh block. Geometry is host single precision; the
// draws come from the tick's seed, the same with or without a particle
// system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "qz-game/src/hero_state/vortex_block.hpp"

namespace qz::game {

struct ServicesContext;

// The vortex's frame: the aim direction first, then the two side vectors.
using VortexFrame = std::array<VortexVec, 3>;

// A fresh block: no particles, everything zero but the ring phase step
// (0.006) and the two reset flags.
SuckVortex vortex_clear();

// One step of the vortex toward the aim from the origin; the reach query
// ignores the owner moby in `mode`.
void vortex_step(SuckVortex& v, ServicesContext& ctx, const VortexFrame& frame, const VortexVec& origin,
                 uint32_t mode, uint64_t owner, uint64_t tick);

// Moves spine point k after point k-1 has moved, the previous step given,
// and returns its new step (point k minus point k-1). A point lying on its
// neighbour takes no bend.
VortexVec vortex_spine_step(SuckVortex& v, size_t k, const VortexVec& previous);

// The decay of a vortex that is not sucking: the old brightness of ring 1
// (at most 64).
int16_t vortex_idle(SuckVortex& v, uint64_t tick);

// Throws the travelling particles off the tube, frees every record and
// marks the block for a rebuild; then the decay.
void vortex_release(SuckVortex& v, ServicesContext& ctx, uint64_t tick);

// A type-23 particle for the tube, counted in the game state's spawn
// counters: whether it spawned and its pool slot. Without a particle system
// the spawn's draws are made all the same and it fails.
std::pair<bool, uint32_t> vortex_spawn_particle(ServicesContext& ctx, float spread, float life,
                                                const VortexVec& position, int32_t count, const VortexVec& velocity,
                                                uint32_t colour);

}  // namespace qz::game
