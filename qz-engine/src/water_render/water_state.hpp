// The water renderer's state as its neighbours read it: the level's water
// bodies and the under-water look selector the renderer stores. The water
// renderer's plug-in owns the resource; until it inserts one, readers find
// none and take their no-water path.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/water/water_bodies.hpp"

namespace qz::engine {

struct WaterState {
    std::optional<game::WaterBodies> bodies;
    int32_t selector = -1;  // negative: no look chosen
};

}  // namespace qz::engine
