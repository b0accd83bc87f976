// The short-lived effect mobys that exist only to be drawn: the flash
// (classes 112 and 1192) grows to its full size over its life, turns 3
// degrees a tick about each axis and fades over the second half of its life;
// the puff (class 775) grows by 2.5 % and fades by 3 a tick. Both remove
// themselves when done. Plain single precision.
//
// Flash private block (grown to 32 bytes): 20 life E (i32), 24 full scale
// (f32), 28 ticks left T (u16), 30 full alpha (i16). The puff has none.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace flash_pvar {
inline constexpr uint64_t kLife = 20, kFullScale = 24, kTicksLeft = 28, kFullAlpha = 30, kSize = 32;
}  // namespace flash_pvar

// Kind 7.
void flash_update(ServicesContext& ctx, uint64_t slot);
// Kind 51.
void puff_update(ServicesContext& ctx, uint64_t slot);

// x + step wrapped once into [-pi, pi): pi or more takes 2 pi off, below -pi
// adds it (a NaN stays).
float effect_wrap_once(float x);

}  // namespace qz::game
