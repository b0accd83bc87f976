// The glow sprite of the level-14 effect hooks: one square textured quad
// around a point, turned to face the viewpoint, its v axis tilted toward
// world up. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

using FxPoint = std::array<float, 3>;
using FxTemplate = std::array<std::array<float, 2>, 4>;  // (u, v) of corners 0..3

// The glow's corners in the quad's axes: (-1, 1), (-1, -1), (1, 1), (1, -1).
inline constexpr FxTemplate kFxGlowTemplate = {{{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}}};

// Corner i = ((v_i up + u_i side) size + centre) + offset, lane by lane.
std::array<FxPoint, 4> fx_quad_corners(const FxTemplate& shape, const FxPoint& side, const FxPoint& up, float size,
                                       const FxPoint& centre, const FxPoint& offset);

// The glow of half-size `half` at centre + offset facing `eye` (the facing
// measured from the centre), uvs (0, 0), (0, 1), (1, 0), (1, 1) and the
// colour (R in the low byte) on all four corners. A view straight down or up
// collapses the quad onto centre + offset.
FxPrim fx_glow_quad(const FxPoint& eye, const FxPoint& centre, float half, const FxPoint& offset, uint32_t colour);

// A viewpoint lane for the effect hooks: a word whose exponent bits are all
// ones becomes the largest finite value of its sign.
constexpr formats::Ps2Float fx_finite_word(formats::Ps2Float v) {
    if (((v.bits >> 23) & 0xFFu) != 0xFFu) return v;
    return formats::Ps2Float::from_bits((v.bits & 0x80000000u) | 0x7F7FFFFFu);
}

}  // namespace qz::game
