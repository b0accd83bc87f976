// The compact view record the game logic tests objects against: the half-view
// tangents with their secants, the camera's three axes and its position.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

using formats::Ps2Float;

// Sixteen 32-bit words: tan_x, tan_y, sec_x, sec_y; the rotation, where word
// 4 + 3r + c is game-axis component r of the camera's right (c = 0), down
// (1) and forward (2) directions; the position in game axes times 1024.
struct ViewRecord {
    float tan_x = 0.0f;
    float tan_y = 0.0f;
    float sec_x = 1.0f;
    float sec_y = 1.0f;
    std::array<float, 9> rotation{};
    std::array<Ps2Float, 3> position{};

    // The words in their order, little-endian.
    std::array<uint8_t, 64> bytes() const;
    friend bool operator==(const ViewRecord&, const ViewRecord&) = default;
};

// From the camera's position and its unit forward, left and up directions
// (game axes, z up) and the two half-view tangents. Right is minus left and
// down minus up (the sign bit flipped, so 0 becomes -0); the position is
// scaled by 1024 by the console's exponent rule (a zero exponent gives a
// zero of its sign, an exponent of 246 or more the largest magnitude); the
// secants are sqrt(t * t + 1) in single precision.
ViewRecord view_frustum_record(const std::array<float, 3>& position, const std::array<float, 3>& forward,
                               const std::array<float, 3>& left, const std::array<float, 3>& up, float tan_x,
                               float tan_y);

// A console float times a power of two, 2^n, by its exponent field: zero
// stays a zero of its sign, an exponent that would pass 255 (the console's
// largest, an ordinary exponent there) saturates to the largest magnitude
// with the input's sign.
Ps2Float ps2_mul_pow2(Ps2Float x, uint32_t n);

// The four corners of an effect quad moved into the world: for corner p and
// component c, ((p.x B[0][c] + p.y B[1][c]) + p.z B[2][c]) + t[c], in single
// precision and in exactly that order (B stored row by row). The tick's
// overload over a 12-float list adds in another order and gives other bits.
std::array<std::array<float, 3>, 4> transform_quad_points(const std::array<std::array<float, 3>, 4>& points,
                                                          const std::array<float, 9>& basis,
                                                          const std::array<float, 3>& t);

}  // namespace qz::game
