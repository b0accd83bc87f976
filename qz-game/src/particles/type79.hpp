// Type 79: a glow that rides on a moby with an offset and a velocity, or
// drifts freely, and fades out. Type 80: a flash that shrinks and blends
// toward the target colour of its mode over a short life. Plain single
// precision but the colour blends (console floats).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace glow79 {
// +32 the offset from the moby (linked), +48 the velocity, +60 the moby
// reference (0: free).
inline constexpr uint32_t kOffset = 32, kVelocity = 48, kReference = 60;
}  // namespace glow79

// The moby a type-79 glow rides on: its index and position.
struct Type79Link {
    bool has_moby = false;
    uint32_t moby = 0;
    std::array<float, 3> position{};
    friend bool operator==(const Type79Link&, const Type79Link&) = default;
};

// Two generator steps first, made even when the pool is full: the life
// (a linked glow's n, a free one's 4 x n) and the rotation byte.
bool particle_type79_spawn(ParticleSystem& ps, uint32_t& seed, const Type79Link& link, const Ps2Vec& position,
                           const std::array<float, 3>& velocity);
void particle_type79_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

// The life is 15 - age in mode 0, 5 - age in any other mode; a negative life
// spawns nothing (no slot, no draw). A flash spawned with an age starts one
// blend step on; then one generator step for the rotation byte.
bool particle_type80_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, uint32_t mode, int32_t age);
void particle_type80_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
