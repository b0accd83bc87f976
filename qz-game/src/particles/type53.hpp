// Type 53: a puff that swells over its first five ticks, then shrinks and
// fades while it falls under its own gravity. Console floats throughout.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace puff53 {
// +10 the life counter, +32 the final size, +36 the first size, +40 the
// initial life, +42 the rotation step, +43 the initial alpha, +44 the
// velocity (three words), +56 the gravity per tick.
inline constexpr uint32_t kLife = 10, kFinalSize = 32, kFirstSize = 36, kInitialLife = 40, kRotationStep = 42,
                          kInitialAlpha = 43, kVelocity = 44, kGravity = 56;
}  // namespace puff53

// What the record fill is given: the texture slot, sizes A and B in world
// units, the 32-bit value kept at +56 (the gravity), the position block, the
// frames, the colour, the angle, the extra byte (the rotation step) and the
// three-word block kept at +44 (the velocity).
struct PuffRecordInit {
    uint8_t texture = 0;
    Ps2Float size_a{}, size_b{};
    uint32_t value = 0;
    Ps2Vec position{};
    uint16_t frames = 0;
    uint32_t colour = 0;
    uint8_t angle = 0;
    uint8_t extra = 0;
    std::array<uint32_t, 3> block{};
    friend bool operator==(const PuffRecordInit&, const PuffRecordInit&) = default;
};

// Fills a type-53 record whose slot is taken; z is raised by 0.05 and the
// sizes become record units, each in console floats.
void particle_record_init(Particle& record, const PuffRecordInit& init);

void particle_type53_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
