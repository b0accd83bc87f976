// The ravazi trooper's shot (class 833, unit "U130 833"): a spinning bolt at
// a fixed speed, carried along with the hero's own movement, its pitch bent
// toward the target's aim point, a flame and a smoke particle behind it each
// tick; it hurts the first moby it touches and bursts the tick after.
// Plain single precision with the host maths.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRavaziTrooperShotClass = 833;

// The shot's private block (48 bytes; a shorter one does nothing).
namespace ravazi_trooper_shot_field {
inline constexpr uint64_t kVelocity = 0;  // f32 x4 a tick
inline constexpr uint64_t kOwner = 16;    // i32 left out of the shot's tests
inline constexpr uint64_t kLife = 20;     // i32 ticks
inline constexpr uint64_t kValue = 24;    // f32 the spawn value (0.75 from the trooper)
inline constexpr uint64_t kYaw = 28;      // f32 the heading it keeps
inline constexpr uint64_t kPitchRate = 32;  // f32
inline constexpr uint64_t kSpeed = 36;    // f32
inline constexpr uint64_t kSpare = 40;    // f32 0 at the spawn
inline constexpr uint64_t kSize = 48;
}  // namespace ravazi_trooper_shot_field

// The shot's states: flying, then bursting (removed on its next update).
inline constexpr uint8_t kRavaziShotFlying = 1, kRavaziShotBursting = 2;

// Spawns a shot of `owner` at `position` flying with `velocity` for `life`
// frames; a wall between the owner and the position puts it at the hit
// point with no life and no speed. False without a free slot.
bool trooper_spawn_shot(ServicesContext& ctx, float yaw, float speed, float value, const Ps2Vec& velocity,
                        const Ps2Vec& position, uint64_t owner, int32_t life_frames);

// The shot's update ("U130 833").
void ravazi_trooper_shot_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
