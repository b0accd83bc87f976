// The joint manipulator that shows one spring of the hero's (or a body's)
// spring banks on a moby joint.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_update/manip/joint_manipulator.hpp"

namespace qz::game {

// Rotation: the quaternion of the spring's three angles (plain single
// precision); blend weight 0; scale (s, s, s) with s the spring's scale;
// offset the spring's offset; the given joint; mode 0.
JointManipulator hero_attachment_pose(const JointSpring& spring, uint8_t joint);

}  // namespace qz::game
