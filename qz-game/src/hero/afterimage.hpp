// The after-image trail: the last eight poses of the hero's moby kept in a
// ring, and the after-image records that show them some frames late, fading.
#pragma once

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct MobyRecord;

// The trail begins (when none is active) with up to three records of delays
// 2, 4 and 6 and alphas 48, 23 and 12, not yet visible.
void afterimage_start(HeroRecord& hero);

// One frame of the trail: the moby's pose into the ring; each record whose
// delay has passed shows the pose of `delay` frames ago with the animation
// position of the query; a fade lowers every alpha and ends the trail when
// all are spent.
void afterimage_step(HeroRecord& hero, const Ps2Mat4& moby_pose, const HeroAnimQuery& query, uint8_t fade);

// The pose of a moby as the ring keeps it: its three matrix rows and its position.
Ps2Mat4 afterimage_pose_of(const MobyRecord& moby);

}  // namespace qz::game
