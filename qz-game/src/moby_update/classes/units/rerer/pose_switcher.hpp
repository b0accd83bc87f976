// The pose-switching critter of level 12 ("U390 339", class 339): it rests
// in its base pose (sequence 0) and after a random pause goes over into one
// of two other poses (1 and 2) through a transition (3: base to 1, 5: base
// to 2, 4: 1 to base, 6: 2 to base), and after a further pause goes back.
// The hero within 9 of a critter in its base pose holds it there; the hero
// within 12 of a critter in another pose sends it back at once. The
// group-control byte is the pause counter (ticks). State 0 start, 1 resting
// in a pose, 2 playing a transition; any other state does nothing.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererPoseSwitcherClass = 339;
inline constexpr uint8_t kRererPoseSwitcherResting = 1;
inline constexpr uint8_t kRererPoseSwitcherTurning = 2;

void rerer_pose_switcher_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
