// The level-15 gear ("U477", class 937): it turns 3 degrees a tick while
// its linked machine runs (state 2) or runs back (state 4). A machine with a
// block of 20 bytes or more picks the way with its word at 16: in state 2
// the gear turns forward when the word is nonzero, in state 4 when it is 0;
// a shorter block turns it backward in state 2 and forward in state 4.
//
// Block (level data, never grown; under 4 bytes the gear does nothing): 0
// linked moby (i32, -1 none).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviGearClass = 937;

namespace rarovi_gear_pvar {
inline constexpr uint64_t kLink = 0;
inline constexpr uint64_t kBlock = 4;
// The machine's direction word, read when its block holds it.
inline constexpr uint64_t kMachineWord = 16;
}  // namespace rarovi_gear_pvar

// "U477".
void rarovi_gear_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
