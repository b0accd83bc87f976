// Creature walking: a walk block in the private variables, a turn toward a
// goal point and a step forward along the heading with acceleration, braking
// near the goal, gravity, a look at the ground ahead before the step and a
// check of the ground after it. Plain IEEE single precision in the order
// written; frame counts through the frame-time factor.
//
// The walk block at a base offset (80 bytes):
//   +0 i32 body radius (1/1024 units, default 640)  +4 probe height (1.0)
//   +8 climb (0.5)  +12 drop (0.5)  +16 speed (0)  +20 turn speed (0)
//   +24 fall speed (0)  +28 acceleration (0.3)  +32 brake (0.3)
//   +36 top speed (2.7)  +40 walk angle (1.57)  +44 arrival distance (0.1)
//   +48 foot depth  +56 u32 walk flags  +60 turn gain  +64 turn damping
//   +68 turn limit  +72 i32 walk ticks  +76 walk heading
// Offsets 48 on are the class code's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::game {

struct ServicesContext;

namespace walk_flags {
inline constexpr uint32_t kNoGravity = 0x1;
inline constexpr uint32_t kOwnHeading = 0x4;   // walk along the block's heading
inline constexpr uint32_t kMayDrop = 0x8;      // may walk off edges and down steep ground
inline constexpr uint32_t kQueryFlag = 0x10;   // the move's queries get flag 0x20
inline constexpr uint32_t kMobyNoGround = 0x20;  // ground ahead on a moby counts as none
}  // namespace walk_flags

namespace walk_bits {
inline constexpr uint32_t kCorrected = 0x1;
inline constexpr uint32_t kBlocked = 0x2;
inline constexpr uint32_t kArrived = 0x4;
inline constexpr uint32_t kDropped = 0x8;
inline constexpr uint32_t kFacingAway = 0x10;
inline constexpr uint32_t kRefusedOrUndone = 0x20;
}  // namespace walk_bits

// The defaults of offsets 0 to 47 of the block.
void pvar_init_motion_params(std::vector<uint8_t>& block, uint64_t base);

// One step toward the goal (x and y read) with the speed factor. The
// displacement made goes to `made`, except when the step is refused before
// moving.
uint32_t creature_walk_step(ServicesContext& ctx, uint64_t row, uint64_t base, float factor,
                            const std::array<float, 4>& goal, std::array<float, 4>& made);

// Turn toward the goal, then walk while facing it (and for four scaled ticks
// after it last did). `made` is cleared first.
uint32_t creature_goto_point(ServicesContext& ctx, uint64_t row, uint64_t base, const std::array<float, 4>& goal,
                             std::array<float, 4>& made);

}  // namespace qz::game
