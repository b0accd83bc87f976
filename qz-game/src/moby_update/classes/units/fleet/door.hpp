// The sliding doors of level 17 ("U533", ten classes): a panel sliding up to
// two units sideways from its home. It opens when the hero, or a linked
// moby, enters its open matrix, stays open while the hero (or the view) is
// inside its hold matrix or the linked moby is still in the open one,
// closes otherwise, and opens again if the hero comes back while it closes.
// A door tilted by 45 degrees or more opens only for a hero held by his
// Reradazozi. A travel sound runs while it moves.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace fleet_door_pvar {
inline constexpr uint64_t kHome = 0;          // f32 x 4: home position, taken at start
inline constexpr uint64_t kLinked = 16;       // i32 (level data): a moby row that also opens it, -1 none
inline constexpr uint64_t kSlide = 20;        // f32: offset from home, 0 closed
inline constexpr uint64_t kOpenMatrix = 24;   // i32 (level data)
inline constexpr uint64_t kHoldMatrix = 28;   // i32 (level data)
inline constexpr uint64_t kVoice = 32;        // i32: travel sound voice, -1 none
inline constexpr uint64_t kBlock = 36;        // shorter blocks leave the door inert
}  // namespace fleet_door_pvar

namespace fleet_door_state {
inline constexpr uint8_t kStart = 0, kClosed = 1, kOpening = 2, kInert = 3, kOpen = 4, kClosing = 5;
}

// "U533": the update entry, once a tick for each door.
void fleet_door_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
