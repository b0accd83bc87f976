// Console-float vector routines of class code: Euler matrices with their
// angles sanitised, the rotation of a vector about an axis, and the view-cone
// test of a sphere. Every product and sum is a console operation in the
// order each comment gives; results match the console bit for bit.
//
// The other routines of this family live beside their first users:
// `rgba_lerp_ps2` (particles/colour_blend.hpp), `quat_mul_ps2`
// and `mat4_apply_ps2` (spline/vector_helpers.hpp).
#pragma once

#include <array>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// Rows 0 to 2 are `euler_to_matrix` of the angles, each angle with the
// exponent 255 first replaced by the largest finite float of its sign; row 3
// is (0, 0, 0, 1).
Ps2Mat4 matrix_from_euler_ps2(const std::array<Ps2Float, 3>& angles);

// v rotated by `angle` about `axis` (any length; it is made a unit first):
// q v q* with q = (n sin(angle / 2), cos(angle / 2)). An angle whose
// magnitude, two lowest bits cleared, is at most 0x3727C5AB (about 1e-5)
// returns v unchanged; w is always carried.
Ps2Vec rotate_about_axis_ps2(const Ps2Vec& v, Ps2Float angle, const Ps2Vec& axis);

// Whether the sphere (centre x, y, z and radius w, world units) lies outside
// the view cone of the record or beyond `far` along the view. The four tests
// run in order: behind the origin, beyond far, outside across axis 0,
// outside across axis 1.
bool sphere_outside_view(const ViewRecord& view, Ps2Float far, const Ps2Vec& sphere);

// The record's sixteen words as console floats, in their stored order.
std::array<Ps2Float, 16> view_record_words(const ViewRecord& view);

}  // namespace qz::game
