// The chipper of level 4 ("U170 563", class 563) and the chips it throws
// ("U170 1516 chip", class 1516).
//
// The chipper is a legged creature kept to a 2-D region: it idles, or works
// at its post throwing bursts of twenty chips; it notices a target within
// its sight (doubled while alerted), turns and chases it on its legs,
// strikes when close (a swing whose joints sweep for hits between frames 16
// and 27), staggers or flinches and backs away when hit, walks back home and
// at 0 health is thrown, explodes and leaves three debris mobys. A chip
// flies under gravity while spinning, bounces while it has bounces left and
// fades out once 3 units below where it started.
//
// Plain single precision with the host maths; the knock-back's frame factor
// times 15 through the console multiply; draws in the order the comments
// give.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDedazaChipperClass = 563;
inline constexpr uint16_t kDedazaChipClass = 1516;

namespace dedaza_chipper_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kAlertRequest = 56;  // i32, consumed each tick
inline constexpr uint64_t kFlash = 176;        // the hit-flash record; +7 its length
inline constexpr uint64_t kLaunch = 192;       // the thrown flight's record
inline constexpr uint64_t kWalker = 352;
inline constexpr uint64_t kWalkerMode = 535;   // the walker's step byte
inline constexpr uint64_t kTiltManip = 288;
inline constexpr uint64_t kHome = 944;
inline constexpr uint64_t kStartWorking = 960;
inline constexpr uint64_t kLastState = 961;
inline constexpr uint64_t kAttackPause = 962;  // u16
inline constexpr uint64_t kHitPause = 964;     // u16
inline constexpr uint64_t kAlertTimer = 966;   // u16
inline constexpr uint64_t kTilt = 968;
inline constexpr uint64_t kTurnRate = 976;
inline constexpr uint64_t kEscapeHeading = 980;
inline constexpr uint64_t kEscapeSpeed = 984;
inline constexpr uint64_t kRegion = 988;       // i32, -1 none
inline constexpr uint64_t kFallSpeed = 992;
inline constexpr uint64_t kKnockback = 996;
inline constexpr uint64_t kSight = 1000;
inline constexpr uint64_t kBlock = 1008;
}  // namespace dedaza_chipper_pvar

// The creature's states.
namespace dedaza_chipper_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kWake = 2, kWork = 3, kEngage = 4, kChase = 5, kHome = 6,
                         kSettle = 7, kAttack = 8, kFlinch = 9, kTurn = 10, kDying = 11;
}

// `unit_flags` bits.
namespace dedaza_chipper_flag {
inline constexpr uint8_t kTurned = 0x01, kFreshFlinch = 0x04, kRestartWalker = 0x08, kTurnHome = 0x10;
}

namespace dedaza_chip_pvar {
inline constexpr uint64_t kThrower = 0;     // u32
inline constexpr uint64_t kStartHeight = 4;
inline constexpr uint64_t kRadius = 8;
inline constexpr uint64_t kBounces = 12;    // u16
inline constexpr uint64_t kGrace = 14;      // u16
inline constexpr uint64_t kVelocity = 16;   // vec4
inline constexpr uint64_t kSpinX = 32, kSpinY = 36, kSpinZ = 40;
inline constexpr uint64_t kBlock = 48;
inline constexpr uint64_t kGrownBlock = 128;
}  // namespace dedaza_chip_pvar

// "U170 563".
void dedaza_chipper_update(ServicesContext& ctx, uint64_t slot);
// "U170 1516 chip".
void dedaza_chip_update(ServicesContext& ctx, uint64_t slot);
// The walker's swing limits: -pi/4 at 620, pi/4 at 800, pi/2 at 624 and
// -pi/2 at 796 of the block (the walker at `walker`), in that order.
void leg_walker_set_swing_limits(ServicesContext& ctx, uint64_t slot, uint64_t walker);

}  // namespace qz::game
