// The board's tilt toward the ground it rides on, and the console rotation
// routines it turns with: a sine of its own, a rotation matrix built from
// Euler angles with that sine (the yaw first), and the rotation rows the
// grab spins turn the rider by. Console arithmetic throughout.
#pragma once

#include <array>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The sine by the odd polynomial, the angle first reflected into
// [-pi/2, pi/2] about pi or -pi.
Ps2Float ps2_sin(Ps2Float x);

// Rz(z), then times Ry(y) when y is not all zero bits, then times Rx(x)
// when x is not all zero bits (a zero yaw gives no factor either); the
// cosine is the sine a quarter turn on. The fourth row is (0, 0, 0, 1).
Ps2Mat4 euler_to_matrix_ps2(Ps2Float x, Ps2Float y, Ps2Float z);

// The first three lanes of the three rows of the rotation of the angles,
// each angle flushed and sanitised first and each lane sanitised after.
std::array<std::array<Ps2Float, 3>, 3> euler_to_rows(Ps2Float x, Ps2Float y, Ps2Float z);

// One spring step of the hero's up axis toward the normal n, about the axis
// across both: the rotation is aligned so that axis lies along y, turned by
// the step and turned back; the result becomes the hero's roll, pitch and
// yaw (the rotation matrix itself is not written). The spring's speed is
// kept in the hero's tilt speed; a limit of 0 means no limit.
void board_tilt_toward(HeroRecord& hero, Ps2Float stiffness, Ps2Float damping, Ps2Float limit, const Ps2Vec& n);

}  // namespace qz::game
