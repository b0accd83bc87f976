// Type 43: additive steam that fades in over 30 frames, then out, while it
// accelerates upward and its colour darkens by a hair.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The caller's 48-byte record: the position (+0), a word carried along with
// the fourth velocity word (+12 and +28), the velocity (+16), the size (+32),
// a word kept at +48 (+36), the frames before scaling (+40) and the red,
// green, blue and peak alpha bytes (+44 to +47).
struct Type43Params {
    std::array<Ps2Float, 3> position{};
    uint32_t fourth = 0;
    std::array<Ps2Float, 3> velocity{};
    uint32_t fourth_step = 0;
    Ps2Float size{};
    uint32_t kept = 0;
    int32_t frames = 0;
    std::array<uint8_t, 4> colour{};  // red, green, blue, peak alpha
    friend bool operator==(const Type43Params&, const Type43Params&) = default;
};

// One generator step right after the slot is taken: its low byte is the angle.
std::pair<bool, uint32_t> particle_type43_spawn(ParticleSystem& ps, uint32_t& seed, const Type43Params& params);

void particle_type43_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
