// Type 61: a flare on a moby joint, pulled toward the camera, pulsing and
// turning through sixteen texture frames. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace flare61 {
// +32 the moby reference, +36 the pulse, +40 the glow, +44 the texture frame,
// +46 the joint, +48 the pulse step, +52 the pull distance.
inline constexpr uint32_t kReference = 32, kPulse = 36, kGlow = 40, kFrame = 44, kJoint = 46, kStep = 48,
                          kPull = 52;
inline constexpr float kRestSize = 159600.0f;
}  // namespace flare61

// The point moved `d` toward the view position; the point itself when the
// two coincide.
std::array<float, 3> flare61_pulled(const std::array<float, 3>& point, const std::array<Ps2Float, 3>& view, float d);

// Once a slot is taken: one draw for the glow, one generator step whose low
// four bits give the first frame.
std::pair<bool, uint32_t> particle_type61_spawn(ParticleSystem& ps, uint32_t& seed, float size, float pull,
                                                uint64_t moby, uint16_t joint, const std::array<float, 3>& point);
void particle_type61_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
