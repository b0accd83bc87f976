// The shatter pieces of level 18 ("U553"): a group of level pieces that
// stands still until one of them takes a hit with flag bit 0x80000; then
// every live piece of the group breaks loose at once. Class 892 bursts into
// fire and smoke where it stands; the others fly away from the hero,
// spinning, and burst when they touch something or have fallen 16 units.
//
// Block (nothing at all below 32 bytes): u32 at 0 an offset inside the same
// block whose u32 is set to 3 at the first run (0: none); f32 at 8 the spin
// a tick; f32 at 12 a second spin value (drawn, not read); vec4 at 16 the
// flight velocity, its w the height the flight began at.
//
// Plain single precision; the draws are the console's, in its order.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

namespace shatter_piece_pvar {
inline constexpr uint64_t kMarkOffset = 0;
inline constexpr uint64_t kSpin = 8;
inline constexpr uint64_t kSecondSpin = 12;
inline constexpr uint64_t kVelocity = 16;
inline constexpr uint64_t kBlock = 32;
}  // namespace shatter_piece_pvar

inline constexpr uint16_t kShatterBurstClass = 892;
// The class whose sound table reports a break.
inline constexpr uint16_t kShatterSoundClass = 885;
inline constexpr uint32_t kShatterHitBit = 0x80000;
// The flying piece's burst.
inline constexpr ExplosionFxRecord kShatterBurstFx = explosion_records::kFxStandard;

// "U553".
void shatter_piece_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
