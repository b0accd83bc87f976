// Type 11, the ember, in console floats throughout: it flies with drag,
// bursts once into five children, may turn into a second, longer stage and
// ends in a dying stage that falls and fades. Its spawn drops embers when
// the frame runs heavy (the system's load pair).
//
// Record: +2 texture slot of index 11, +3 blend (68 or 72), +4 colour,
// +8 angle, +9 depth window 164, +10 frames left, +12 size, +16 position
// (four words), +32 velocity (three words), +44 burst speed, +48 colour A,
// +52 colour B, +56 countdown byte, +57 stage flags (bit 0 dying, bit 1 a
// first stage with a second one to come, bit 2 the second stage, bit 3 a
// dying stage five times longer), +58 generation, +59 total frames (low
// byte), +60 the size parameter F.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// What an ember is spawned with, beside the seed.
struct Type11Args {
    int32_t f_bits = 0;  // the size parameter F as its word
    Ps2Float speed{};
    Ps2Vec position{};
    std::array<Ps2Float, 3> base_velocity{};
    uint32_t colour_a = 0, colour_b = 0;
    int32_t frames = 0;
    uint8_t countdown = 0, generation = 0, flags = 0;
    friend bool operator==(const Type11Args&, const Type11Args&) = default;
};

// Nothing for frames 0. Under load (either word of the load pair above
// 0.85, 0.9, 1.0 in turn) up to three draws that may drop the ember before
// a slot is taken; then two draws (blend and angle) and three for the
// direction of the given speed.
std::pair<bool, uint32_t> particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, const Type11Args& args);

void particle_type11_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
