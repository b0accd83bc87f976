// The rerer turret's shell ("458 shell", class 458), launched by
// spawn_turret_shell. Each tick it moves by its velocity, is removed when it
// leaves the level's box (10..500 on every axis), leaves a two-particle
// trail, rolls about its flight axis, steers toward a class-435 target when
// it has one (the turn limited, the speed kept), and tests the segment it
// just flew for a hit: on a hit it explodes when the hit point lies well
// inside the box (above 15 on every axis) and is removed. A shell whose life
// runs out is removed without an explosion.
//
// Plain single precision through the host maths; the trail's random angle
// is the console's.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kTurretShellClass = 458;
inline constexpr uint16_t kTurretShellHomingClass = 435;

namespace turret_shell_pvar {
inline constexpr uint64_t kVelocity = 0;  // vec4 per tick
inline constexpr uint64_t kTarget = 16;   // i32 moby index + 1, 0 none
inline constexpr uint64_t kOwner = 20;    // i32, written by the spawner
inline constexpr uint64_t kLife = 24;     // i32 ticks
inline constexpr uint64_t kRoll = 28;     // i32 +1 or -1
inline constexpr uint64_t kBlock = 32;
}  // namespace turret_shell_pvar

// The routine of "458 shell".
void turret_shell_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
