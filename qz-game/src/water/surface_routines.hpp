// The routines that animate the level's water surfaces as the console game
// does, bit for bit in console floats: the strips' texture scroll, the ring
// of eight colour points that turns with a strip's counter, the level pulse
// of a wave group and the fixed reshaping of a wave group's strip points.
// "Saturated" here: a word whose exponent field is 255 becomes the largest
// finite float of its sign; "flushed": a zero exponent reads as a zero of
// its sign.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// The texture scroll of one strip: two layers' (u, v) offsets and the
// colour counter (24 bits).
struct WaterScrollState {
    Ps2Float offset_a_u, offset_a_v, offset_b_u, offset_b_v;
    uint32_t counter = 0;
    friend bool operator==(const WaterScrollState&, const WaterScrollState&) = default;
};

// What a strip scrolls by.
struct WaterScrollDef {
    Ps2Float scale_a, scale_b;
    Ps2Float speed_a_u, speed_a_v, speed_b_u, speed_b_v;
    uint32_t counter_step = 0;
};

// One frame of a strip's scroll: each offset moved by speed x scale and
// brought back by one 1.0 when it leaves [-1, 1]; the counter stepped.
void water_strip_scroll_step(WaterScrollState& state, const WaterScrollDef& def);

// Point k (0..7) of the ring of radius r at counter a.
std::array<Ps2Float, 2> water_ring_point(uint32_t k, uint32_t a, Ps2Float r);
// The eight points in order, each component saturated.
std::array<std::array<Ps2Float, 2>, 8> water_strip_colours(uint32_t a, Ps2Float r);

// 0.5 + 0.5 sin(((a mod 64) - 32) pi / 32) in console floats.
Ps2Float water_level_value(uint32_t a);

// A wave group's strip points (x, y, z, w): z lowered by 0.45 into z and w,
// then each pair of points tilted by 0.05 one way and the next pair the
// other way, the phase carried from strip to strip.
using WaterStripPoints = std::vector<std::array<Ps2Float, 4>>;
void shape_wave_strips(std::vector<WaterStripPoints>& strips);

// The largest finite float of x's sign for an exponent field of 255.
constexpr Ps2Float water_saturate(Ps2Float x) {
    if (x.exponent() != 255) return x;
    return Ps2Float::from_bits(x.negative() ? 0xFF7FFFFFu : 0x7F7FFFFFu);
}

}  // namespace qz::game
