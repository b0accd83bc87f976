// The level-12 tint unit's screen colour: a red flash that fades over 80
// scaled ticks as the unit's timer runs up.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

inline constexpr uint64_t kTintUnitTimer = 172;       // i16 in the private variables
inline constexpr uint64_t kTintUnitLeastPvars = 176;  // a shorter block gives no colour

// With r = 80 ticks scaled by the frame factor: while the slot's timer is
// below r (r not 0), alpha (r - timer) 80 / r (integer division, its low
// byte in bits 24-31) over red 0xAA; nothing otherwise, for a slot past the
// table or a block of fewer than 176 bytes.
std::optional<uint32_t> tint_unit_colour(const MobyArray& mobys, const GameState& game, uint64_t slot);

}  // namespace qz::game
