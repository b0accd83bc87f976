// The sky of a ship flight: the sky block of the transition lump, built once
// per flight from a copy kept across flights, its shells centred on the
// flight camera and turned with its heading, drawn by the sky camera while
// the flight lasts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/app.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/level/bank_textures.hpp"
#include "qz-engine/src/world/sky_level.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

// The flight view's state: the travel tick fills its view fields at each
// flight step; the flight sky, the flight's effect primitives and the
// flight's HUD read them. The flight view's plug-in holds it.
struct FlightRender {
    uint8_t active = 0;  // 1 while the flight view is shown
    uint32_t mode = 0;   // 2: a flight without a flight sky
    std::array<float, 3> camera_position{};  // console axes
    float heading = 0.0f;                    // radians
    std::vector<std::pair<platform::Entity, uint64_t>> sky_shells;
    std::shared_ptr<const SkyLevelData> sky_cache;
    // The sky was built for this flight (so a sky without shells is not
    // built again every frame).
    uint8_t sky_built = 0;

    // The flight's HUD: its frame count (one a frame while the flight view
    // runs), the caption's alpha (0: no caption) and the level (0 to 18)
    // whose caption and planet it shows, and the caption and icon pictures
    // as they were read (a cache without a picture is read again).
    uint64_t frame_counter = 0;
    int32_t caption_alpha = 0;
    int32_t transition = 0;
    struct CaptionCache {
        int32_t transition = 0;
        uint32_t language = 0;
        std::shared_ptr<const formats::RgbaPicture> picture;
    };
    CaptionCache caption_cache;  // no picture: none read yet
    std::array<std::shared_ptr<const formats::RgbaPicture>, 2> icon_cache;

    // The flight's effect primitives: the planet set and the ship set (the
    // engine trails and the ship class's effect list), the textures they
    // sample (the four FX textures of the transition lump, then the planet
    // picture of `textures_transition`), and the view fields they are built
    // from (console axes).
    FxPrimCache planet_prims;
    FxPrimCache ship_prims;
    FxTextureList textures;
    int32_t textures_loaded = 0;  // 1: `textures` are of `textures_transition`
    int32_t textures_transition = 0;
    uint16_t ship_class = 0;  // 530 to 537
    std::array<float, 16> ship_matrix{};
    bool planet_prim_present = false;
    std::array<std::array<float, 3>, 4> planet_prim{};
    float camera_fov = 0.0f;
    bool trails_on = false;
};

// The global transition lump, unpacked, once it is loaded (the slot stays
// empty without one: no flight sky).
struct TransitionLumpSlot {
    std::shared_ptr<const std::vector<uint8_t>> lump;
};

struct FlightShell {
    uint64_t shell = 0;
};

inline constexpr uint32_t kFlightSkyLayer = 31;

// The flight sky of a transition lump: its sky block parsed and its textures
// decoded (level -1, no star records). Errors: "sky: ..." for the block and
// its parse, "sky textures: ..." for the decoding.
Res<SkyLevelData> read_flight_sky(formats::Bytes lump);

// Shell n's placement for the camera's heading: rotation Rz(-pitch) Ry(yaw),
// yaw = heading + the shell's offset within [-pi, pi) (shells past 5: no
// turn), and its scale.
struct FlightShellPlace {
    float pitch = 0, yaw = 0, scale = 1;
    platform::Quat rotation;
};
FlightShellPlace flight_shell_place(uint64_t shell, float heading);

void draw_flight_sky(platform::World& world);

}  // namespace qz::engine
