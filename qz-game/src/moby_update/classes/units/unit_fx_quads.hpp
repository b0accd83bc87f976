// Effect items of the units: the small glows whose points the owning moby
// keeps in its block, and the square quads that face a point.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/scheduler/fx_items.hpp"
#include "qz-game/src/moby_update/scheduler/unit_hooks.hpp"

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

}  // namespace qz::game
