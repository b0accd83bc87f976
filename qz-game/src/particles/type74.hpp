// Type 74: a sprite that lives in its moby's frame: its offset and velocity
// are kept in the moby's axes and turned with the moby every tick; its size
// and colour follow a ramp shared through the system's ramp list. Plain
// single precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace sprite74 {
// +32 the velocity and +48 the offset, both in the moby's frame; +44 the moby
// reference, +60 the ramp index + 1.
inline constexpr uint32_t kVelocity = 32, kReference = 44, kOffset = 48, kRamp = 60;
}  // namespace sprite74

// A ramp: colour A at spawn, colour B at the end, its frames, the size base
// and the size step; kept in the ramp list as its 16 little-endian bytes.
struct Type74Ramp {
    uint32_t colour_a = 0, colour_b = 0;
    int32_t frames = 0;
    int16_t size_base = 0, size_step = 0;
    friend bool operator==(const Type74Ramp&, const Type74Ramp&) = default;
};
std::array<uint8_t, 16> sprite74_ramp_bytes(const Type74Ramp& ramp);
Type74Ramp sprite74_ramp_of(const std::array<uint8_t, 16>& bytes);

// The moby's position and its three rotation rows.
struct Type74Frame {
    std::array<float, 3> position{};
    std::array<std::array<float, 3>, 3> rows{};
    friend bool operator==(const Type74Frame&, const Type74Frame&) = default;
};

// The ramp is found in the list (all five fields equal) or appended; one
// generator step for the rotation byte once a slot is taken.
std::pair<bool, uint32_t> particle_type74_spawn(ParticleSystem& ps, uint32_t& seed, uint64_t moby,
                                                const Type74Frame& frame, const Ps2Vec& position,
                                                const std::array<float, 3>& velocity, const Type74Ramp& ramp,
                                                uint32_t blend_index);
void particle_type74_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
