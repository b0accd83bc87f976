// The fleet turrets' shot ("U563 1368", class 1368). It flies straight at its
// speed, bends toward its target point while that lies ahead of it (within
// 45 degrees of its heading and more than 4 away in the plane), drifts the
// target 1 percent a frame toward the hero while the hero is within 8 of it,
// leaves a trail of flashes that fades over its last 60 frames, and hits what
// its path touched over the last 20 frames (never its turret, nor level
// geometry within 10 of the turret). A hit sprays one spark a frame for 30
// frames before the shot goes; so does a life that runs out, and leaving the
// box [10, 968] removes it at once.
//
// Block (68 bytes, written by the turret at spawn; grown when shorter):
// 0 velocity (vec4), 16 target point (vec4), 56 life in frames, 60 owner
// (the turret's row + 1, 0 none), 64 speed.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFleetTurretShotClass = 1368;

namespace fleet_turret_shot_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kTarget = 16;
inline constexpr uint64_t kLife = 56;
inline constexpr uint64_t kOwner = 60;
inline constexpr uint64_t kSpeed = 64;
inline constexpr uint64_t kBlock = 68;
}  // namespace fleet_turret_shot_pvar

namespace fleet_turret_shot_state {
inline constexpr uint8_t kFlying = 0, kSpent = 1;
}

// The statistics entry a turret shot's hit on the hero counts in while he is
// in the level's alternate mode.
inline constexpr uint64_t kFleetTurretHitStat = 35;

// "U563 1368".
void fleet_turret_shot_update(ServicesContext& ctx, uint64_t row);

// One trail flash of `variant` (0 or 1) at the point, already `fade` frames
// on; none once the fade is past 5 (variant 1) or 15 (variant 0), or without
// a particle system. Counted as a type-80 particle when made, as a failed
// spawn when the system refused it.
void fleet_turret_trail_puff(ServicesContext& ctx, const formats::Ps2Vec& point, uint32_t variant, int32_t fade);

}  // namespace qz::game
