// Type 58: a spray. A flash (state 0) that, unless it was asked for alone,
// becomes an emitter (state 1) throwing rising drops (state 2, themselves
// type 58) and reporting, each tick, when the hero stands in it. Plain
// single precision but the emitter's jitter draws (console floats).
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace spray58 {
// +32 the drop velocity, +48 the mode, +49 the flash length, +50 the
// emitter length, +51 the drops per tick, +52 the state, +53 the drop life,
// +54 the drop alpha, +56 word B, +60 word A.
inline constexpr uint32_t kVelocity = 32, kMode = 48, kFlash = 49, kEmitter = 50, kDrops = 51, kState = 52,
                          kDropLife = 53, kDropAlpha = 54, kWordB = 56, kWordA = 60;
}  // namespace spray58

// The spray's parameter record: mode 0 flash then emitter, 1 flash only, 2
// a drop.
struct Type58Params {
    Ps2Vec position{};
    uint32_t word_a = 0;
    Ps2Float speed{};
    uint32_t word_b = 0;
    uint8_t mode = 0;
    uint8_t flash = 0;
    uint8_t emitter = 0;
    uint8_t drops = 0;
    uint8_t drop_life = 0;
    friend bool operator==(const Type58Params&, const Type58Params&) = default;
};

// Two generator steps once the slot is taken (the texture frame, the
// rotation); a drop then draws its speed factor, heading, elevation and
// alpha. A mode above 2 writes neither colour, life nor state: such a spray
// is released on its first update.
bool particle_type58_spawn(ParticleSystem& ps, uint32_t& seed, const Type58Params& params);
void particle_type58_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
