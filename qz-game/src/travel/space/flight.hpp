// The flight between planets: star-field scenes of four variants played one
// after another (never the same twice running) until the destination has
// loaded, then the arrival scene in which the destination planet grows on
// screen. Each tick feeds the flight view: the ship's joint matrix, the star
// drift, the planet quad, a brightness ramp and the ship's engine trails.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

// The four corners of the planet quad scaled by `scale` and moved to
// `point` (a product and a sum in plain floats for each component).
std::array<std::array<float, 3>, 4> planet_quad(const std::array<std::array<float, 3>, 4>& corners, float scale,
                                                const std::array<float, 3>& point);

// The planet's scale of destination planet `planet` (1.0 from 19 on).
float flight_planet_scale(uint32_t planet);

// The next variant after `variant`: one step of the seed, then (variant +
// draw mod 3 + 1) and 3, so never the same one.
uint64_t next_flight_variant(uint64_t variant, uint32_t& seed);

// One running tick of the flight. Empties both deferred-call lists first.
void flight_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame);

}  // namespace qz::game
