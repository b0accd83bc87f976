// The second game's hero capsule: the height, lift and radius that the
// collision resolve gives the hero, following the state toward their targets.
#pragma once

#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

// One tick: the targets by state and group, then height and lift by at most
// 0.02 toward them and the radius by a damped spring. While the hero touches
// something within half its radius (horizontally) nothing changes.
void kep2_hero_capsule_update(Kep2Hero& hero);

}  // namespace qz::game2
