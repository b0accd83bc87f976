// Pieces of the captured creature's tick: its orientation as a quaternion
// and back, the slerp of the draw-in turn, the scale of the class's spawn
// template and the group member a kind-8 creature hands over to. Plain
// single precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qz::game {

struct ServicesContext;

using Quat = std::array<float, 4>;  // x, y, z, w
using Rows3 = std::array<std::array<float, 3>, 3>;

// The quaternion of a rotation's rows (the inverse of the rotation-matrix
// rule): the trace case, else the case of the largest diagonal entry; the
// result divided by its length, (0, 0, 0, 1) for a zero one.
Quat quat_from_matrix(const Rows3& m);

// The rotation rows of a unit quaternion (the inverse of quat_from_matrix).
Rows3 rows_of_quat(const Quat& q);

// From a toward b (taken the short way) by t, normalised: a linear blend
// when the two are closer than 0.9995.
Quat quat_slerp(const Quat& a, Quat b, float t);

// Each row divided by its length; a zero row stays zero.
Rows3 normalize_rows3(const Rows3& m);

// The scale of the moby's class spawn template (0 without one); a
// non-finite one becomes the largest finite float of its sign.
float class_base_scale(const ServicesContext& ctx, uint64_t row);

// The first class-668 member of the moby's group at state 126 or below;
// every later one replaces it when a fresh draw's (n mod 255) is odd, so
// only the second and later candidates draw.
std::optional<uint64_t> group_pick_668(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
