// Pose evaluation: a moby's animation state turned into one skinning matrix
// per joint, bit for bit as the console computed it.
#pragma once

#include <cstring>
#include <span>
#include <vector>

#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/anim/anim_simd.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

// At most this many joints are evaluated.
inline constexpr uint32_t kPoseJointLimit = 112;

// One matrix per joint (at most 112): the bind matrix, then the joint's
// animated world transform. `snapshot` stands for current sequence 255.
// A class without joints gives one identity; a missing frame J identities.
std::vector<Ps2Mat4> evaluate_pose(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot,
                                   std::span<const AnimLayer> layers, std::span<const JointManipulator> manipulators);
std::vector<Ps2Mat4> evaluate_pose_default(const MobyBindPose& cls, const MobyAnimState& state,
                                           const MobyFrame* snapshot);

// The from and to frames of a state (the to frame only when the phase's bits
// are not zero); `found` is false when one of them is missing.
struct PoseFrames {
    const MobyFrame* from = nullptr;
    const MobyFrame* to = nullptr;
    bool found = false;
};
PoseFrames find_pose_frames(const MobyBindPose& cls, const MobyAnimState& state, const MobyFrame* snapshot);

// A joint's channel before any frame is read: no rotation or scale, the rest
// translation in rows 2 and 3, the joint word in row 2.
inline void set_rest_channel(JointChannel& ch, const MobyBindPose& cls, uint32_t j) {
    const Ps2Vec ones{ps2::kOne, ps2::kOne, ps2::kOne, ps2::kZero};
    ch[0] = ones;
    ch[1] = ones;
    // Rows 2 and 3 as two 8-byte halves each (x, y | z, w): this runs for
    // every joint of every pose, and lane by lane it costs twice as much.
    uint64_t xy = 0, z = 0, word = 0;
    if (j < cls.joint_records.size()) {
        const auto& r = cls.joint_records[j];
        xy = r[0].bits | uint64_t{r[1].bits} << 32;
        z = r[2].bits;
    }
    if (j < cls.joint_words.size()) word = cls.joint_words[j];
    const uint64_t row2[2] = {xy, z | word << 32}, row3[2] = {xy, z};
    std::memcpy(&ch[2], row2, sizeof(row2));
    std::memcpy(&ch[3], row3, sizeof(row3));
}

// Row 0 of each channel: record j of `from` alone, or blended toward record
// j of `to` (the plain lane blend when `lanes`, else the normalised one).
void blend_pose_quaternions(const MobyFrame& from, const MobyFrame* to, Ps2Float w0, Ps2Float t, bool lanes,
                            std::span<JointChannel> channels);

// The hierarchy one console operation at a time (the road beside the vector
// one): the channels become the joints' world matrices, the post scales
// (joints below the channel count) act on them in order, and out[j] is
// bind[j] (the identity past the bind matrices) through world matrix j.
// Channels before `first` already hold their world matrices (before the
// post scales): the hierarchy goes on from joint `first`.
void console_pose_hierarchy(std::span<JointChannel> channels, std::span<const Ps2Mat4> bind,
                            std::span<const PostScale> post, std::span<Ps2Mat4> out, size_t first = 0);

// The local transform of a channel (rotation rows scaled by row 1 when
// `scaled`) chained onto its parent P: the world matrix of the joint.
Ps2Mat4 joint_world_matrix(const JointChannel& channel, const Ps2Mat4& parent, bool scaled);
// Only the rows of that matrix whose bits are set in `rows` (bit r for row
// r); the others are zero.
Ps2Mat4 joint_world_rows(const JointChannel& channel, const Ps2Mat4& parent, bool scaled, uint8_t rows);

}  // namespace qz::formats
