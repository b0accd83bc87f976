// A joint manipulator: an extra rotation, scale and offset applied to one
// joint of a moby's skeleton after its animation. The records live with the
// manipulated moby (its manipulator records and keys).
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct JointManipulator {
    // Quaternion x, y, z, w; identity (0, 0, 0, 1) for scale-only manipulators.
    std::array<formats::Ps2Float, 4> rotation{formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero,
                                              formats::ps2::kOne};
    uint32_t mode = 0;
    std::array<formats::Ps2Float, 3> scale{formats::ps2::kOne, formats::ps2::kOne, formats::ps2::kOne};
    uint32_t reserved = 0;
    std::array<formats::Ps2Float, 3> offset{};
    uint8_t joint = 0;  // the joint's index in the class skeleton
    uint8_t extra = 0;
    friend bool operator==(const JointManipulator&, const JointManipulator&) = default;
};

}  // namespace qz::game
