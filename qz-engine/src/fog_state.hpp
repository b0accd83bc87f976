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
// The fog state's per-level settings (a resource, made anew for every level);
// only the fog-zone and underwater logic changes it.
struct FogSettings {
    bool in_zone = false;  // the camera was inside a fog zone at the last report
    uint64_t zone_index = 0;
    bool placement_seen = false;  // a hero-placement notice of the game state was seen
    uint64_t placement_frame = 0;
    bool fog_request_seen = false;  // a fog request of the game state was seen
    uint64_t fog_request_frame = 0;
    formats::FogZones zones;
    formats::PointLights point_lights;
    std::optional<formats::LevelCollision> collision;  // for the underwater probe
    std::array<uint8_t, 4> tint{24, 48, 144, 64};      // the underwater screen tint, r g b a
    FogRecord underwater_fog{0.0f, 32768.0f, 255.0f, 48.0f, {24, 48, 144}};
    uint32_t event_saved = 0;  // 1 while saved_fog holds the record a fog event replaced
    FogRecord saved_fog{};
    uint32_t event_cursor = 0;  // sequence number of the last fog event handled
    FogRecord current_fog{};    // the fog in force when the camera is not under water
    float zone_t = 0.0f;
    bool underwater = false;
    bool zones_enabled = true;
    uint8_t underwater_mode = kUnderwaterDetect;

    static constexpr uint8_t kUnderwaterNever = 0;
    static constexpr uint8_t kUnderwaterAlways = 1;
    static constexpr uint8_t kUnderwaterDetect = 2;
};
// Moves the level's tables in and starts from its fog; reads QZ_FOG_ZONES
// (exactly "0", trimmed, turns the zones off) and QZ_UNDERWATER ("1" forces
// under water, "0" never, anything else detects) once per call.
FogSettings fog_settings_new(FogWorld world, const LevelFog& fog);

// Six comma-separated decimal numbers (each trimmed), or nothing.
std::optional<std::array<float, 6>> parse_camera_numbers(std::string_view text);

}  // namespace qz::engine
