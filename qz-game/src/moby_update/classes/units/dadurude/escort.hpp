// The escort of level 11 ("U353 114", class 114) and the gate it opens
// ("U350 65", class 65).
//
// The escort is a creature the hero talks to and then leads through four
// phases: in each it follows the hero inside the phase's zone regions while
// the phase's enemy groups still have living members, stands still while
// an enemy is within 10.0, and once they are all dead walks to the phase's
// goal. Phases 0 and 1 end with a platform ride, phase 2 with waiting for a
// named moby, phase 3 with a last talk, the gate opened, an item handed
// over and the escort gone. Inside its jump zones it jumps ledges whose
// straight way is blocked. The gate leaf spawns its mirrored twin at start
// and both swing open when the escort opens them.
//
// The level's joints it reads (goals, placements, jump zones, two level
// pieces moved 500 units up or down) are the records of the level's cuboid
// list: position at 48, rotation at 112.
//
// Plain single precision with the host maths; tick counts frame-scaled.
#pragma once

#include <cstdint>
#include <vector>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDadurudeEscortClass = 114;
inline constexpr uint16_t kDadurudeEscortGateClass = 65;

namespace dadurude_escort_pvar {
inline constexpr uint64_t kInteraction = 32;  // interaction block (44 f32 radius, 86 u16 spoken)
inline constexpr uint64_t kRadius = 44;
inline constexpr uint64_t kSpoken = 86;
inline constexpr uint64_t kZone = 96;        // 4 x i32 zone region by phase
inline constexpr uint64_t kPath = 112;       // 4 x i32 path region by phase
inline constexpr uint64_t kMoreZones = 128;  // 3 x i32
inline constexpr uint64_t kEnemies = 144;    // 4 x 4 x i32 enemy groups by phase
inline constexpr uint64_t kRideGoals = 208;  // 8 x u32 joints after a ride
inline constexpr uint64_t kGoals = 224;      // 4 x u32 goal joints by phase
inline constexpr uint64_t kRestart1 = 228;   // u32 joint
inline constexpr uint64_t kRestart3 = 236;   // u32 joint
inline constexpr uint64_t kPlatforms = 240;  // 2 x i32: phase 0, phases 1..3
inline constexpr uint64_t kJumpZones = 248;  // 2 x u32 joints (-1 none)
inline constexpr uint64_t kWaitFor = 256;    // i32 moby whose state 5 ends the wait
inline constexpr uint64_t kGate = 260;       // i32 gate leaf
inline constexpr uint64_t kGroupA = 264;     // u32 level group ids
inline constexpr uint64_t kGroupDone = 268;
inline constexpr uint64_t kPieceA = 272;     // u32 joints moved 500 units
inline constexpr uint64_t kPieceB = 276;
inline constexpr uint64_t kGroupC = 280;
inline constexpr uint64_t kTarget = 288;     // vec4
inline constexpr uint64_t kVelocity = 304;   // vec4
inline constexpr uint64_t kMoved = 320;      // vec4 displacement of the last tick
inline constexpr uint64_t kTurnSpeed = 336;  // f32
inline constexpr uint64_t kSpeed = 340;      // f32
inline constexpr uint64_t kPhase = 344;      // i32 phase counter
inline constexpr uint64_t kAfterJump = 348;  // i32 state after state 7
inline constexpr uint64_t kHeadManip = 352;  // joint manipulator records
inline constexpr uint64_t kBodyManip = 480;
inline constexpr uint64_t kHeadPitch = 452;  // f32
inline constexpr uint64_t kHeadYaw = 456;    // f32
inline constexpr uint64_t kHeadScale = 464;  // f32
inline constexpr uint64_t kBodyYaw = 584;    // f32
inline constexpr uint64_t kBlock = 736;
}  // namespace dadurude_escort_pvar

namespace dadurude_escort_gate_pvar {
inline constexpr uint64_t kTurnSpeed = 0;  // f32
inline constexpr uint64_t kRest = 4;       // f32 heading at start
inline constexpr uint64_t kTwin = 8;       // i32 twin + 1
inline constexpr uint64_t kBlock = 12;
}  // namespace dadurude_escort_gate_pvar

// The enemy result of a phase.
namespace escort_enemies {
inline constexpr uint32_t kNone = 0, kAlive = 1, kNear = 2;
}

// "U353 114".
void dadurude_escort_update(ServicesContext& ctx, uint64_t row);
// "U350 65".
void dadurude_escort_gate_update(ServicesContext& ctx, uint64_t row);

// Enters a state with its animation and speed (see the source for each).
void dadurude_escort_set_state(ServicesContext& ctx, uint64_t row, uint8_t state);
// The phase's zone regions that the region table holds, in order.
std::vector<uint64_t> dadurude_escort_zone_list(const ServicesContext& ctx, uint64_t row);
// Whether the phase's enemies are none, alive or one within 10.0.
uint32_t dadurude_escort_enemies(const ServicesContext& ctx, uint64_t row);
// Opens a closed gate leaf (class 65, state 1) and its twin, raising level
// flag 90.
void dadurude_escort_open_gate(ServicesContext& ctx, bool found, int32_t moby);

}  // namespace qz::game
