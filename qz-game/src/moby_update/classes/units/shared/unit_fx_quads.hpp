// Effect items of the units: the small glows whose points the owning moby
// keeps in its block, and the square quads that face a point.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct MobyRecord;

// One small green glow for each index of [first, end): size 0.1, pushed
// 0.08 toward the camera, at the point whose x, y and z are the private
// words at 112 + 16 i, 116 + 16 i and 120 + 16 i. None when end <= first.
// A point past the block stops at the range check.
FxBillboards glow_items_from_pvars(const MobyRecord& moby, uint32_t first, uint32_t end);

inline constexpr uint32_t kUnitGlowColour = 0x2528AA28u;

// A square quad at centre + offset facing the facing point: D the unit
// direction to the facing point, R = D x up normalised, W = D x R; corners
// c + o + s (-R + W), c + o + s (-R - W), c + o + s (R + W), c + o + s (R - W)
// with uvs (0, 0), (0, 1), (1, 0), (1, 1) and the colour on all four. A zero
// D or R stays zero (a facing point at the centre puts every corner at
// c + o). Plain single precision.
void billboard_quad(FxPrim& out, const std::array<float, 3>& centre, const std::array<float, 3>& facing,
                    const std::array<float, 3>& up, float half_size, const std::array<float, 3>& offset,
                    uint32_t colour);

// Quad i of a 32-quad band about a centre: with theta(n) = n * 6.28318 *
// 0.03125 - 3.14159 (those float constants, so the band closes only as
// nearly as they allow) and Q(theta) = centre + radius cos theta R0 +
// radius sin theta R1, the corners Q(theta(i)) + (1 - beta) R2,
// Q(theta(i)) + (1 + beta) R2, Q(theta(i + 1)) + (1 - beta) R2 and
// Q(theta(i + 1)) + (1 + beta) R2; R0, R1, R2 the first three rows of the
// matrix. Uvs (0.5, 0), (0.5, 1), (0.5, 0), (0.5, 1), colour (128, 128, 64,
// 96) on all four. Plain single precision, host sine and cosine.
inline constexpr uint32_t kRingBandColour = 0x60408080u;
FxPrim ring_quad(uint32_t i, float beta, const std::array<std::array<float, 3>, 3>& rows,
                 const std::array<float, 3>& centre, float radius);

// The transporter pad's beam: the 32 quads of the same band, with the pad's
// own grouping of the sums: Q = radius (cos theta R0 + sin theta R1) and the
// corners (centre + Q) + (1 -+ beta) R2; uvs and colour as the band's.
std::vector<FxPrim> beam_ring_items(float beta, const std::array<std::array<float, 3>, 3>& rows,
                                    const std::array<float, 3>& centre, float radius);

}  // namespace qz::game
