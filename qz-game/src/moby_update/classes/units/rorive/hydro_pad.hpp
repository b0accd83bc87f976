// The Dadudedurerevu pad of level 5 ("U170", class 341). While the hero
// stands on it, its signal byte tells other units whether he holds the
// Dadudedurerevu (item 22), and it glows: the glow level rises to 1 in 30
// ticks while he stands on it and falls back in 60 after, and the tint pulses
// toward green (he holds it) or red (he does not) by that level. Its four
// sequences step 0 -> 1 -> 2 -> 3 -> 0 on bits 1 and 2 of a linked moby's
// signal byte, but start no new step while the hero stands on it in a
// Dadudedurerevu use pose.
//
// Block (nothing under 32 bytes, never grown): 0x00 the linked moby's row;
// 0x18 the pulse phase; 0x1c the glow level. Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace hydro_pad_pvar {
inline constexpr uint64_t kLinked = 0x00;
inline constexpr uint64_t kPhase = 0x18;
inline constexpr uint64_t kGlow = 0x1c;
inline constexpr uint64_t kBlock = 32;
}  // namespace hydro_pad_pvar

inline constexpr uint16_t kHydroPadClass = 341;
inline constexpr uint32_t kHydroPadItem = 22;
// The hero state kind of the Dadudedurerevu use poses.
inline constexpr uint32_t kHydroPadUseKind = 19;
inline constexpr uint32_t kHydroPadNeutral = 0x80808080u;

// "U170".
void rorive_hydro_pad_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
