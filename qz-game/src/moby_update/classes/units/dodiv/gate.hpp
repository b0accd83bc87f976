// The dodiv gate "U329 1015" (classes 1015 and 1282): rises 4 units to open
// and sinks back to its placement height to close, opening again while a
// member of its group or the hero stands in its doorway. It does not start
// moving by itself: other units or the level's scripts set state 1 (close)
// or 3 (open). Console-float arithmetic throughout.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dodiv_gate_pvar {
inline constexpr uint64_t kClosed = 0;  // vec4: the closed position (the placement position)
inline constexpr uint64_t kGroup = 16;  // i32 group whose members keep it open, -1 none
inline constexpr uint64_t kUnlock = 20;  // i32: progress byte (20) + 76 is set once open, -1 none
inline constexpr uint64_t kBlock = 24;
}  // namespace dodiv_gate_pvar

namespace dodiv_gate_state {
inline constexpr uint8_t kPlaced = 0;
inline constexpr uint8_t kClosing = 1;
inline constexpr uint8_t kClosed = 2;
inline constexpr uint8_t kOpening = 3;
inline constexpr uint8_t kOpen = 4;
}  // namespace dodiv_gate_state

void dodiv_gate_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
