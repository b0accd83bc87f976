// One tick of space travel: the frame initialised, the mode's work (fading
// to black, the starting tick with its sound request, the running scene of
// the sequence's kind), then the fade and the kind and elapsed ticks
// published to the game state.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

// The running scenes of each kind and the fly-away's preparation.
class SpaceKindSteps {
public:
    virtual ~SpaceKindSteps() = default;
    // Take-off, landing and the weapon demonstration.
    virtual void scene_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) = 0;
    virtual void fly_away_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) = 0;
    virtual void flight_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame) = 0;
    virtual void fly_away_prepare(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame) = 0;
};

// Whether a sequence is running (the mode is not idle).
bool is_space_travel_active(const SpaceTravel& travel);

// One tick; `echo` comes back in the frame unchanged. A fade of length 0
// divides by zero and stops the program (no starter enters one).
SpaceTravelFrame space_travel_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, uint8_t echo,
                                   SpaceKindSteps& steps);

}  // namespace qz::game
