// What a scene actor's joint matrices read in the palette, worked out on
// their own: a class played on one sequence from a key towards the next at a
// phase, speed 1, evaluated by the pose routine; the first `joint_count`
// matrices, row after row, each float as its four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/moby/anim/anim_pose.hpp"

namespace qz::engine::test_support {

std::vector<uint8_t> keyed_pose_bytes(const formats::MobyBindPose& cls, uint8_t sequence, formats::Ps2Float phase,
                                      uint8_t key, uint8_t next_key, size_t joint_count,
                                      std::span<const formats::JointManipulator> manipulators = {});

}  // namespace qz::engine::test_support
