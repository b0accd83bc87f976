// The level-14 swing-target flyer "U497 557": a flyer of a flyer group that
// flies its path through the shared flyer step and carries a second moby
// (a swing target the hero's Vivavezev hooks) at an offset from one of its
// joints, spins its rotor and keeps an engine loop. While the Vivavezev pulls
// the hero toward the target it eases its path speed down to 0.005; while
// the hero then stays in the air it draws him gently toward the target; once
// he lands or drops 3 below it, it eases back to its first speed. Inside its
// own cuboid the flyer and its target are withdrawn from view.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace voruziz_swing_flyer_pvar {
inline constexpr uint64_t kPath = 116;          // i32 (the flyer step's)
inline constexpr uint64_t kSpeed = 252;         // f32: the flyer step's path speed
inline constexpr uint64_t kTarget = 336;        // i32: the carried moby, -1 none
inline constexpr uint64_t kCarryJoint = 340;    // i32: -1 the flyer's origin
inline constexpr uint64_t kCarrySwitch = 344;   // u32: carried only at 12345
inline constexpr uint64_t kVoice = 348;         // i32: -1 none
inline constexpr uint64_t kCarryOffset = 352;   // vec4: in the flyer's rotated frame
inline constexpr uint64_t kMovement = 384;      // the tick's movement record (turn at 384, move at 400)
inline constexpr uint64_t kRotor = 448;         // the rotor's manipulator record (joint 0)
inline constexpr uint64_t kRotorAngle = 512;    // f32
inline constexpr uint64_t kHeld = 516;          // u16: 1 from the pull until the hero lands or drops
inline constexpr uint64_t kCleared = 518;       // u16
inline constexpr uint64_t kCountdown = 524;     // i16
inline constexpr uint64_t kCountdownScale = 528;  // f32: 1 / the countdown's start
inline constexpr uint64_t kFirstSpeed = 532;    // f32
inline constexpr uint64_t kReleaseSpeed = 536;  // f32
inline constexpr uint64_t kWithdrawZone = 540;  // i32: cuboid, -1 none
inline constexpr uint64_t kBlock = 544;
}  // namespace voruziz_swing_flyer_pvar

inline constexpr uint16_t kVoruzizSwingFlyerClass = 557;
inline constexpr uint32_t kVoruzizCarrySwitch = 12345;
// The hero's state kind while the Vivavezev fires, pulls and arrives.
inline constexpr uint32_t kHeroVivavezevKind = 13;

void voruziz_swing_flyer_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
