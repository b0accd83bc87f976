// Two variants of pose evaluation: the snapshot, which captures a moby's
// blended pose as a keyframe that a new sequence can blend from, and the
// posing of a few chosen joints (joint positions and orientations for the
// game logic and the engine), plus the axis normalisation used on the latter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

// The current pose encoded as a raw keyframe of min(J, 256) joints; nothing
// when a frame is missing (current sequence 255 needs previous_snapshot).
std::optional<MobyFrame> snapshot_pose(const MobyBindPose& cls, const MobyAnimState& state,
                                       const MobyFrame* previous_snapshot, std::span<const AnimLayer> layers,
                                       std::span<const JointManipulator> manipulators);
std::optional<MobyFrame> snapshot_pose_default(const MobyBindPose& cls, const MobyAnimState& state,
                                               const MobyFrame* previous_snapshot);

// One joint list: bytes below 0x80 name the joints to transform (a joint's
// parent chain must be named too); the last byte names the joint whose
// model-space matrix the list yields.
using PoseJointList = std::vector<uint8_t>;

std::vector<Ps2Mat4> pose_joint_matrices(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                         std::span<const PoseJointList> joint_lists, std::span<const AnimLayer> layers,
                                         std::span<const JointManipulator> manipulators);
std::vector<Ps2Mat4> pose_matrices(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                   std::span<const PoseJointList> joint_lists);
// pose_matrices of lists given by address, into out (at least one matrix per
// list); no allocation. With `rows` (a mask per list, bit r for row r; all
// four for a list past them) only those rows of each list's matrix are
// taken, the others left zero; joints that others build on are taken whole.
void pose_matrices_into(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                        std::span<const PoseJointList* const> joint_lists, std::span<Ps2Mat4> out,
                        std::span<const uint8_t> rows = {});
Ps2Mat4 pose_joints_in_lists(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                             const PoseJointList& joint_list);
// The positions (row 3) of the lists' joints.
std::vector<Ps2Vec> pose_joints_vec(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                    std::span<const PoseJointList> joint_lists);

// Scales the three axis columns of a 3 x 4 matrix to unit length (a zero
// column stays zero); returns the bits of row 0 of column 2 afterwards.
uint32_t ps2_normalize_axes(Ps2Mat34& m);

}  // namespace qz::formats
