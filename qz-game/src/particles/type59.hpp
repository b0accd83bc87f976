// Type 59: a glow that can keep a fixed offset from the hero. Plain single
// precision; no draws.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// What the glow is given beside its size, position and colour.
struct Type59Params {
    uint8_t rotation = 0;
    uint8_t texture_index = 0;
    uint8_t blend = 0;    // 0: additive (72), 1: alpha (68)
    int16_t frames = 0;
    uint32_t follow = 0;  // 1: the offset from the hero's position is kept
    friend bool operator==(const Type59Params&, const Type59Params&) = default;
};

// In follow mode the offset is the position less the system's hero position.
std::pair<bool, uint32_t> particle_type59_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                uint32_t colour, const Type59Params& params);
void particle_type59_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
