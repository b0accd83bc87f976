// A moby class of one joint, moved off the origin by (40, -20, 60) on every
// axis and turned by `turn` (a quaternion of 1.15 fixed-point words; the
// default leaves it unturned), in one sequence of two equal frames. A joint
// at rest would hide a pose that swaps axes, drops its offset or never poses.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/moby/joints.hpp"

namespace qz::game::test {

formats::MobyBindPose moved_joint_class(std::array<int16_t, 4> turn = {0, 0, 0, 0x7fff});

}  // namespace qz::game::test
