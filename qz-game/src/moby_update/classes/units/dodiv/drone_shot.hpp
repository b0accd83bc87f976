// The dodiv drone's homing shot ("U363 819", class 819), made by the drone's
// fire through spawn_class819. It flies at a fixed speed along its velocity,
// steers toward the point where it meets the hero when the hero is its
// target and the hero's body is 1 or 2, leaves a flame and a smoke puff
// each tick, plays its fly-by sound once when it passes the hero, and bursts
// on impact, when its target is gone or when its life runs out. It never
// hits its own shooter, and without one it flies through walls. Positions
// and angles are console floats.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDodivDroneShotClass = 819;
inline constexpr uint16_t kDodivDroneShotBurstSound = 153;

namespace dodiv_drone_shot_pvar {
inline constexpr uint64_t kVelocity = 0;    // vec4 per tick
inline constexpr uint64_t kShooter = 16;    // i32 moby + 1
inline constexpr uint64_t kTarget = 20;     // i32 moby + 1, 0 none
inline constexpr uint64_t kLife = 24;       // i32 ticks
inline constexpr uint64_t kTurnRate = 40;   // f32
inline constexpr uint64_t kPitchRate = 44;  // f32
inline constexpr uint64_t kClosing = 48;    // i32, the hero came nearer once
inline constexpr uint64_t kFlyBy = 52;      // i32, the fly-by sound played
inline constexpr uint64_t kLastGap = 56;    // f32 distance to the hero
inline constexpr uint64_t kBlock = 64;
}  // namespace dodiv_drone_shot_pvar

// The time t at which a shot of speed f from `shot` meets a target at
// `target` that moves by (vx, vy) a tick at the height gap h: the larger
// positive root of (f^2 - |v|^2) t^2 - 2 (v . d) t - (h^2 + |d|^2) = 0 as
// the console works it out (the discriminant's magnitude), 0 without one.
Ps2Float dodiv_drone_shot_meeting_time(Ps2Float f, Ps2Float dx, Ps2Float dy, Ps2Float h, Ps2Float vx, Ps2Float vy);

// "U363 819".
void dodiv_drone_shot_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
