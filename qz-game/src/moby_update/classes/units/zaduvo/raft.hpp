// The zaduvo raft (class 1766): a boat that ferries the hero between the two
// ends of a level path. It floats, bobbing and rocking, until the hero steps
// on it, then cruises stern first to the other end, accelerating and
// braking, turning along the path (to face its way from a point marked 42),
// turning its joint 0 with the distance, splashing away from the ends and
// running its engine sound. At the far end it waits for the hero to step
// off. Once ridden, either end's call zone calls it, even under way. Its
// motion of each tick is published at 32 for a hero standing on it. A raft
// without two path points or without its enable word stays at its start and
// turns by pi every tick. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zaduvo_raft_pvar {
inline constexpr uint64_t kMotion = 32;      // the motion record: turn of the tick, then the move at 48
inline constexpr uint64_t kJoint = 96;       // joint 0's manipulator record (64 bytes)
inline constexpr uint64_t kEnable = 160;     // u32 (level): 0 keeps the raft at its start
inline constexpr uint64_t kSpeed = 168;      // f32: units a tick
inline constexpr uint64_t kPath = 172;       // i32 (level)
inline constexpr uint64_t kCallFirst = 176;  // i32 (level): cuboid calling it toward the first point, -1 none
inline constexpr uint64_t kCallLast = 180;   // i32 (level): cuboid calling it toward the last point, -1 none
inline constexpr uint64_t kDirection = 184;  // i16: +1 toward the last point, -1 toward the first
inline constexpr uint64_t kTarget = 186;     // i16: the point approached
inline constexpr uint64_t kHeadingOffset = 188;  // f32: pi running stern first, else 0
inline constexpr uint64_t kJointAngle = 192;     // f32
inline constexpr uint64_t kVoice = 196;          // i32: the engine voice, -1 none
inline constexpr uint64_t kRidden = 200;         // u32: 1 once boarded
inline constexpr uint64_t kRockWeight = 204;     // f32: 0..1
inline constexpr uint64_t kRockPhase = 208, kRockDirection = 212, kBobPhase = 216, kBobOffset = 220;
inline constexpr uint64_t kBlock = 224;
}  // namespace zaduvo_raft_pvar

namespace zaduvo_raft_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kArrived = 2, kCruising = 3;
}

inline constexpr uint16_t kZaduvoRaftClass = 1766;

// "U313 1766".
void zaduvo_raft_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
