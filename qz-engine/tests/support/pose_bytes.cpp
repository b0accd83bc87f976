/*
 * Sets up an animation state by hand, evaluates the pose once and flattens the leading matrices
 * into bytes for comparison with palette contents. Each matrix gives 64 bytes, so three joints
 * give 192; a class with fewer matrices than asked for gives a shorter result.
 */
#include "qz-engine/tests/support/pose_bytes.hpp"

#include <algorithm>

namespace qz::engine::test_support {

std::vector<uint8_t> keyed_pose_bytes(const formats::MobyBindPose& cls, uint8_t sequence, formats::Ps2Float phase,
                                      uint8_t key, uint8_t next_key, size_t joint_count,
                                      std::span<const formats::JointManipulator> manipulators) {
    formats::MobyAnimState s;
    s.phase = phase;
    s.speed = formats::Ps2Float::from_host(1.0f);
    s.current_sequence = s.target_sequence = sequence;
    s.current_frame = key;
    s.next_frame = next_key;
    const std::vector<formats::Ps2Mat4> pose = formats::evaluate_pose(cls, s, nullptr, {}, manipulators);
    std::vector<uint8_t> out;
    for (size_t m = 0; m < std::min(joint_count, pose.size()); ++m)
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) {
                // Copies the stored bits rather than a converted float, so the comparison is exact
                // to the bit.
                const uint32_t bits = pose[m][r][static_cast<int>(c)].bits;
                const auto* b = reinterpret_cast<const uint8_t*>(&bits);
                out.insert(out.end(), b, b + 4);
            }
    return out;
}

}  // namespace qz::engine::test_support
