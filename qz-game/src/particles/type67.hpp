// Type 67: a trail. An emitter (mode 1 circles its moby, any mode above it
// rides on it) leaves a fading segment every tick; each segment is a type-67
// particle of mode 0. Plain single precision but the orbit's rotation
// (console floats).
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace trail67 {
// +32 the offset from the moby, +44 the moby reference, +48 and +52 the orbit
// angles, +56 the offset multiplier, +58 a segment's fade step, +60 the mode.
inline constexpr uint32_t kOffset = 32, kReference = 44, kAngleA = 48, kAngleB = 52, kMultiplier = 56, kFade = 58,
                          kMode = 60;
}  // namespace trail67

struct Type67Params {
    bool has_moby = false;
    uint32_t moby = 0;
    bool has_point = false;
    std::array<float, 3> point{};
    Ps2Vec position{};
    float angle_a = 0.0f, angle_b = 0.0f;
    int16_t frames = 0;
    uint16_t mode = 0;
    uint8_t red = 0;
    friend bool operator==(const Type67Params&, const Type67Params&) = default;
};

// The angle brought back into [-pi, pi): pi or more (or NaN) has pi taken
// away twice, below -pi pi added twice.
float trail67_wrap(float a);

// One generator step for the rotation byte once a slot is taken.
std::pair<bool, uint32_t> particle_type67_spawn(ParticleSystem& ps, uint32_t& seed, const Type67Params& params);
void particle_type67_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
