// The recording fake of the travel's space scenes. Each call is kept by
// name, in order. The take-off starts when `take_off_starts` says so, every
// other start does not; each space step's frame ends with `space_outcome`;
// each flight step keeps whether the destination had loaded, and the
// `flight_ends_at`th (0: none) ends the flight.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qz-engine/src/travel_render/travel_systems.hpp"

namespace qz::engine::travel_render {

class RecordingTravelScenes final : public TravelScenes {
public:
    bool take_off_starts = false;
    int32_t space_outcome = game::space_outcome::kNone;
    size_t flight_ends_at = 0;
    std::vector<std::string> calls;
    std::vector<uint8_t> flight_loaded;  // the travel's loaded byte as each flight step saw it

    size_t count(std::string_view name) const {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
    }

    bool ship_travel_start(platform::World&, TravelState&, int32_t) override {
        calls.emplace_back("ship_travel_start");
        return false;
    }
    bool demo_scene_start(platform::World&, TravelState&, int32_t, uint64_t, bool) override {
        calls.emplace_back("demo_scene_start");
        return false;
    }
    bool landing_start(platform::World&, TravelState&) override {
        calls.emplace_back("landing_start");
        return false;
    }
    bool take_off_start(platform::World&, TravelState&, uint64_t) override {
        calls.emplace_back("take_off_start");
        return take_off_starts;
    }
    game::SpaceTravelFrame space_step(platform::World&, TravelState&, uint8_t) override {
        calls.emplace_back("space_step");
        game::SpaceTravelFrame frame;
        frame.outcome = space_outcome;
        return frame;
    }
    void flight_start(platform::World&, TravelState&, const TravelTransition&) override {
        calls.emplace_back("flight_start");
    }
    game::SpaceTravelFrame flight_step(platform::World&, TravelState& travel) override {
        calls.emplace_back("flight_step");
        flight_loaded.push_back(travel.space_loaded);
        game::SpaceTravelFrame frame;
        if (flight_ends_at != 0 && flight_loaded.size() == flight_ends_at) {
            frame.outcome = game::space_outcome::kFlightOver;
        }
        return frame;
    }
};

}  // namespace qz::engine::travel_render
