// The flight's effect primitives each frame: the planet quad ("flight
// planet", no fog) and the ship's set ("flight": its engine trails and its
// class's effect list), both on the flight view's layer 26, with the
// transition lump's FX textures and the planet picture of the flight's level.
// The eye is the game camera's (the level camera that the travel layer
// switch puts on the flight view's layer).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/fx_draw/fx_geometry.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"
#include "qz-engine/src/level/bank_textures.hpp"

namespace qz::engine {
struct FlightRender;
}
namespace qz::engine::gameplay {
struct Play;
}
namespace qz::game {
struct GameState;
}

namespace qz::engine::flight_render {

inline constexpr uint32_t kFlightViewLayer = 26;
inline constexpr uint32_t kFlightPlanetTexture = 4;

// A fog uniform that replaces the level's for the flight's primitives.
struct FlightFogOverride {
    FogUniform uniform;
};

// The ship's share of the flight's primitives (its engine trails from the
// game side's ship state, its class's effect list from the level's effect
// lists): eye in console axes.
class FlightShipPrims {
public:
    virtual ~FlightShipPrims() = default;
    virtual std::vector<FxPrimGroup> ship_groups(const FlightRender& flight, const gameplay::Play& play,
                                                 const LevelFxMeshes* meshes, const std::array<float, 3>& eye) = 0;
    // The effect lists' animation state, cleared while the flight view is inactive.
    virtual void clear_list_state() = 0;
};

// The ship's share as the flight view draws it: with `trails_on` the two
// trails of the game state's trail ring in the colours of its ship variant
// (held to 0..2), as one group in the flight's texture; with bit 0 of the
// view's mode the effect list of the flying ship's class (class 530 the
// first list), frozen in the state's uvs, in texture 1. A class below the
// first list, past the lists or without one has no effect list.
std::vector<FxPrimGroup> flight_ship_groups(const FlightRender& flight, const game::GameState& game,
                                            const LevelFxMeshes* meshes, const std::array<float, 3>& eye,
                                            FxReflectionState& list_state);

class FlightShipPrimsLevel final : public FlightShipPrims {
public:
    std::vector<FxPrimGroup> ship_groups(const FlightRender& flight, const gameplay::Play& play,
                                         const LevelFxMeshes* meshes, const std::array<float, 3>& eye) override;
    void clear_list_state() override { list_state_ = {}; }
    const FxReflectionState& list_state() const { return list_state_; }

private:
    FxReflectionState list_state_;
};
struct FlightShipPrimsSlot {
    std::shared_ptr<FlightShipPrims> prims = std::make_shared<FlightShipPrimsLevel>();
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
