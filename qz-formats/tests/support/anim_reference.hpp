// A second, deliberately plain evaluation of poses and playback, written
// straight from the rules with the console float operations, against which
// the library's versions are compared on random inputs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats::test {

std::vector<Ps2Mat4> reference_pose(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                    std::span<const AnimLayer> layers, std::span<const JointManipulator> manipulators);

bool reference_advance(MobyAnimState& state, const MobyBindPose& cls);

}  // namespace qz::formats::test
