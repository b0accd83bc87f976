// Mission characters (update kind 46): a scripted character that appears
// when the hero walks into its trigger cuboid. It comes down to its resting
// height, plays its landing, aims a linked camera moby at itself, waits
// until three watched mobys are gone, then runs a chain of level-flow
// requests and a cinematic and settles in its final state. A character whose
// group has already been dealt with goes straight to its final pose.
// Arithmetic is plain single precision through the host maths.
//
// Private variables (at least 64 bytes, else the update does nothing):
//   0  f32  height above the resting height at which it appears
//   4  i32  the linked camera moby's row, -1 none
//   8  i16  countdown in ticks
//   10 i16  the cull radius saved when it hides in state 5
//   12 f32  resting height (placed height - 0.75)
//   16 i32  trigger cuboid, -1 never triggers
//   20, 24, 28 i32  the three watched mobys' rows
//   48 i32  cuboid whose place and turn become the restart point at the end
//   52, 56 i32  two mobys whose group signal becomes 2 at the end
//   60 i32  a moby started at the end
#pragma once

#include <cstdint>
#include <optional>

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace npc_pvar {
inline constexpr uint64_t kAppearHeight = 0, kCamera = 4, kCountdown = 8, kSavedCull = 10, kRestHeight = 12,
                          kTrigger = 16, kWatched = 20, kActiveSet = 48, kSignalA = 52, kSignalB = 56, kStarted = 60,
                          kSize = 64;
}  // namespace npc_pvar

// The camera moby's block: 36 its cuboid, 44 a tick count, 20 and 24 pitch
// and yaw, 16..31 cleared on trigger; at least 56 bytes to be written.
namespace npc_camera_pvar {
inline constexpr uint64_t kCleared = 16, kPitch = 20, kYaw = 24, kCuboid = 36, kTicks = 44, kSize = 56;
}  // namespace npc_camera_pvar

inline constexpr uint16_t kNpcSkipsWaitClass = 730;
inline constexpr uint16_t kNpcBigHeadClass = 811;
inline constexpr float kNpcDescent = 0.083333336f;
inline constexpr float kNpcRestBelow = 0.75f;

struct NpcAim {
    int32_t cuboid = 0;
    float pitch = 0.0f;
    float yaw = 0.0f;
    friend bool operator==(const NpcAim&, const NpcAim&) = default;
};

// The pitch and yaw from the camera moby's cuboid centre C to the character:
// pitch = -atan2(dz, horizontal distance), yaw = atan2(dy, dx); none when the
// camera's block does not reach offset 40 or its cuboid does not exist.
std::optional<NpcAim> mission_npc_aim(const MobyArray& table, const GameState& game, uint64_t camera,
                                      uint64_t character);
// The row at offset 4 when it is a row of the table.
std::optional<uint64_t> mission_npc_camera_row(const MobyArray& table, uint64_t slot);

void mission_npc_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
