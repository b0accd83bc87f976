// The rorive scene character (classes 920 and 447): it stands with its head
// and body turning toward the hero, takes part in cut-scenes (its head grown
// under the big-head switch) and raises its interaction once the hero walks
// into its trigger cuboid. A linked moby alive at its first tick makes it
// leave at once, sending another moby to state 3.
//
// Private variables (grown to 304 bytes every tick):
//   0, 128   the head's and the body's manipulator records
//   256      the look-around point, 280 and 284 its countdowns
//   288 i32  the trigger cuboid (-1 none)
//   292 i32  the linked moby: alive (state not 0) at the start, this one leaves
//   296 i32  the moby sent to state 3 when this one leaves
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace scene_npc_u210_pvar {
inline constexpr uint64_t kTrigger = 288, kLinked = 292, kSent = 296, kBlock = 304;
}  // namespace scene_npc_u210_pvar

namespace scene_npc_u210_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kRaised = 2, kDone = 3;
}  // namespace scene_npc_u210_state

void scene_npc_u210_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
