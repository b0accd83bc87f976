// The work the ripple step and the blend do on one body's grids, in two
// forms that give the same words: point by point, and four points at a time
// in console lanes (on hosts where `water_lanes::water_lanes_available`).
// The step and the tick take the lanes where they can.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"

namespace qz::game {

// The sixteen rows of own points of `out` from the eight neighbours'
// quarters in `newest`, less the point's old value in `out`, damped by a
// sixteenth from `threshold` on. `lanes` on a host without them runs the
// point-by-point form.
void ripple_step_grid(std::span<const uint32_t, kWaterGridPoints> newest, std::span<uint32_t, kWaterGridPoints> out,
                      uint32_t threshold, bool lanes);

// blend = t x previous + s x newest, point by point.
void ripple_blend_grid(std::span<const uint32_t, kWaterGridPoints> previous,
                       std::span<const uint32_t, kWaterGridPoints> newest, std::span<uint32_t, kWaterGridPoints> blend,
                       Ps2Float t, Ps2Float s, bool lanes);

}  // namespace qz::game
