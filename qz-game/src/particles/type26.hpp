// Type 26: an additive glow pinned to a moby's position or one of its joints
// through the joint points the moby step publishes; it fades out over the
// last fifth of its life and dies at once when its moby no longer qualifies.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace glow26 {
// +32 the moby reference, +36 the frames left, +38 the joint (bit 15 set: the
// moby's position), +40 the total frames, +44 the start alpha.
inline constexpr uint32_t kReference = 32, kLeft = 36, kJoint = 38, kTotal = 40, kStartAlpha = 44;
inline constexpr uint16_t kOnPosition = 0xFFFF;
}  // namespace glow26

struct Type26Glow {
    float size = 0.0f;
    uint64_t moby = 0;
    uint32_t colour = 0;
    int32_t frames = 0;
    uint16_t joint = glow26::kOnPosition;
    std::array<float, 3> position{};
    friend bool operator==(const Type26Glow&, const Type26Glow&) = default;
};

// The record filled once a slot is taken (counted as made or as a full pool);
// one generator step, whose low byte is the angle, only when it was made.
std::pair<bool, uint32_t> particle_type26_fill(ParticleSystem& ps, uint32_t& seed, const Type26Glow& glow);
void particle_type26_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
