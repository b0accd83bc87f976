// Free-fly mode: while it is on, the pad moves a point through the level
// instead of reaching the game logic, and the hero is put at that point
// after every tick.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::gameplay {

// What free-fly mode keeps of the chosen pad: its buttons and its left
// stick as (byte - 127.5) / 127.5 per axis, clamped to -1..1.
struct FreeFlyInput {
    uint16_t buttons = 0;
    std::array<float, 2> stick{};
    friend bool operator==(const FreeFlyInput&, const FreeFlyInput&) = default;
};
FreeFlyInput free_fly_input(const game::PadFrame& pad);

// The point after one tick: 0.6 a tick with R2 held, else 0.2; the stick
// pushed up moves it away from the camera (horizontally), pushed right to
// the camera's right; R1 (or else cross) raises it and L1 lowers it. The
// camera's non-finite coordinates count as the largest finite float of
// their sign; the horizontal distance is floored at 0.001.
std::array<float, 3> free_fly_step(const std::array<float, 3>& point, const std::array<float, 3>& camera,
                                   const FreeFlyInput& input);

// The hero's position at the point: a coordinate whose exponent bits are
// zero becomes a zero of its sign; the fourth component is 0.
formats::Ps2Vec free_fly_hero_position(const std::array<float, 3>& point);

}  // namespace qz::engine::gameplay
