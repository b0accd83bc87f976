// The program's transition lump: the slot that the flight sky, the flight's
// planet and sounds and the travel HUD read is filled with the process-wide
// lump the first time travel needs it (a transition under way, the travel
// HUD claimed or the flight view running). A lump that cannot be read says
// so once and leaves the slot empty for the rest of the run.
#pragma once

#include <functional>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/travel_render/travel_tables.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"

namespace qz::engine::travel_render {

inline constexpr platform::SystemLabel kTransitionLumpSystem{"transition_lump_system"};

// Where the lump comes from (the process-wide one by default); asked once.
struct TransitionLumpSource {
    std::function<SharedTransitionLump()> load = transition_table;
    bool asked = false;
};

// Whether travel needs the lump this frame.
bool transition_lump_wanted(const gameplay::TravelState* travel, const FlightRender* flight);

void transition_lump_system(platform::World& w);

// The empty slot, the source and the system (in First, so every reader of
// the frame finds the lump).
class TransitionLumpPlugin : public platform::Plugin {
public:
    std::string name() const override { return "TransitionLumpPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::travel_render
