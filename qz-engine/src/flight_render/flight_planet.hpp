// The flight's effect primitives each frame: the planet quad ("flight
// planet", no fog) and the ship's set ("flight": its engine trails and its
// class's effect list), both on the flight view's layer 26, with the
// transition lump's FX textures and the planet picture of the flight's level.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/fog_state.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/water_render/bank_textures.hpp"

namespace qz::engine {
struct FlightRender;
}
namespace qz::engine::gameplay {
struct Play;
}

namespace qz::engine::flight_render {

inline constexpr uint32_t kFlightViewLayer = 26;
inline constexpr uint32_t kFlightPlanetTexture = 4;

// Marker of the flight view's camera: its transform gives the eye of the
// ship's effect list.
struct FlightCamera {};

// A fog uniform that replaces the level's for the flight's primitives.
struct FlightFogOverride {
    FogUniform uniform;
};

// The ship's share of the flight's primitives (its engine trails from the
// game side's ship state, its class's effect list): eye in console axes.
class FlightShipPrims {
public:
    virtual ~FlightShipPrims() = default;
    virtual std::vector<FxPrimGroup> ship_groups(const FlightRender& flight, const gameplay::Play& play,
                                                 const std::array<float, 3>& eye) = 0;
    // The effect lists' animation state, cleared while the flight view is inactive.
    virtual void clear_list_state() = 0;
};
// Neutral: no trails and no class effect list.
class FlightShipPrimsStandIn final : public FlightShipPrims {
public:
    std::vector<FxPrimGroup> ship_groups(const FlightRender&, const gameplay::Play&,
                                         const std::array<float, 3>&) override {
        return {};
    }
    void clear_list_state() override {}
};
struct FlightShipPrimsSlot {
    std::shared_ptr<FlightShipPrims> prims = std::make_shared<FlightShipPrimsStandIn>();
};

// The flight textures of a transition lump (none: no lump): the FX texture
// table made exactly four entries long, then the planet picture of `level`
// (an empty entry when it does not read). Errors go to standard error as
// "flight: FX textures: {}" and "flight: planet picture {}: {}".
FxTextureList flight_textures(const std::vector<uint8_t>* lump, int32_t level);

// The planet quad: the four corners, texture (0, 0) (1, 0) (0, 1) (1, 1),
// full console colour, planet texture, blend 0.
FxPrimGroup flight_planet_group(const std::array<std::array<float, 3>, 4>& corners);

void flight_planet_system(platform::World& w);

inline constexpr const char* kFlightPlanetSystem = "flight_planet_system";

}  // namespace qz::engine::flight_render
