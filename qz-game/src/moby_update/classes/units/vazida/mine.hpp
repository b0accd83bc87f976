// The level-16 floating mine ("U509 933", class 933): placed in the level,
// or carried by the mine drone until it lets the mine go. A mine spins on
// three axes, pulses red and, on level 16, hovers 0.7 above the ground. It
// explodes when the hero touches it or when a hit sets it off; only a touch
// gives the blast its reach. A placed mine comes back once it is out of
// view; a carried one is gone for good, and also goes while the hero is not
// grinding.
//
// Block (grown to 28 bytes): 0 the carrier's row + 1 (0: placed); 4 the rest
// height (-1: not measured yet); 8 the hover's vertical speed; 12 the glow
// phase; 16, 20, 24 the spin rates about x, y and z. States: 0 placed or
// carried, 1 armed, 2 exploded and hidden (placed mines).
//
// Plain single precision with the host maths; the hover through the console
// operations.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaMineClass = 933;

namespace vazida_mine_pvar {
inline constexpr uint64_t kCarrier = 0;  // i32
inline constexpr uint64_t kRest = 4;     // f32
inline constexpr uint64_t kLift = 8;     // f32
inline constexpr uint64_t kGlow = 12;    // f32
inline constexpr uint64_t kSpin = 16;    // 3 x f32
inline constexpr uint64_t kBlock = 28;
}  // namespace vazida_mine_pvar

namespace vazida_mine_state {
inline constexpr uint8_t kIdle = 0;
inline constexpr uint8_t kArmed = 1;
inline constexpr uint8_t kHidden = 2;
}  // namespace vazida_mine_state

// "U509 933".
void vazida_mine_update(ServicesContext& ctx, uint64_t row);
// The ground under the mine (a segment from 0.5 above it down to z 0.01)
// plus 0.7; 0.7 over no ground; an endless height gives the largest finite
// float of its sign.
float vazida_mine_ground_height(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
