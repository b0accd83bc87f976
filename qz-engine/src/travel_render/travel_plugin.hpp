// The travel plug-in: the travel state (with the QZ_LANDING and
// QZ_TRAVEL_TRACE switches read once) and, in the first game's play mode,
// the travel systems in their places of the fixed step: the request system
// after the cut-scene frame and before the game tick, the tick system after
// the game tick and before the menus; the unload mark in the level unload.
#pragma once

#include <string>

#include "platform/src/app.hpp"

namespace qz::engine::travel_render {

inline constexpr const char* kTravelRequestSystem = "travel_request_system";
inline constexpr const char* kTravelTickSystem = "travel_tick_system";
inline constexpr const char* kTravelUnloadSystem = "travel_unload_system";

class TravelPlugin : public platform::Plugin {
public:
    std::string name() const override { return "TravelPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::travel_render
