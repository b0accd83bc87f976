// The zezadu bolt thrower ("U258 1126", class 1126) and its bolts ("U258
// 880", class 880). The thrower sweeps its heading back and forth between the
// directions of two linked mobys (a full turn and back without an end moby)
// at its sweep speed and throws a straight bolt along its heading every few
// shot steps (slower the farther the hero is), in bursts when it has a burst
// length. A damaging hit while it sweeps makes it spin, sink 0.7 and rise
// again after a pause. A bolt flies level at 15 units a second, hurts what it
// meets (with sparks where it strikes) and is gone after 30 units (with a
// puff of smoke) or outside the level box. Plain single precision; the
// sparks' reflection is the console's; the particles' draws in order.
//
// Thrower block (nothing under 160 bytes): 32 damage record; 38 hit-flash
// timer (u16); 41 byte; 96 flash record; 103 flash value; 112 start moby
// (i32); 116 end moby (i32, -1 a full turn); 120 sweep speed (degrees a
// second); 124 step countdown (u16); 126 direction (0 forwards); 128 start
// heading; 132 end heading; 136 sweep offset; 140 sweep range; 144 home
// height; 148 burst reload (u16); 152 burst length (i32, 0 none); 156 burst
// countdown (u16); 158 the bolts' query mode.
//
// Bolt block (88 bytes): 0 unit horizontal direction, 1.0 and w; 20 hit
// flags (two u16); 24 hit bytes; 28 hit strength; 48 velocity a tick; 64
// start position; 80 thrower index + 1; 84 query mode.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kBoltThrowerClass = 1126;
inline constexpr uint16_t kThrowerBoltClass = 880;
inline constexpr uint64_t kBoltThrowerBlock = 160;
inline constexpr uint64_t kThrowerBoltBlock = 88;

namespace bolt_thrower_pvar {
inline constexpr uint64_t kDamage = 32;
inline constexpr uint64_t kHitFlash = 38;
inline constexpr uint64_t kByte41 = 41;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashValue = 103;
inline constexpr uint64_t kStartMoby = 112;
inline constexpr uint64_t kEndMoby = 116;
inline constexpr uint64_t kSweepSpeed = 120;
inline constexpr uint64_t kCountdown = 124;
inline constexpr uint64_t kDirection = 126;
inline constexpr uint64_t kStartHeading = 128;
inline constexpr uint64_t kEndHeading = 132;
inline constexpr uint64_t kOffset = 136;
inline constexpr uint64_t kRange = 140;
inline constexpr uint64_t kHome = 144;
inline constexpr uint64_t kBurstReload = 148;
inline constexpr uint64_t kBurstLength = 152;
inline constexpr uint64_t kBurstCountdown = 156;
inline constexpr uint64_t kQueryMode = 158;
}  // namespace bolt_thrower_pvar

namespace thrower_bolt_pvar {
inline constexpr uint64_t kHeading = 0;
inline constexpr uint64_t kHitFlags = 20;
inline constexpr uint64_t kHitBytes = 24;
inline constexpr uint64_t kHitStrength = 28;
inline constexpr uint64_t kVelocity = 48;
inline constexpr uint64_t kStart = 64;
inline constexpr uint64_t kThrower = 80;
inline constexpr uint64_t kQueryMode = 84;
}  // namespace thrower_bolt_pvar

namespace bolt_thrower_state {
inline constexpr uint8_t kStart = 0, kSweeping = 1, kHit = 2, kSunk = 3, kRising = 4;
}

// The opacity a bolt is given (the byte after the priority bucket).
inline constexpr uint8_t kThrowerBoltAlpha = 16;

// A heading folded into -pi..pi: ((h + pi) / 2 pi)'s fraction x 2 pi - pi.
float bolt_thrower_fold(float heading);

// A bolt of class 880 at the position flying by `direction` a tick, thrown
// by `thrower`; false when no slot was free.
bool spawn_thrower_bolt(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& direction, uint64_t thrower,
                        uint8_t query_mode);

// "U258 1126".
void bolt_thrower_update(ServicesContext& ctx, uint64_t moby);
// "U258 880".
void thrower_bolt_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
