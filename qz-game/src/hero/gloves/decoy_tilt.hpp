// The tilt that stands a thrown decoy upright on the surface it lands on.
#pragma once

#include <array>

namespace qz::game {

// The roll and pitch that stand a decoy with the heading upright on a
// surface of normal `n`.
struct DecoyTilt {
    float roll = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const DecoyTilt&, const DecoyTilt&) = default;
};
DecoyTilt decoy_tilt_targets(float heading, const std::array<float, 3>& n);

}  // namespace qz::game
