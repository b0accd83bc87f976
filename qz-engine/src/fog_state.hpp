// The level's linear depth fog and the 32-byte uniform the fogged materials read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/level/level_settings.hpp"

namespace qz::engine {

// The level's fog as the level settings give it.
using LevelFog = formats::LevelFog;
using FogRecord = LevelFog;

// Two vectors of four floats: colour (r, g, b, enabled) and the ramp
// (slope, intercept, far value, near value).
struct FogUniform {
    std::array<float, 4> colour{};
    std::array<float, 4> ramp{};
};
static_assert(sizeof(FogUniform) == 32);

// Reads QZ_FOG on every call: exactly "0" (trimmed) turns the fog off.
// A record whose far equals its near gives non-finite ramp terms.
FogUniform fog_uniform_from_level(const FogRecord& fog);

// The level fog as the world renderers read it; replaced for every new level.
struct GameFog {
    FogUniform uniform;
    LevelFog fog;
    uint32_t far_depth = 2048000;  // console depth units handed to the view and particle routines
};
GameFog game_fog(const LevelFog& fog);

// What the fog state of a level is built from: the gameplay file's fog zones
// and static point lights, and the level collision for the underwater test.
struct FogWorld {
    formats::FogZones zones;
    formats::PointLights point_lights;
    std::optional<formats::LevelCollision> collision;
};
// The fog state's per-level settings (a resource, replaced on level switches).
struct FogSettings {
    FogWorld world;
    LevelFog fog;
};
FogSettings fog_settings_new(FogWorld world, const LevelFog& fog);

// Six comma-separated decimal numbers (each trimmed), or nothing.
std::optional<std::array<float, 6>> parse_camera_numbers(std::string_view text);

}  // namespace qz::engine
