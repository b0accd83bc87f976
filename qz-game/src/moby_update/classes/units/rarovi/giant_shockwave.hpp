// The ground shockwave of the Giant Zinko body ("Giant Zinko 0x593", class
// 1427): every tick its ring grows by the growth word in radius (whatever
// the class's base scale), it fades from the start of its life (alpha
// life x 127 / 40 frames), and every moby within the ring but the hero's
// current moby is hit on the hero's behalf; it goes when its life runs out,
// after the hit of its last tick.
//
// Block, as the body's spawner fills it: 0 growth a tick (f32), 4 total
// life, 8 remaining life (i32), 12 damage (f32); a shorter block runs
// nothing. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kGiantShockwaveClass = 1427;

namespace giant_shockwave_pvar {
inline constexpr uint64_t kGrowth = 0;
inline constexpr uint64_t kLife = 4;
inline constexpr uint64_t kLeft = 8;
inline constexpr uint64_t kDamage = 12;
inline constexpr uint64_t kBlock = 16;
}  // namespace giant_shockwave_pvar

// "Giant Zinko 0x593".
void giant_shockwave_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
