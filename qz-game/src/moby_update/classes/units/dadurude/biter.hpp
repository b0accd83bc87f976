// The dadurude biter (class 1246, unit "U375 1246"): a small hopping
// creature that starts on the ground at home, lurks below the first point
// of a region and leaps out, swims along a path of region points, or rides
// hidden on a carrier and leaps onto its deck once the carrier wakes. It
// idles, wanders in hops, chases and bites inside its territory, returns
// home, is knocked back by hits and explodes when it dies. Plain single
// precision with the host maths; the random draws and the alert wait's
// product with the frame factor through the console operations.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDadurudeBiterClass = 1246;
inline constexpr uint64_t kDadurudeBiterBlock = 704;

namespace dadurude_biter_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kAlertRequest = 56;
inline constexpr uint64_t kLeap = 64;          // vec4 velocity per tick; 72 its vertical speed
inline constexpr uint64_t kRigWord = 200;      // u16
inline constexpr uint64_t kFlash = 272;
inline constexpr uint64_t kFlashByte = 279;
inline constexpr uint64_t kKnock = 288;        // the knock-back record
inline constexpr uint64_t kKnockTrail = 380;   // f32, particles while non-zero
inline constexpr uint64_t kWalker = 384;
inline constexpr uint64_t kTopSpeed = 420;
inline constexpr uint64_t kTarget = 464;       // four vec4
inline constexpr uint64_t kTargetIndex = 528;  // i32 index + 1
inline constexpr uint64_t kTargetCode = 532;   // u32, 2 none
inline constexpr uint64_t kHome = 544;         // vec4
inline constexpr uint64_t kTerritory = 560;    // i32 region (level data)
inline constexpr uint64_t kLurkRegion = 564;   // i32 lurk or path region (level data)
inline constexpr uint64_t kStartMode = 568;    // i32: 1 lurk, 2 swim, else ground or carrier (level data)
inline constexpr uint64_t kSight = 572;        // f32 (level data)
inline constexpr uint64_t kAlert = 580;        // i32 ticks
inline constexpr uint64_t kRange = 584;        // f32
inline constexpr uint64_t kOffset = 588;       // f32 hop heading offset
inline constexpr uint64_t kTurn = 592;         // f32 angular speed
inline constexpr uint64_t kCarrier = 596;      // i32 moby index (level data)
inline constexpr uint64_t kLeapOff = 600;      // f32 threshold along the carrier's first axis
inline constexpr uint64_t kPathPoint = 604;    // i32
inline constexpr uint64_t kWander = 608;       // vec4
inline constexpr uint64_t kHeadManip = 640;
}  // namespace dadurude_biter_pvar

namespace dadurude_biter_state {
inline constexpr uint8_t kStart = 0, kLurk = 1, kIdle = 2, kWander = 3, kChase = 4, kBite = 5, kHome = 6,
                         kLeapOut = 7, kSink = 8, kKnocked = 9, kAlerted = 10, kDying = 11, kRiding = 12,
                         kLeapOff = 13, kDeck = 14, kDeckChase = 15, kDeckBite = 16, kDeckKnocked = 17,
                         kDeckDying = 18, kSwim = 19, kRig = 20;
}

// The leap's vertical speed from height z: after n ticks at a gravity of
// 1/180 a tick it is back at the target height (0 for n of 0).
float dadurude_biter_leap_speed(float n, float z, float target_z);

// The biter's update ("U375 1246").
void dadurude_biter_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
