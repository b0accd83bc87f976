// The joint manipulator that shows one spring of the hero's (or a body's)
// spring banks on a moby joint.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"

namespace qz::game {

// Rotation: the product x (x) y (x) z of one half-angle quaternion per angle of
// the spring (host single precision; each the turn by minus the angle, its
// sign flipped when the angle's cosine is negative); blend weight 0 (`mode`,
// the word after the rotation); scale (s, s, s) with s the spring's scale;
// offset the spring's offset; the given joint; mode byte 0 (`extra`, the byte
// after the joint); the padding word `reserved` 0.
JointManipulator hero_attachment_pose(const JointSpring& spring, uint8_t joint);

}  // namespace qz::game
