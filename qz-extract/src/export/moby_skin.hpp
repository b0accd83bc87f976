// The pieces of a moby class's skin and animations: its sequence list, the
// palette entries taken apart into translation, rotation and scale, the
// frame clock, the joint nodes under one skeleton node, and the animations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/src/export/gltf.hpp"
#include "qz-extract/src/json.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::extract {

using MobySequenceList = std::vector<std::optional<formats::MobySequence>>;
// The class's sequences, one entry per sequence pointer, read from the
// "moby_class/" block at the class's offset; none when there is no such
// block. A list that cannot be read is noted and gives none. The hero class
// (id 0) without sequences of its own takes the "brannik_seq/NNN" blocks,
// trailing absent entries dropped.
MobySequenceList moby_class_sequences(ExportContext& ctx, const LevelCore& core, const formats::LevelMobyClass& c);
// The number of entries present.
uint64_t moby_present_sequences(const MobySequenceList& list);

// The larger of the joint count and one more than the largest joint any
// vertex of the three packet lists names.
uint32_t moby_skeleton_size(const formats::MobyClass& cls);

// A 4 x 4 joint matrix as stored: three axis vectors, then the translation,
// four floats each (the fourth of each unused here).
using JointMatrix = std::array<float, 16>;
using JointAxes = std::array<std::array<float, 3>, 3>;

struct JointDecomposition {
    std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
    std::array<float, 3> translation{};
    std::array<float, 3> scale{1, 1, 1};
    float residual = 0;  // the largest part of the matrix the three cannot express
};

// Scales are the axis lengths (the first negated for a mirrored matrix),
// the rotation the unit axes' quaternion, the translation times `translation_scale`.
JointDecomposition decompose_joint_matrix(const JointMatrix& m, float translation_scale);
// The largest |unit[axis][i] * scales[axis] - m's axis[i]|.
float axis_residual(const JointAxes& unit, const std::array<float, 3>& scales, const JointMatrix& m, size_t axis);

// One time per frame from 0, accumulated in f32: each frame lasts
// max(1 / r, 0.001) / 60 s for a positive finite rate r (the override when
// it is not 0, else the frame's speed), 1/60 s otherwise.
std::vector<float> moby_frame_times(std::span<const float> frame_speeds, float rate_override);
// Each quaternion from the second on is negated when it points away from the one before.
void align_quaternion_hemisphere(std::vector<std::array<float, 4>>& rotations);
// Whether a channel carries anything: some translation component beyond
// 1e-6, some rotation away from the identity, some scale away from 1.
bool translation_channel_needed(std::span<const std::array<float, 3>> translations);
bool rotation_channel_needed(std::span<const std::array<float, 4>> rotations);
bool scale_channel_needed(std::span<const std::array<float, 3>> scales);

// The parent of each joint from the last word of its record: (w - 0x70000000)
// / 64 for a whole record offset up to 0x1BFF above 0x70000000, else null.
JsonValue moby_joint_parents(std::span<const uint32_t> parent_words);
// One array of 16 numbers per stored matrix.
JsonValue moby_skeleton_rows(std::span<const JointMatrix> matrices);

struct MobySkeletonNodes {
    std::vector<uint64_t> joints;  // n + 1 nodes: joint_00 .. joint_{n-1}, then "static"
    uint64_t skeleton = 0;
    uint64_t skin = 0;
};
// The joint nodes, the skeleton node above them and the skin of the class.
MobySkeletonNodes add_moby_skeleton(GltfBuilder& b, uint32_t n, int32_t class_id);
// "skeleton_root" above the skeleton node, turned as the model nodes are.
uint64_t add_skeleton_root(GltfBuilder& b, uint64_t skeleton);
// Appends a LINEAR sampler from `input` to `output` and the channel driving
// `path` of joint node `joint`.
void add_anim_channel(JsonArray& samplers, uint64_t input, JsonArray& channels, const std::vector<uint64_t>& joint_nodes,
                      size_t joint, std::string_view path, uint64_t output);

// A palette matrix of the pose evaluator as host floats, rows in order.
JointMatrix joint_matrix_of(const formats::Ps2Mat4& m);

// One animation "seq_NNN" per present sequence with frames whose joints
// move: the evaluator's palette entries sampled once per frame, taken apart
// and written as translation, rotation and scale channels of the first
// `joint_count` joint nodes. Returns the largest residual of any entry (0
// when nothing was sampled), NaNs ignored.
float add_moby_animations(GltfBuilder& b, const formats::MobyBindPose& rig, uint32_t joint_count, float class_scale,
                          const std::vector<uint64_t>& joint_nodes);

}  // namespace qz::extract
