// The water pump's own words in the hero record: the surface's move between
// the two cuboids of a use, and the pump's two countdowns.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// The surface's progress between the two cuboids of a use and its speed.
struct HydroMove {
    uint8_t stage = 0;  // 0 rising, 1 moving, 2 settling
    Ps2Float blend{};
    Ps2Float blend_speed{};
    int32_t from = 0, to = 0;  // the cuboid indices
    friend bool operator==(const HydroMove&, const HydroMove&) = default;
};

// The pump's block: the ticks a broken-off use still waits (100 after a
// cancel), the ticks to the next drip, and the water move of the use.
struct PumpState {
    int32_t hydro_wait = 0;
    int32_t drip_wait = 0;
    HydroMove move{};
    friend bool operator==(const PumpState&, const PumpState&) = default;
};

}  // namespace qz::game
