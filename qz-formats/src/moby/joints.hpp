// A moby class's joints: the joint lists stored in the class, the bind pose
// that pose evaluation starts from, and the scaled point transform used by
// the menus, interaction screens and melee code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

struct JointList {
    std::vector<uint8_t> first, second;
    friend bool operator==(const JointList&, const JointList&) = default;
};

// List n of the class's joint list table (header i32 at byte 28).
FResult<JointList> read_joint_list(Bytes data, const std::array<uint8_t, 72>& header, int64_t n);

// What pose evaluation needs of a class: one bind matrix, rest translation and
// parent word per joint, and the class's sequences.
struct MobyBindPose {
    uint32_t joint_count = 0;
    std::vector<Ps2Mat4> bind;
    std::vector<std::array<Ps2Float, 3>> joint_records;
    std::vector<uint32_t> joint_words;
    std::vector<std::optional<MobySequence>> sequences;

    // The sequence in slot i, or null when the slot is past the table or empty.
    const MobySequence* sequence(uint32_t i) const {
        return i < sequences.size() && sequences[i] ? &*sequences[i] : nullptr;
    }
};

MobyBindPose moby_class_bind_pose(const MobyClass& cls, std::vector<std::optional<MobySequence>> sequences);

// Each point (x, y, z scaled by scale / 1024, w) through the 3 x 4 matrix,
// plus the offset, in console arithmetic.
std::vector<Ps2Vec> transform_points_scaled(std::span<const Ps2Vec> points, const Ps2Mat34& matrix,
                                            const Ps2Vec& offset, Ps2Float scale);

}  // namespace qz::formats
