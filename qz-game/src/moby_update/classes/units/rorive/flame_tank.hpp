// The flame tank of level 5: a tracked vehicle of class 625 that spawns its
// two treads (classes 872 and 873), drives back and forth (or round) along a
// level path, turns its turret toward the hero and sprays flames at him while
// he is in flame range, inside its zone and in sight. Hits on either tread
// count as hits on the tank; when its health runs out it explodes three
// times, scatters eight pieces of wreckage and vanishes with its treads.
// Plain single precision; the random draws and the frame scaling of the
// flame phases are the console's.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;
struct Type02Params;

inline constexpr uint16_t kFlameTankClass = 625;
inline constexpr uint16_t kFlameTankTreadAClass = 872;
inline constexpr uint16_t kFlameTankTreadBClass = 873;
inline constexpr uint64_t kFlameTankBlock = 0x1c0;

// The tank's states (its state byte).
namespace flame_tank_state {
inline constexpr uint8_t kSetup = 0, kPatrol = 1, kFlaming = 2, kRemoval = 3;
}

namespace flame_tank_pvar {
inline constexpr uint64_t kHealth = 0x20;       // f32
inline constexpr uint64_t kHitBlock = 0x20;     // the shared hit block
inline constexpr uint64_t kRemove = 0x2e;       // byte: 2 asks for removal
inline constexpr uint64_t kBump = 0x38;         // u32: nonzero slows the tank down
inline constexpr uint64_t kVelocity = 0x40;     // vec4: the last path step
inline constexpr uint64_t kFlash = 0x60;        // the hit-flash record
inline constexpr uint64_t kFlashRed = 0x67;     // byte: the flash's red target
inline constexpr uint64_t kMotion = 0x70;       // the motion parameter block
inline constexpr uint64_t kTurnSpeed = 0x84;    // f32: radians per tick
inline constexpr uint64_t kPoint = 0xc0;        // u32: the path point last reached
inline constexpr uint64_t kDirection = 0xc4;    // signed byte, +1 or -1
inline constexpr uint64_t kPath = 0xd4;         // i32: the level path driven
inline constexpr uint64_t kTurretManip = 0xf0;  // joint 0
inline constexpr uint64_t kGunManip = 0x130;    // joint 1
inline constexpr uint64_t kRange = 0x174;       // f32: the flame range
inline constexpr uint64_t kSlowDown = 0x178;    // u32: frames
inline constexpr uint64_t kTreadA = 0x184;      // u32: row + 1, 0 none
inline constexpr uint64_t kTreadB = 0x188;
inline constexpr uint64_t kZone = 0x190;        // i32: the zone outline's path, -1 none
inline constexpr uint64_t kYaw = 0x194;         // f32: the turret's world heading
inline constexpr uint64_t kPitch = 0x198;       // f32: the gun's pitch
inline constexpr uint64_t kFlames = 0x1a0;      // 8 x u32: pool index + 1 of a burning flame
inline constexpr uint64_t kFlameSlots = 8;
}  // namespace flame_tank_pvar

// The update routine of "U190 625".
void rorive_flame_tank_update(ServicesContext& ctx, uint64_t tank);

// An angle brought once into [-pi, pi): pi or more (or not a number) loses
// pi twice, below -pi gains pi twice.
float flame_tank_wrap(float a);

// One step along the tank's path toward the next point; at the end of a
// path whose ends lie more than 5.0 apart the direction turns.
void flame_tank_follow_path(ServicesContext& ctx, uint64_t tank);

// Whether the hero is within the flame range (inclusive or not), within 4.0
// of the tank's height, inside the zone and in sight.
bool flame_tank_hero_in_reach(ServicesContext& ctx, uint64_t tank, bool inclusive);

// Whether (x, y) lies inside the path taken as a closed outline, by the
// even-odd crossing rule.
bool flame_tank_point_in_zone(const ServicesContext& ctx, int32_t path, float x, float y);

// Turret and gun turned toward the targets by at most 1.5 degrees a tick.
void flame_tank_aim_turret(ServicesContext& ctx, uint64_t tank, float yaw, float pitch);

// The flaming state's four flame particles from the nozzle (joint 2), the
// first tracked on every eighth frame.
void flame_tank_emit_flames(ServicesContext& ctx, uint64_t tank);

// One flame: its three phases drawn and scaled by the frame time, then the
// indexed type-2 spawn. Whether it spawned and its pool index.
std::pair<bool, uint32_t> flame_tank_emit_flame(ServicesContext& ctx, const Ps2Vec& position,
                                                const std::array<float, 4>& vector_a,
                                                const std::array<float, 4>& vector_b, uint32_t colour_a,
                                                uint32_t colour_b);

}  // namespace qz::game
