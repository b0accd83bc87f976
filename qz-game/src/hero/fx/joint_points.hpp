// Geometry of the hero's own frame: turning him about a point fixed in it.
#pragma once

#include <array>

#include "qz-game/src/hero/hero_record.hpp"

namespace qz::game {

// Turns the hero by the angles (about x, y, z of his frame) about the pivot
// (in his frame), which stays where it is (host floats).
void hero_pivot_rotate(HeroRecord& hero, const std::array<Ps2Float, 3>& angles, const std::array<Ps2Float, 3>& pivot);

}  // namespace qz::game
