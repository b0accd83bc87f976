// Geometry of the hero's own frame: turning him about a point fixed in it.
#pragma once

#include <array>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

// The world position of joint group n of the model the hero shows (his own,
// or the active body's when its class has groups), posed by the animation
// with the item overlay layers; the snapshot's position with w 1.0 when the
// group is missing or empty or the pose yields nothing (host floats).
Ps2Vec hero_joint_point(const HeroRecord& hero, HeroAnimServices* anim, const MobySnapshot& snapshot, size_t n);

// The world position of joint group n of the model on the hero's back,
// posed by the back item's own animation and placed in the frame of the
// joint group that carries it; not found when there is no such model, group
// or pose (host floats).
struct BackJointPoint {
    bool found = false;
    Ps2Vec point{};
};
BackJointPoint back_item_joint_point(const HeroRecord& hero, size_t n);

// Turns the hero by the angles (about x, y, z of his frame) about the pivot
// (in his frame), which stays where it is (host floats).
void hero_pivot_rotate(HeroRecord& hero, const std::array<Ps2Float, 3>& angles, const std::array<Ps2Float, 3>& pivot);

}  // namespace qz::game
