// The dodiv warp trigger "U323 22": keyed to its spawn id. It marks the id
// destroyed, shows which of a pair of class-805 mobys stands by whether its
// respawn group is cleared, and places the hero at a level cuboid while it
// hands him body 1 with the identity of moby P (an entering-body override),
// or, with the hero core's flag F, gives the normal body back (an ending-body
// override) and removes itself. Console-float arithmetic throughout.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dodiv_warp_pvar {
inline constexpr uint64_t kBody = 0;        // i32 moby P, whose identity body 1 takes; -1 none
inline constexpr uint64_t kReturn = 4;      // i32 cuboid of the hero's place when body 0 is given back
inline constexpr uint64_t kEnter = 8;       // i32 cuboid A (group not cleared); -1 disables the trigger
inline constexpr uint64_t kEnterAlt = 20;   // i32 cuboid B (otherwise); -1 none
inline constexpr uint64_t kPairA = 24;      // i32 class-805 moby shown while the group is cleared
inline constexpr uint64_t kPairB = 28;      // i32 class-805 moby shown while it is not
inline constexpr uint64_t kBlock = 32;
}  // namespace dodiv_warp_pvar

inline constexpr uint16_t kDodivWarpPairClass = 805;

void dodiv_warp_trigger_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
