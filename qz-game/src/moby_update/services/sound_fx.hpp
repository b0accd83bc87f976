// Sound, particle and shadow services of class code: a class sound at a
// moby, the particle types 13, 53 and 79 spawned directly, and a blob shadow
// under a moby. The game state's bookkeeping (sound requests, particle
// counts, failed spawns, the blob shadows, the deferred calls) and the order
// of random draws are the same with or without the optional sound provider
// and particle system.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

struct ServicesContext;

// The sound request is recorded in any case; the voice the provider started,
// or 0xFFFFFFFF without a provider.
uint32_t moby_play_sound(ServicesContext& ctx, uint32_t sound, uint32_t parameter, uint64_t slot);

// A type-13 particle at the position jittered by up to a on each axis, of a
// size between b and c, spinning by d (its sign drawn), colour e.
void spawn_particle_type13(ServicesContext& ctx, Ps2Float a, Ps2Float b, Ps2Float c, uint32_t p, uint32_t q,
                           const Ps2Vec& position, Ps2Float d, uint32_t e);
// A type-53 particle through the general record initialisation; spin mode f
// 0 and 1 give the spin byte 0 and 32, any other a drawn byte.
std::pair<bool, uint32_t> spawn_particle_type53(ServicesContext& ctx, Ps2Float a, Ps2Float b, Ps2Float c,
                                                const Ps2Vec& position, Ps2Float d, uint32_t e, uint32_t f,
                                                uint32_t g, const std::array<Ps2Float, 3>& velocity);
// Type-79 particles from the moby (source kind 1) or from no source.
void spawn_particle_type79(ServicesContext& ctx, uint32_t source_kind, uint64_t slot, const ParticleWords& first,
                           const ParticleWords& second);

// A blob shadow of size z0 on the ground under an always-active moby, at
// most 32 per frame, drawn through the "blob shadow" unit's effect hook.
void moby_blob_shadow(ServicesContext& ctx, float z0, uint64_t slot);

}  // namespace qz::game
