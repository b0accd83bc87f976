// Rotation matrices of euler_to_matrix for many x angles that share their y
// and z angles (a fan of blades, a stack of squares turned about one axis):
// the y and z turns are worked out once, and each matrix is formed row by
// row with only the products whose factor is not the constant 0 or 1 of a
// turn matrix. The bits are those of euler_to_matrix(x, y, z).
#pragma once

#include <array>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

class Ps2EulerTurns {
public:
    Ps2EulerTurns(Ps2Float y, Ps2Float z);
    // euler_to_matrix(x, y, z).
    Ps2Mat34 matrix(Ps2Float x) const;
    // Rows 1 and 2 of matrix(x), without forming row 0.
    std::array<Ps2Vec, 2> side_rows(Ps2Float x) const;

private:
    bool turn_y_ = false, turn_z_ = false;
    Ps2Float y_sin_{}, y_cos_{}, y_neg_sin_{};
    Ps2Float z_sin_{}, z_cos_{}, z_neg_sin_{};
};

}  // namespace qz::formats
