// Type 78: a blob that swells and shrinks, moves with its velocity and,
// linked, is pulled into its moby with a swirl about one of the hero's axes.
// Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace blob78 {
// +32 and +36 sizes A and B (record units), +40 the initial life, +42 the
// rotation step, +43 the initial alpha, +44 the velocity, +56 the moby
// reference, +60 a word of the spawn record (linked only).
inline constexpr uint32_t kSizeA = 32, kSizeB = 36, kInitialLife = 40, kRotationStep = 42, kInitialAlpha = 43,
                          kVelocity = 44, kReference = 56, kWord = 60;
}  // namespace blob78

struct Type78Params {
    bool linked = false;
    uint32_t moby = 0;
    Ps2Vec position{};
    float size_a = 0.0f, size_b = 0.0f;  // world units
    uint32_t colour = 0;
    uint32_t rotation_kind = 0;  // 0: rotation 0, 1: 32, else drawn
    std::array<float, 3> velocity{};
    uint32_t word = 0;
    int16_t frames = 0;
    uint8_t rotation_step = 0;
    friend bool operator==(const Type78Params&, const Type78Params&) = default;
};

// A generator step only for a drawn rotation, once a slot is taken.
bool particle_type78_spawn(ParticleSystem& ps, uint32_t& seed, const Type78Params& params);
void particle_type78_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
