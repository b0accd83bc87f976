// Level 14's bomber-drone pieces. Class 81 ("U643 81") is one of the two
// burning pieces a destroyed drone breaks into: thrown out from the drone,
// it spins, trails fire and smoke, lights its surroundings through a point
// light, and explodes on touching anything or coming near the hero; it
// leaves the world box [2, 1021] or runs out of life silently. Class 1193
// ("U644 1193") is the drone's bomb: it falls toward its target, bounces up
// to four times, then rolls, reddening as its fuse runs out, and explodes
// when the fuse ends or it touches a moby other than its drone.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVoruzizDroneDebrisClass = 81;
inline constexpr uint16_t kVoruzizBombClass = 1193;
inline constexpr uint64_t kDroneDebrisBlockBytes = 40;
inline constexpr uint64_t kBombBlockBytes = 48;
inline constexpr uint16_t kDroneDebrisNoLight = 0xFFFF;

namespace drone_debris_pvar {
inline constexpr uint64_t kVelocity = 0;  // x, y, z, w (w 0)
inline constexpr uint64_t kLife = 16;     // u16 ticks
inline constexpr uint64_t kLight = 18;    // u16 point-light slot, 0xFFFF none
inline constexpr uint64_t kSpin = 20;     // x, y, z: radians a tick
inline constexpr uint64_t kDrone = 32;    // u32: the drone's row + 1
}  // namespace drone_debris_pvar

namespace bomb_pvar {
inline constexpr uint64_t kVelocity = 16;   // x, y, z
inline constexpr uint64_t kGravity = 28;    // per tick while flying; the rolling speed while rolling
inline constexpr uint64_t kFuse = 32;       // u32 ticks
inline constexpr uint64_t kDrone = 36;      // u32: the drone's row + 1
inline constexpr uint64_t kTrail = 40;      // u16 smoke-trail ticks
inline constexpr uint64_t kBounces = 42;    // u16
inline constexpr uint64_t kInverseFuse = 44;  // 1 / the fuse when rolling began
}  // namespace bomb_pvar

namespace bomb_state {
inline constexpr uint8_t kFalling = 0, kRising = 1, kRolling = 2, kExploding = 3;
}  // namespace bomb_state

// One burning piece thrown from the drone at `drone_row` out of `point`
// (away from the drone, turned up to 45 degrees either way), with the
// heading given; nothing when no slot is free.
SlotSpawn voruziz_drone_spawn_debris(ServicesContext& ctx, float heading, uint64_t drone_row, const Ps2Vec& point);

void voruziz_drone_debris_update(ServicesContext& ctx, uint64_t row);
// Frees the piece's light slot, then removes it.
void voruziz_debris_remove(ServicesContext& ctx, uint64_t row);

void voruziz_bomb_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
