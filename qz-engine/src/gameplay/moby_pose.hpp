// After each tick the instance refresh hands each animated moby's animation
// state to its animation instance, which the palette evaluation then poses.
#pragma once

#include "qz-engine/src/gameplay/seams.hpp"

namespace qz::engine::gameplay {

struct Play;

// After a tick: the states of the animated mobys of the refresh's list, in
// moby order.
void store_refreshed_poses(const Play& play, MobyAnim& anim);

}  // namespace qz::engine::gameplay
