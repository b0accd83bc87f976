// The bobbing prop of level 5 ("U214 984", class 984): drawn at 2.3 times its
// class's template scale (0 without a template, rewritten every tick in every
// state), it floats one unit up and down around its placed height, a full
// cycle every 432 ticks from a random phase. While a scene plays (flow mode
// 2) it is hidden without a shadow; otherwise shown with one.
//
// Private block (grown with zero bytes to 8 every tick): 0x00 the phase
// (radians in [-pi, pi)), 0x04 the base height.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace bobbing_prop_pvar {
inline constexpr uint64_t kPhase = 0x00;
inline constexpr uint64_t kBase = 0x04;
inline constexpr uint64_t kBlock = 0x08;
}  // namespace bobbing_prop_pvar

inline constexpr uint16_t kRoriveBobbingPropClass = 984;
// The phase step of a tick (0.8333 degrees).
inline constexpr float kRoriveBobStep = 0.014544412f;

void bobbing_prop_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
