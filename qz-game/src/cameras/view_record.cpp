/*
 * Packs a camera's pose and half-view tangents into the 64-byte record used for object tests, and
 * moves effect quads into the world. The record builder flips left and up into right and down,
 * takes the secants from the tangents and scales the position through the power-of-two helper.
 * Serialising then writes the fields out word by word. All of it depends on exact bits, so the
 * float operations must keep their order.
 */
#include "qz-game/src/cameras/view_record.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

float negated(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ 0x80000000u); }

float secant(float t) { return host::sqrt_f32(t * t + 1.0f); }

// Shifting out the low byte first gives little-endian output whatever the host's byte order.
void put_word(std::array<uint8_t, 64>& out, size_t word, uint32_t bits) {
    for (size_t i = 0; i < 4; ++i) at(out, word * 4 + i) = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

Ps2Float ps2_mul_pow2(Ps2Float x, uint32_t n) {
    const uint32_t e = x.exponent();
    const uint32_t sign = x.bits & formats::ps2::kSign;
    if (e == 0) return Ps2Float::from_bits(sign);
    if (e + n > 255) return Ps2Float::from_bits(sign | formats::ps2::kMagnitude);
    // Adding n to the exponent field cannot carry into the sign, because sums above 255 have
    // already returned. For 1.0 the exponent 127 becomes 137, which is 1024.0.
    return Ps2Float::from_bits(x.bits + (n << 23));
}

ViewRecord view_frustum_record(const std::array<float, 3>& position, const std::array<float, 3>& forward,
                               const std::array<float, 3>& left, const std::array<float, 3>& up, float tan_x,
                               float tan_y) {
    ViewRecord r;
    r.tan_x = tan_x;
    r.tan_y = tan_y;
    r.sec_x = secant(tan_x);
    r.sec_y = secant(tan_y);
    for (size_t row = 0; row < 3; ++row) {
        r.rotation[3 * row + 0] = negated(left[row]);
        r.rotation[3 * row + 1] = negated(up[row]);
        r.rotation[3 * row + 2] = forward[row];
        r.position[row] = ps2_mul_pow2(Ps2Float::from_host(position[row]), 10);
    }
    return r;
}

std::array<uint8_t, 64> ViewRecord::bytes() const {
    std::array<uint8_t, 64> out{};
    const float head[4] = {tan_x, tan_y, sec_x, sec_y};
    for (size_t i = 0; i < 4; ++i) put_word(out, i, std::bit_cast<uint32_t>(head[i]));
    for (size_t i = 0; i < 9; ++i) put_word(out, 4 + i, std::bit_cast<uint32_t>(rotation[i]));
    // The position is already in console bits and is written raw, since an exponent of 255 would
    // read as infinity or NaN in a host float.
    for (size_t i = 0; i < 3; ++i) put_word(out, 13 + i, position[i].bits);
    return out;
}

std::array<std::array<float, 3>, 4> transform_quad_points(const std::array<std::array<float, 3>, 4>& points,
                                                          const std::array<float, 9>& basis,
                                                          const std::array<float, 3>& t) {
    std::array<std::array<float, 3>, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const std::array<float, 3>& p = points[k];
        for (size_t c = 0; c < 3; ++c) {
            const float xy = p[0] * basis[c] + p[1] * basis[3 + c];
            const float xyz = xy + p[2] * basis[6 + c];
            out[k][c] = xyz + t[c];
        }
    }
    return out;
}

}  // namespace qz::game
