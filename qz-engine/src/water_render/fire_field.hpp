// The fire field's drawing state, made at the start of a level that has a
// fire field: the level's fire-field table, the fog in force at the start,
// one image slot per FX texture of the level (empty until the fire-field
// draw loads the ones it uses) and the draws it makes.
#pragma once

#include <optional>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/fog_state.hpp"
#include "qz-engine/src/water_render/level_water.hpp"

namespace qz::engine {

struct FireFieldDraw {
    FireFieldTable field;
    FogUniform fog;
    std::vector<std::optional<platform::ImageHandle>> images;
    std::vector<platform::Entity> draws;
};

// LevelStartup: FireFieldDraw for a level with a fire field, with the
// frame's fog when the fog state has set one, else the level's own; the
// image slots follow the level's FX texture table (none without a particle
// bank). A level without a fire field gets nothing.
void setup_fire_field(platform::World& world);

}  // namespace qz::engine
