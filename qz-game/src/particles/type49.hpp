// Type 49: a gun tracer, a streak from its tail to its head that flies
// straight, is stopped at its head by the level's collision and released on
// the update after, or when its life runs out. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace tracer49 {
// +16 the head (four words), +32 the tail (four words), +48 the velocity
// x, y, z, +60 the low word of the muzzle moby's index.
inline constexpr uint32_t kHead = 16, kTail = 32, kVelocity = 48, kMoby = 60;
inline constexpr uint32_t kHeadColour = 0x7FFFFFFFu, kTailColour = 0x0FFFFFFFu;
}  // namespace tracer49

struct Tracer49 {
    std::array<float, 4> head{};
    std::array<float, 4> tail{};
    std::array<float, 3> velocity{};
    int32_t life = 0;
    uint64_t moby = 0;
};

// The record of a tracer in a slot the caller took for type 49.
void particle_type49_fill(ParticleSystem& ps, uint32_t slot, const Tracer49& tracer);
void particle_type49_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
