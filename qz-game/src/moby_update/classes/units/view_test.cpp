#include "qz-game/src/moby_update/classes/units/view_test.hpp"

#include "qz-game/src/core/host_math.hpp"

namespace qz::game::units {

void billboard_quad(BillboardQuadOut& out, const BillboardQuadIn& quad) {
    static constexpr std::array<std::array<float, 3>, 4> kOffsets = {
        {{1.0f, -1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}}};
    const std::array<float, 3>& n = quad.facing;
    const float length = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    std::array<float, 3> u{};
    if (length != 0.0f) u = {n[0] / length, n[1] / length, n[2] / length};
    for (size_t k = 0; k < 4; ++k) {
        const std::array<float, 3>& o = kOffsets[k];
        const float along = o[0] * u[0] + o[1] * u[1] + o[2] * u[2];
        for (size_t i = 0; i < 3; ++i) out.corners[k][i] = quad.centre[i] + quad.half_size * (o[i] - along * u[i]);
    }
    out.uv = {{{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}};
}

}  // namespace qz::game::units
