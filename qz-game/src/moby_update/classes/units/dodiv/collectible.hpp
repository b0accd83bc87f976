// The dodiv collectible "U329 18": a spinning, glowing pick-up. When the
// hero touches it, it hands over item 28, shows its two help texts, moves
// the level's respawn place to a linked moby and removes itself; one whose
// item is owned already is removed at its first tick. Console-float
// arithmetic throughout.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dodiv_collectible_pvar {
inline constexpr uint64_t kRespawnMoby = 4;  // i32 moby whose place becomes the respawn place
inline constexpr uint64_t kPulse = 16;       // the four-lane pulse record (64 bytes)
inline constexpr uint64_t kBlock = 80;
}  // namespace dodiv_collectible_pvar

inline constexpr uint64_t kDodivCollectibleItem = 28;

void dodiv_collectible_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
