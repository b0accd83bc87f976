// The level-17 map pickup (class 1428): a glowing, turning moby that hands
// the hero the level map when he walks into it.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kMapPickupClass = 1428;

namespace map_pickup_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTaken = 2, kGone = 3;
}  // namespace map_pickup_state

namespace map_pickup_pvar {
inline constexpr uint64_t kPulse = 0, kBlock = 64;
}  // namespace map_pickup_pvar

// The map's event flags: 2 once the map is taken, 120 with it.
inline constexpr uint64_t kMapPickupTakenFlag = 2, kMapPickupSecondFlag = 120;
inline constexpr int32_t kMapPickupMessage = 17002;

// One frame of the pickup in `slot` (a row of the moby table).
void map_pickup_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
