// Type 72: a sprite whose owner controls its size; it turns by its step and
// goes once the owner brings the size to 0. No draws.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The owner's parameter record: the size (record units), the step word (its
// low byte the rotation step), a further word and the rotation byte.
struct Type72Params {
    Ps2Float size{};
    uint32_t step = 0;
    uint32_t word = 0;
    uint8_t rotation = 0;
    friend bool operator==(const Type72Params&, const Type72Params&) = default;
};

std::pair<bool, uint32_t> particle_type72_spawn(ParticleSystem& ps, const Ps2Vec& position,
                                                const Type72Params& params);
void particle_type72_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
