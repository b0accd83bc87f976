/*
 * Splits the surface normal along and across the heading and turns the parts into angles.
 */
#include "qz-game/src/hero/gloves/decoy_tilt.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"

namespace qz::game {

DecoyTilt decoy_tilt_targets(float heading, const std::array<float, 3>& n) {
    const float sh = host::sin_f32(heading), ch = host::cos_f32(heading);
    // With heading 0 and normal (0.6, 0, 0.8), a is 0.6 and b is 0, so the roll is zero and only
    // the pitch tilts.
    const float a = n[1] * sh + n[0] * ch;
    const float b = n[1] * ch - n[0] * sh;
    const float r = host::sqrt_f32(n[2] * n[2] + a * a);
    return {-hv::heading(b, r), hv::heading(a, n[2])};
}

}  // namespace qz::game
