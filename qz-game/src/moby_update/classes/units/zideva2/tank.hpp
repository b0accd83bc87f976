// The level-18 patrol tank's pieces that fly and ride: its shell ("U598 41",
// class 41), which spins along its velocity, may turn onto the hero's aim
// point every frame keeping its speed, hits whatever its step crosses
// (pushing away from a class-46 owner, else along its flight), puffs smoke
// behind it and blasts on a hit or when its lifetime runs out; and the
// tracks that ride with a tank's hull (class 331: "U598 331" and the
// level-8 tank's "U292 331"), which the tank itself drives. A track placed
// with the level stands frozen.
//
// Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vuduza_tank_shell_pvar {
constexpr uint64_t kVelocity = 0;  // vec4, units a frame
constexpr uint64_t kLife = 16;     // u16 frames
constexpr uint64_t kHoming = 18;   // u16, not 0: turns onto the hero
constexpr uint64_t kOwner = 20;    // u32 row + 1, 0 none
constexpr uint64_t kBlock = 24;
}  // namespace vuduza_tank_shell_pvar

inline constexpr uint16_t kVuduzaTankShellClass = 41, kVuduzaTankTrackClass = 331;

// One frame of the shell: the block grown to 24 bytes, the spin, the
// homing turn (within 0.1 of the aim point it vanishes; within a step it
// lands on it), the hit ray of the step, then the move and the smoke, or
// the blast at the point it started the frame from.
void vuduza_tank_shell_update(ServicesContext& ctx, uint64_t row);
// A level-placed track (below the first dynamic slot): animation speed 0
// and its animation skipped (flag 0x40). A spawned one is left to its tank.
void vuduza_tank_track_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
