// The turning platforms of level 2 ("U102 707" and "U102 734", classes 707
// and 734): each tick the heading turns on by a twelfth of a degree, wrapped
// into [-pi, pi), and the movement record at private offset 32 carries a
// hero who stands on it through the turn (no displacement). Nothing under 96
// bytes of private block. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vazera_turntable_pvar {
inline constexpr uint64_t kRide = 32;
inline constexpr uint64_t kBlock = 96;
}  // namespace vazera_turntable_pvar

inline constexpr float kTurntableStep = 0.0014544411f;  // a twelfth of a degree a tick

void vazera_turntable_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
