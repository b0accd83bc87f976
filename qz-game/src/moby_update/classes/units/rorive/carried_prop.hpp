// The carried prop of level 5 ("U179 812", class 812): a moby that keeps
// its place and orientation in the trigger frame of a parent moby named by
// the level, so that it rides on a moving or rocking parent; it publishes
// its own movement of the tick in its motion record at 0x20 in turn.
//
// Block (nothing under 132 bytes, never grown): 0x20 the motion record (the
// rotation change at 0x20, the position change at 0x30, the flag word at
// 0x5c set to 1 at start-up); 0x60 the position in the parent's frame (x, y,
// z; the word at 0x6c kept); 0x70 the rotation relative to the parent's axes
// (the word at 0x7c kept); 0x80 the parent's row (negative: none). Without a
// parent (a negative row) the prop waits in state 0 and publishes nothing;
// a row past the table or a parent without a trigger frame leaves it where
// it is, still publishing its (zero) change.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace carried_prop_pvar {
inline constexpr uint64_t kMotion = 0x20;
inline constexpr uint64_t kMotionFlags = 0x5c;
inline constexpr uint64_t kLocalPosition = 0x60;
inline constexpr uint64_t kLocalAngles = 0x70;
inline constexpr uint64_t kParent = 0x80;
inline constexpr uint64_t kBlock = 132;
}  // namespace carried_prop_pvar

namespace carried_prop_state {
inline constexpr uint8_t kWaiting = 0, kCarried = 1;
}  // namespace carried_prop_state

inline constexpr uint16_t kCarriedPropClass = 812;

// "U179 812".
void rorive_carried_prop_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
