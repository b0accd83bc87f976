// The carrier of level 12 ("U407 1274"), a large airship that carries up to
// seventeen other mobys (escort ships, turrets, hull pieces) with it.
//
// Set-up captures where each attached moby sits relative to the carrier,
// puts the carrier on the first point of its path (lifted by 3 while the
// hero is below height 52), arms the five turrets with a strength of 10.0,
// marks its own fall block unused (-1.0), clears the eighteen fall slots and
// takes 100 hit points. It then waits hovering (hidden while the view point
// is in its hide cuboid), rising and sinking with the hero, and sets off
// when the hero enters its start cuboid or the start word 0x161F00 is
// raised. It travels along its path, slowing to a stop eleven points before
// the end, turns to its fixed heading and holds there while its turrets
// fight. Beaten, it plays its ending camera move between two level cuboids,
// sends its whole fleet falling, then removes itself and the fleet and asks
// for a level-flow step. Every tick that leaves it in the level ends with
// the colour pulse and the engine sound.
//
// Plain single precision with the host maths, except the console hover
// (subtract, damped step, add and the near-enough test) and the console
// turn of the holding state.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererCarrierClass = 1274;
inline constexpr uint16_t kRererCarrierUnpulsedClass = 1278;
inline constexpr uint64_t kRererCarrierBlock = 1584;
inline constexpr uint16_t kRererCarrierHitPoints = 100;
inline constexpr float kCarrierTurretStrength = 10.0f;
inline constexpr uint32_t kRererCarrierAttached = 17;

namespace rerer_carrier_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kWaiting = 1;
inline constexpr uint8_t kTravelling = 2;
inline constexpr uint8_t kHolding = 3;
inline constexpr uint8_t kBeaten = 4;
}  // namespace rerer_carrier_state

// Sub-states of the beaten carrier (its group-control byte).
namespace rerer_carrier_ending {
inline constexpr uint8_t kCameraStart = 0;
inline constexpr uint8_t kCameraMove = 1;
inline constexpr uint8_t kRemove = 2;
}  // namespace rerer_carrier_ending

// The carrier's own words (attachment record k at 48 k; the turret slots,
// the hit points and the fall slots' words are named where the turrets and
// the falling objects keep them).
namespace rerer_carrier_pvar {
inline constexpr uint64_t kPath = 1472;          // i32
inline constexpr uint64_t kBobLast = 1480;       // f32
inline constexpr uint64_t kBobPhase = 1484;      // f32
inline constexpr uint64_t kWobblePhase = 1508;   // f32
inline constexpr uint64_t kWobbleDir = 1512;     // f32
inline constexpr uint64_t kStartCuboid = 1516;   // i32
inline constexpr uint64_t kPathSpeed = 1520;     // f32
inline constexpr uint64_t kTurnSpeed = 1524;     // f32
inline constexpr uint64_t kPoint = 1528;         // i16
inline constexpr uint64_t kFallTicks = 1530;     // u16
inline constexpr uint64_t kVoice = 1540;         // i32, -1 none
inline constexpr uint64_t kCameraFrom = 1544;    // i32, -1 none
inline constexpr uint64_t kCameraTo = 1548;      // i32, -1 none
inline constexpr uint64_t kBlend = 1552;         // f32
inline constexpr uint64_t kBlendSpeed = 1556;    // f32
inline constexpr uint64_t kBaseHeight = 1560;    // f32
inline constexpr uint64_t kClimbCuboid = 1564;   // i32
inline constexpr uint64_t kClimbTimer = 1568;    // i32
inline constexpr uint64_t kHideCuboid = 1572;    // i32
inline constexpr uint64_t kLiftCuboid = 1576;    // i32
inline constexpr uint64_t kClimbSpeed = 1580;    // f32
}  // namespace rerer_carrier_pvar

// The level words the carrier writes besides the turrets' and the falls'.
namespace rerer_carrier_words {
inline constexpr uint32_t kUnderWay = 0x1619B4;
inline constexpr uint32_t kEndingCamera = 0x1619A0;
inline constexpr uint32_t kSavedPlace = 0x161F60;
inline constexpr uint32_t kSavedRotation = 0x161F70;
inline constexpr uint32_t kCarrierFalling = 0x1FB6CC;
}  // namespace rerer_carrier_words

// The carrier's fixed heading at the end of its journey.
inline constexpr float kRererCarrierHoldHeading = 3.054326f;

void rerer_carrier_update(ServicesContext& ctx, uint64_t row);

// The colour pulse of the carrier and of every attached moby (class 1278
// excepted): a tint of period 170 scaled frames, flag 0x10 set.
void rerer_carrier_pulse(ServicesContext& ctx, uint64_t row);

// The tint word of the pulse at phase `phase` of `period` frames.
uint32_t rerer_carrier_pulse_colour(int64_t phase, int32_t period);

}  // namespace qz::game
