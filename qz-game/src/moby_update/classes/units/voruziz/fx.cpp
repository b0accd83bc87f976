// The glow sprite of the level-14 effect hooks (see fx.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

std::array<FxPoint, 4> fx_quad_corners(const FxTemplate& shape, const FxPoint& side, const FxPoint& up, float size,
                                       const FxPoint& centre, const FxPoint& offset) {
    std::array<FxPoint, 4> out{};
    for (uint64_t i = 0; i < 4; ++i)
        for (uint64_t k = 0; k < 3; ++k)
            at(at(out, i), k) = ((at(shape, i)[1] * at(up, k) + at(shape, i)[0] * at(side, k)) * size + at(centre, k)) +
                                at(offset, k);
    return out;
}

// Side is the horizontal perpendicular of the view direction d, and up is d cross side, so the
// quad stands square to d. With the centre at the origin and the eye at (10, 0, 0), d is (1, 0,
// 0), side (0, 1, 0) and up (0, 0, 1).
FxPrim fx_glow_quad(const FxPoint& eye, const FxPoint& centre, float half, const FxPoint& offset, uint32_t colour) {
    const FxPoint v = {eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
    const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    FxPoint d{};
    // With the eye exactly on the centre, d stays zero, so side and up are zero too and the four
    // corners coincide; dividing by the zero length would put NaN in them.
    if (vv != 0.0f) {
        const float n = host::sqrt_f32(vv);
        d = {v[0] / n, v[1] / n, v[2] / n};
    }
    const float flat = d[0] * d[0] + d[1] * d[1];
    FxPoint side{};
    if (flat != 0.0f) {
        const float n = host::sqrt_f32(flat);
        side = {-d[1] / n, d[0] / n, 0.0f / n};
    }
    const FxPoint up = {d[1] * side[2] - d[2] * side[1], d[2] * side[0] - d[0] * side[2], d[0] * side[1] - d[1] * side[0]};
    FxPrim prim;
    prim.corners = fx_quad_corners(kFxGlowTemplate, side, up, half, centre, offset);
    prim.uv = {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    prim.colours = {colour, colour, colour, colour};
    return prim;
}

}  // namespace qz::game
