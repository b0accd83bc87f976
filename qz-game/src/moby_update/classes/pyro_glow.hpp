// The pyro glow (class 179): a flickering, spinning glow whose life, shown
// bit and brightness its spawner drives through the private block; each
// tick it applies them, flickers its size and turns, and removes itself once
// its life byte falls into -16..0. Plain single precision.
//
// Private block (grown to 16 bytes): 4 angle in 4096ths (i32, -192 a tick);
// 8 life (i8); 9 shown byte (bit 0 copied into the flags); 10 level (below
// 25 hides and freezes the model, flags 0x41); 12 size (f32: the base size
// and the turn per tick).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace pyro_glow_pvar {
inline constexpr uint64_t kAngle = 4, kLife = 8, kShown = 9, kLevel = 10, kSize = 12, kBlock = 16;
}  // namespace pyro_glow_pvar

inline constexpr uint16_t kPyroGlowClass = 179;

// Kind 54.
void pyro_glow_update(ServicesContext& ctx, uint64_t slot);

// a brought into [-pi, pi) by whole turns: ((a + pi) / 2pi - floor(...)) x
// 2pi - pi, in that order.
float pyro_glow_wrap(float a);

}  // namespace qz::game
