// The hero's interaction target: the moby that an interaction press would
// act on, named in the hero record before the moby run so that class code
// which waits for the press (the teleport booths, the giant pad) knows
// whether it is meant.
#pragma once

#include <cstdint>

namespace qz::game {

struct HeroRecord;
struct MobyArray;

// How far from the hero a target may stand: the x/y distance and the height
// difference, each at most this much.
inline constexpr float kInteractionReach = 2.0f;

// Names the nearest live, shown teleport booth (class 1135) or giant pad
// (classes 1451 and 1899), its hidden flag 0x01 clear, within reach (tag 1 and its row; the first of equally near ones),
// else none (tag 0, row 0). Plain single precision.
void hero_interaction_search(HeroRecord& hero, const MobyArray& table);

}  // namespace qz::game
