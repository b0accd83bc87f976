// What changes a moby's blended joint values before its hierarchy is built:
// animation layers (another frame mixed into chosen joints, console
// arithmetic) and joint manipulators (the game logic's per-joint overrides,
// plain IEEE arithmetic). Also the frame reads that every pose routine shares.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

// One joint's working record. After the keyframe blend: row 0 the rotation
// quaternion, row 1 the local scale with its scale flag word in lane 3, row 2
// the translation with the joint word in lane 3. The hierarchy step replaces
// it by the joint's world matrix.
using JointChannel = Ps2Mat4;

// ---- Frame reads

// Frame `frame` of sequence `sequence`, or null when either is missing.
const MobyFrame* find_frame(const MobyBindPose& cls, uint8_t sequence, uint8_t frame);
// Quaternion record `index` (through read_u64_padded), lanes x 2^-15.
Ps2Vec frame_quaternion(const MobyFrame& frame, uint64_t index);
namespace detail {
inline int16_t record_i16(const std::array<uint8_t, 8>& r, size_t at) { return static_cast<int16_t>(r[at] | (r[at + 1] << 8)); }
inline uint16_t record_u16(const std::array<uint8_t, 8>& r, size_t at) { return static_cast<uint16_t>(r[at] | (r[at + 1] << 8)); }
inline constexpr Ps2Float kScaleUnit{0x39800000};  // 2^-12
}  // namespace detail
// A scale record's components x 2^-12, lane 3 zero.
inline Ps2Vec scale_values(const std::array<uint8_t, 8>& r) {
    const auto c = [&](size_t at) { return ps2_mul(ps2_int_to_float(detail::record_u16(r, at)), detail::kScaleUnit); };
    return {c(0), c(2), c(4), ps2::kZero};
}
// A translation record's components as integers, lane 3 zero.
inline Ps2Vec translation_values(const std::array<uint8_t, 8>& r) {
    const auto c = [&](size_t at) { return ps2_int_to_float(detail::record_i16(r, at)); };
    return {c(0), c(2), c(4), ps2::kZero};
}
// The lane-3 bits 1.0 and the parent rule of a joint word.
inline constexpr uint32_t kScaleFlagOne = 0x3f800000;
// The parent joint named by a joint word, or -1 for a root.
constexpr int joint_word_parent(uint32_t word) {
    if (word < 0x70000000u || (word & 0x3f) || word - 0x70000000u > 0x1bff) return -1;
    return static_cast<int>((word - 0x70000000u) / 64);
}

// ---- Layers

struct AnimLayer {
    std::vector<uint8_t> joint_list;
    std::vector<uint8_t> joint_map;  // entry j names the joint whose data are record j of the other class
    const MobyBindPose* other_class = nullptr;
    uint8_t source_a = 0;  // bit 0: frame A from the other class (ignored when source_b is 2)
    uint8_t source_b = 0;  // bit 0: frame B from the other class; 2 forces frame A to the own class
    Ps2Float n;            // blend from frame A toward frame B
    Ps2Float k;            // layer weight; not above 0.0 does nothing
    uint8_t sequence_a = 0, frame_a = 0, sequence_b = 0, frame_b = 0;
};

// Applies the layers in order to channels[c] for each listed joint c below
// joint_limit and below the class's joint-record count.
void apply_anim_layers(const MobyBindPose& cls, std::span<const AnimLayer> layers, std::span<JointChannel> channels,
                       uint32_t joint_limit);

// ---- Manipulators

struct JointManipulator {
    std::array<float, 4> quaternion{0, 0, 0, 1};
    float h = 0;  // blend weight (blend mode)
    std::array<float, 3> scale{1, 1, 1};
    std::array<float, 3> translation{};
    uint8_t joint = 0;
    uint8_t mode = 0;  // 0 composes, any other value blends
};

// Applies each manipulator whose joint is below both limits; force_flag makes
// the joint's scale flag word the integer 1.
void apply_joint_manipulators(std::span<const JointManipulator> manipulators, std::span<JointChannel> channels,
                              uint32_t limit_a, uint32_t limit_b, bool force_flag);

}  // namespace qz::formats
