// The carrier of level 12 ("U407 1274") as far as its turrets need it. At
// set-up it gives each turret its strength of 10.0, marks its own fall block
// unused (-1.0), clears the eighteen fall slots and takes 100 hit points;
// then it holds where it is: every tick the holding counter rises by one and
// the turrets step. Once beaten it keeps stepping the falling parts.
//
// Not built here: the wait at the start point, the hover and hide tests, the
// journey along the level path, the bob and wobble, the placing of the
// attached mobys and the ending camera; the carrier starts in its holding
// state and never leaves the level.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererCarrierClass = 1274;
inline constexpr uint64_t kRererCarrierBlock = 1584;
inline constexpr uint16_t kRererCarrierHitPoints = 100;
inline constexpr float kCarrierTurretStrength = 10.0f;

namespace rerer_carrier_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kHolding = 3;
inline constexpr uint8_t kBeaten = 4;
}  // namespace rerer_carrier_state

void rerer_carrier_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
