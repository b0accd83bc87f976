// The riser of level 3 ("L03 997", class 997): it stands still until its
// spawn id is recorded as destroyed, then rises 4.0 at 1/60 a tick and stays
// up. The tick that first reaches rest height + 4.0 may lie up to 1/60 above
// it; from the next tick on it holds exactly rest height + 4.0. A riser whose
// spawn id is recorded before the level starts rises again from its place.
//
// Block, grown to 16 bytes every tick: 0 the rest position (vec4), taken
// from the moby's position on every resting tick. States: 0 resting, 1
// rising, 2 raised; others do nothing. Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace ravazi_riser_pvar {
inline constexpr uint64_t kRest = 0;
inline constexpr uint64_t kBlock = 16;
}  // namespace ravazi_riser_pvar

inline constexpr uint8_t kRiserResting = 0;
inline constexpr uint8_t kRiserRising = 1;
inline constexpr uint8_t kRiserRaised = 2;
inline constexpr float kRiserHeight = 4.0f;
inline constexpr float kRiserStep = 0.016666668f;

// "L03 997".
void riser_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
