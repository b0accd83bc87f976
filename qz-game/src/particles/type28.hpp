// Type 28: a slow sparkle of a random warm colour whose alpha climbs to 0.12
// and falls back; one that starts too faint dies at once. Plain single
// precision.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The frame the sparkle is thrown in: with the flag, the offset and the
// velocity follow the axes A, B and C; without it they are the world's.
struct Type28Frame {
    uint8_t flag = 0;
    std::array<Ps2Float, 3> a{}, b{}, c{};
    friend bool operator==(const Type28Frame&, const Type28Frame&) = default;
};

std::pair<bool, uint32_t> particle_type28_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float spread,
                                                const Ps2Vec& position, const Type28Frame& frame);
void particle_type28_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
