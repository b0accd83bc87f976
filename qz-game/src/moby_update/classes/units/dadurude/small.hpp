// The five small units of level 11, each a registry row of its own:
//
// - the split gate ("U365", class 1159): on its first tick it raises itself
//   by 1.9 x its size factor and spawns its mirrored twin (x rotation turned
//   by pi, same block words 8, 16 and 20); both halves wait until the linked
//   switch fires (a class-830 moby with its attack-step byte set, or a
//   class-615 moby in state 4), then set their level flag, play the opening
//   sound and slide along their matrix's second row, easing up to and braking
//   onto their travel distance;
// - the tilting platform ("U388 1178", class 1178): a damped swing about its
//   y angle that the hero's weight pushes; past 40 degrees the hero is asked
//   off (state override 6); its motion record at 32 carries riders;
// - the fighters' shot ("1017 shot", class 1017): a trail spark a tick, a
//   straight flight with a segment test that hits what it crosses (five
//   ricochet sparks and gone), then a fade of 13 ticks after its flight time;
// - the stomp plate ("U389 1179", class 1179): sinks 1.5 once stomped by the
//   hero holding item 3, remembered by its spawn id on level 11, with help
//   hints near it;
// - the height checkpoint ("U375 361", class 361): writes its spot index
//   into the hero snapshot while the hero is above 194.
//
// Plain single precision throughout; console words with the exponent 255
// are read as the largest finite value of their sign.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dadurude_split_gate_pvar {
inline constexpr uint64_t kTravelled = 0;
inline constexpr uint64_t kSpeed = 4;
inline constexpr uint64_t kTrigger = 8;
inline constexpr uint64_t kSizeFactor = 12;
inline constexpr uint64_t kDistance = 16;
inline constexpr uint64_t kFlag = 20;
inline constexpr uint64_t kBlock = 24;
}  // namespace dadurude_split_gate_pvar

namespace dadurude_tilt_platform_pvar {
inline constexpr uint64_t kMotion = 32;
inline constexpr uint64_t kMotionPresent = 92;
inline constexpr uint64_t kAngularSpeed = 96;
inline constexpr uint64_t kGrowBelow = 100;
inline constexpr uint64_t kBlock = 128;
}  // namespace dadurude_tilt_platform_pvar

namespace dadurude_shot_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kFade = 16;
inline constexpr uint64_t kLife = 20;
inline constexpr uint64_t kFlight = 24;
inline constexpr uint64_t kOwner = 28;
inline constexpr uint64_t kHitAmount = 32;
inline constexpr uint64_t kBlock = 36;
}  // namespace dadurude_shot_pvar

namespace dadurude_stomp_plate_pvar {
inline constexpr uint64_t kBits = 62;
inline constexpr uint64_t kBlock = 64;
}  // namespace dadurude_stomp_plate_pvar

namespace dadurude_height_checkpoint_pvar {
inline constexpr uint64_t kSpot = 0;
inline constexpr uint64_t kBlock = 4;
}  // namespace dadurude_height_checkpoint_pvar

inline constexpr uint16_t kDadurudeSplitGateClass = 1159;
// The per-level entry the gate sets is this base plus its flag number.
inline constexpr int32_t kDadurudeSplitGateFlagBase = 87;
// Above this height the checkpoint holds the hero's spot.
inline constexpr float kDadurudeCheckpointHeight = 194.0f;

void dadurude_split_gate_update(ServicesContext& ctx, uint64_t row);
void dadurude_tilt_platform_update(ServicesContext& ctx, uint64_t row);
void dadurude_shot_update(ServicesContext& ctx, uint64_t row);
void dadurude_stomp_plate_update(ServicesContext& ctx, uint64_t row);
void dadurude_height_checkpoint_update(ServicesContext& ctx, uint64_t row);

// The plate goes down: state 2, 1.5 lower, its sound 0.
void dadurude_stomp_plate_sink(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
