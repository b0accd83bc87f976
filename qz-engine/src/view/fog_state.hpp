// The level's linear depth fog and the 32-byte uniform the fogged materials read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/app.hpp"
#include "platform/src/math.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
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

// ---- The fog of the frame ------------------------------------------------------

// The fog a fog event of kind 3 switches to.
inline constexpr FogRecord kGasFog{0.0f, 131072.0f, 255.0f, 0.0f, {64, 96, 64}};
// The fog of a space flight; its far value is 0 during transition step 4.
FogRecord flight_fog(uint32_t transition_step);
inline constexpr uint32_t kFarDepth = 2048000;
inline constexpr uint32_t kUnderwaterFarDepth = 262144;

// The segment query of the under-water probe (flags 18), and the surface
// height of the water at a hit point (none: no water there).
struct UnderwaterQueries {
    // The hit point and its surface word (set on a hit); none without a hit.
    using Segment =
        std::function<std::optional<formats::Ps2Vec>(const formats::Ps2Vec& from, const formats::Ps2Vec& to,
                                                     uint32_t& surface)>;
    using SurfaceHeight = std::function<std::optional<formats::Ps2Float>(const formats::Ps2Vec& hit)>;
    Segment segment;
    SurfaceHeight surface_height;  // none: the hit's own height is the surface
};
inline constexpr uint32_t kUnderwaterProbeFlags = 18;
inline constexpr int kUnderwaterProbeQueries = 6;
// Whether the camera at `p` (game axes) is under water: none when the probe
// finds no surface (no hit, or six hits passed through); the flag then keeps
// its value.
std::optional<bool> underwater_probe(const formats::Ps2Vec& p, const UnderwaterQueries& queries);
// A surface that the probe passes through: any of bits 0-4 or bit 31 set.
constexpr bool probe_passes_through(uint32_t surface) { return (surface & 0x8000001Fu) != 0; }
// p.z < surface + 0.04 in console floats, false when both have zero exponents.
bool below_water_surface(formats::Ps2Float z, formats::Ps2Float surface);

// The under-water look a water-state selector gives (fog colour, tint);
// none for a negative selector.
struct UnderwaterLookChoice {
    std::array<uint8_t, 3> fog_colour{};
    std::array<uint8_t, 4> tint{};
    friend bool operator==(const UnderwaterLookChoice&, const UnderwaterLookChoice&) = default;
};
std::optional<UnderwaterLookChoice> underwater_look_for(int32_t selector);

// The lines the fog state prints.
std::string underwater_line(bool on, const std::array<float, 3>& position);
std::string fog_zone_line(uint64_t zone, uint32_t flags, float t, const FogRecord& fog);
inline constexpr const char* kFogZoneLeftLine = "fog zone: left (the level fog keeps its last values)";

// ---- The developer camera path ------------------------------------------------

// A straight flight of every world camera from one placement (eye, target,
// game axes) to another over `frames` frames.
struct CameraPath {
    std::array<float, 6> start{};
    std::array<float, 6> end{};
    uint64_t frames = 120;
};
struct CameraPathRead {
    std::optional<CameraPath> path;
    std::optional<std::string> error;  // the line for a malformed QZ_CAM_PATH
};
// QZ_CAM_PATH (two placements separated by ";", further pieces ignored) and
// QZ_CAM_PATH_FRAMES (unset, empty or unparsable: 120; 0 becomes 1).
CameraPathRead read_camera_path(std::optional<std::string> path, std::optional<std::string> frames);
// The camera transform of the path at a frame number.
platform::Transform camera_path_transform(const CameraPath& path, uint64_t frame);
// Update: every world camera follows the path.
void camera_path_system(platform::World& world);

}  // namespace qz::engine
