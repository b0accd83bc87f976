// The companions of level 13's swivel gun: its bolt ("U407 1238", class
// 1238) and its guard, the head on top of it ("U407 36", class 36).
//
// A bolt flies straight from its launch point for its flight ticks and its
// range (across the ground), rays along each step and burns what it meets
// (sparks where it is drawn); spent, it puffs out. While the game state's
// reflect switch is set, a bolt coming within 2 of the hero (on each axis)
// steps back half a unit, stops for five ticks, is marked as turned (its
// velocity's fourth lane 31337.602, never turned again) and strikes the
// first moby of the reflect list.
//
// Bolt block (nothing under 48 bytes): 0 velocity (4 x f32); 16 launch
// point; 32 owner row + 1 (u32); 36 ray mode (u32: 0 collision flags 1,
// else 0); 40 range (f32); 44 remaining flight ticks (u32).
//
// The guard idles (sequences 0 and 1 at random speeds), plays sequence 2
// while its gun tracks (state 3) and is shielded against marked hits (kind
// bit 0x800000) that come from within 95 degrees of the gun's base heading.
// Its death puts the gun into state 4 and plays sequence 3, at whose end it
// explodes.
//
// Guard block (nothing under 128 bytes): 32 health (f32), the hit record
// from there; 38 hurt timer (u16); 41, 88, 90 set at the first tick; 96 the
// hit flash, its strength at 103; 112 gun row + 1 (u32). Plain single
// precision but for the draws.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

namespace zidedi_bolt_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kLaunch = 16;
inline constexpr uint64_t kOwner = 32;
inline constexpr uint64_t kRayMode = 36;
inline constexpr uint64_t kRange = 40;
inline constexpr uint64_t kTicks = 44;
inline constexpr uint64_t kBlock = 48;
}  // namespace zidedi_bolt_pvar

namespace zidedi_guard_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kHitBlock = 32;
inline constexpr uint64_t kHurtTimer = 38;
inline constexpr uint64_t kReady = 41;
inline constexpr uint64_t kByte88 = 88;
inline constexpr uint64_t kByte90 = 90;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashStrength = 103;
inline constexpr uint64_t kFixture = 112;
inline constexpr uint64_t kBlock = 128;
}  // namespace zidedi_guard_pvar

namespace zidedi_guard_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kAlive = 1;
inline constexpr uint8_t kDying = 2;
}  // namespace zidedi_guard_state

inline constexpr uint16_t kZidediBoltClass = 1238;
inline constexpr uint16_t kZidediGuardClass = 36;
inline constexpr uint16_t kZidediFixtureClass = 29;
// The fourth velocity lane of a turned bolt.
inline constexpr float kZidediBoltTurned = 31337.602f;
// The guard's gun states it follows: tracking, and broken (set by the
// guard's death).
inline constexpr uint8_t kZidediFixtureTracking = 3, kZidediFixtureBroken = 4;
// The half-width of the guard's shield about the gun's heading (95 degrees).
inline constexpr float kZidediGuardShield = 1.6580628f;

inline constexpr ExplosionRecord kZidediGuardBlast{0.0f, 0.0f, 10.0f, 7.0f, 20.0f, 2.0f, 40.0f,
                                                   20,   9,    32,    1,    -1,   0};

// "U407 1238".
void zidedi_fixture_bolt_update(ServicesContext& ctx, uint64_t row);
// "U407 36".
void zidedi_fixture_guard_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
