// What the pose step and the lean step share when they set spring targets:
// a value held between two bounds, and a joint spring's rates stored as
// flushed console floats.
#pragma once

#include <algorithm>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/physics/native.hpp"

namespace qz::game::spring_targets {

inline float clampf(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

inline void set_rates(JointSpring& s, float stiffness, float damping) {
    s.stiffness = native::out(stiffness);
    s.damping = native::out(damping);
}

}  // namespace qz::game::spring_targets
