// The level-18 force field ("U593 1392", class 1392): a barrier that stands
// solid, hums and shows pulsing bands while its linked moby (class 615) is
// below state 3; once that moby reaches state 3 or above (despawned
// included) the barrier leaves the grid, stops its hum and its field level
// falls away. The bands are drawn by its effect hook ("U593 1392 field"),
// which the update requests every tick it is on.
//
// Block (grown to 32 bytes every tick): 0 linked moby (i32, level data); 4
// hum voice (i32, -1 none); 8 pulse phase 0..1; 12 field level (1.0 from
// the set-up, falling to 0 once off); 16 drawn intensity 0..1. States: 0
// set-up, 1 on, 2 off. Plain single precision with the host maths.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVuduzaForceFieldClass = 1392;
// The class whose state 3 switches the field off.
inline constexpr uint16_t kVuduzaForceFieldLinkClass = 615;

namespace vuduza_force_field_pvar {
inline constexpr uint64_t kLink = 0, kVoice = 4, kPhase = 8, kLevel = 12, kIntensity = 16;
inline constexpr uint64_t kBlock = 32;
}  // namespace vuduza_force_field_pvar

namespace vuduza_force_field_state {
inline constexpr uint8_t kSetup = 0, kOn = 1, kOff = 2;
}  // namespace vuduza_force_field_state

// "U593 1392".
void vuduza_force_field_update(ServicesContext& ctx, uint64_t slot);

// "U593 1392 field": eight bands in two layers of four across the barrier,
// or none for a slot past the table or a block of 31 bytes or fewer.
FxBatch vuduza_force_field_fx_hook(const MobyArray& table, uint64_t slot);

}  // namespace qz::game
