// A moby class of two joints, each turned about its own axis (0.6 about z,
// 0.4 about x), the second 0.5 units along x from the first; one sequence of
// one frame. Its pose differs in every matrix from the identity and from
// each other, so a test reading a palette sees where each matrix went.
#pragma once

#include <memory>

#include "qz-engine/src/moby_anim/moby_anim.hpp"

namespace qz::engine::test_support {

std::shared_ptr<const MobyClassAnim> turned_two_joint_class();

}  // namespace qz::engine::test_support
