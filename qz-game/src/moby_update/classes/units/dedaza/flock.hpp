// The dedaza flock ("U160 86"): a class-86 leader that, on its first tick,
// spawns up to 32 class-85 members around itself, then every tick moves
// (round a circle, or along a level path while a member keeps within 3 units)
// and steers each member in slot order: a pull toward the leader, pushes away
// from nearby mobys of the member's listed classes, a push off obstacles and a
// small random wander, limited to a speed, then a collision clean-up. The
// members have no update of their own. The flock's tuning words live in the
// game state's console globals, shared by every leader. Plain single
// precision with the host maths; the spawn and wander draws through the
// console generator.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDedazaFlockLeaderClass = 86;
inline constexpr uint16_t kDedazaFlockMemberClass = 85;
inline constexpr uint32_t kDedazaFlockMaxMembers = 32;

// The leader's block (nothing under 176 bytes).
namespace dedaza_flock_pvar {
inline constexpr uint64_t kCentre = 0;      // vec4, the position on the first tick
inline constexpr uint64_t kSlots = 16;      // 32 i32: member index + 1, 0 empty
inline constexpr uint64_t kCount = 144;     // i32, taken as 0..32
inline constexpr uint64_t kStarted = 148;   // i32
inline constexpr uint64_t kAngle = 152;     // f32, the circle angle
inline constexpr uint64_t kRadius = 156;    // f32; also sets the members' speed
inline constexpr uint64_t kPath = 160;      // i32, -1 the circle
inline constexpr uint64_t kPoint = 164;     // i32, the current path point
inline constexpr uint64_t kActive = 168;    // i32, class-85 mobys counted (0 not yet)
inline constexpr uint64_t kBlock = 176;
constexpr uint64_t slot(uint32_t i) { return kSlots + 4 * uint64_t{i}; }
}  // namespace dedaza_flock_pvar

// A member's block (160 bytes, made by the leader).
namespace dedaza_flock_member_pvar {
inline constexpr uint64_t kWish = 0;         // vec4
inline constexpr uint64_t kVelocity = 16;    // vec4
inline constexpr uint64_t kWander = 48;      // vec4 (w stays 0)
inline constexpr uint64_t kWanderSize = 64;  // f32
inline constexpr uint64_t kWanderTimer = 68; // u16
inline constexpr uint64_t kVertical = 72;    // f32, divides the vertical steering and speed
inline constexpr uint64_t kRange = 76;       // f32, the neighbour range
inline constexpr uint64_t kLeader = 84;      // i32, leader index + 1
inline constexpr uint64_t kAvoidCount = 94;  // u16 (as signed), taken as 0..8
inline constexpr uint64_t kAvoidClasses = 96;   // u16 each
inline constexpr uint64_t kAvoidStrength = 112; // f32 each
inline constexpr uint64_t kAvoidRange = 144;    // f32 each
inline constexpr uint64_t kBlock = 160;
inline constexpr uint32_t kMaxAvoided = 8;
}  // namespace dedaza_flock_member_pvar

// The flock's console globals.
namespace dedaza_flock_global {
inline constexpr uint32_t kSetUp = 0x1613c0;
inline constexpr uint32_t kUnused0 = 0x166130;
inline constexpr uint32_t kPull = 0x166134;      // pull weight toward the leader
inline constexpr uint32_t kUnused1 = 0x166138;
inline constexpr uint32_t kLift = 0x16613c;      // obstacle lift and push length
inline constexpr uint32_t kNear = 0x166140;      // minimum neighbour distance
inline constexpr uint32_t kUnused2 = 0x166144;
inline constexpr uint32_t kSteer = 0x166148;     // steering length, per member
inline constexpr uint32_t kSpeed = 0x16614c;     // member speed, per member
}  // namespace dedaza_flock_global

// "U160 86".
void dedaza_flock_update(ServicesContext& ctx, uint64_t slot);

// The classes a member avoids: its count at 94 (negative as 0, at most 8),
// then that many u16 class ids from 96. Empty for a block under 160 bytes.
uint32_t flock_avoid_classes(const ServicesContext& ctx, uint64_t member, uint16_t (&out)[8]);

}  // namespace qz::game
