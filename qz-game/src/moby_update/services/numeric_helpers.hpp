// Console-float helpers of the behaviour routines: the larger real root of a
// quadratic (aiming at a moving target) and the blend of two 3-vectors (path
// stepping, bolts).
#pragma once

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

using formats::Ps2Roots;

// a·x² + b·x + c = 0: the count of real roots (0, 1 or 2) and the larger
// root. The routine of the vector helpers under the name the behaviour
// routines call it by; one routine, not a copy.
inline constexpr auto& ps2_quadratic_larger_root = formats::ps2_solve_quadratic;

// a + (b - a)·t on x, y and z, each a console add of a console product; the
// fourth lane is a's.
Ps2Vec vec3_lerp_ps2(const Ps2Vec& a, const Ps2Vec& b, Ps2Float t);

}  // namespace qz::game
