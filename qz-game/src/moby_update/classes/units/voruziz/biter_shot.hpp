// Level 14's biter shot "U440 681": the flying biter's projectile. It flies
// straight on at the velocity its shooter gave it; the first surface or
// moby on the stretch it flew in a tick stops it (mobys of class 252 are
// passed through, up to two of them), hits what it met, throws sparks when
// in view, plays its class sound and is removed. More than 30 units from
// its firing point (horizontally) it fizzles in three bluish puffs; out of
// the world box it is removed silently.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVoruzizBiterShotClass = 681;
inline constexpr uint16_t kVoruzizBiterShotPassClass = 252;  // flown through

namespace voruziz_biter_shot_pvar {
inline constexpr uint64_t kVelocity = 0;   // vec4 per tick (w too)
inline constexpr uint64_t kFiredAt = 16;   // vec4
inline constexpr uint64_t kShooter = 32;   // i32: row + 1, 0 none
inline constexpr uint64_t kQueryMode = 36;  // i32: 0 selects query flags 1, else 0
inline constexpr uint64_t kLeast = 48;     // a shorter block freezes the shot
}  // namespace voruziz_biter_shot_pvar

void voruziz_biter_shot_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
