/*
 * Installs the travel state, the scene player and the audio outlets as resources, then registers
 * the travel systems when play mode is on. The scene player gets an adapter that forwards its
 * flight requests to the flight view's queue. The ordering constraints put one system on each side
 * of the fixed step's game tick and two more ahead of the visibility propagation.
 */
#include "qz-engine/src/travel_render/travel_plugin.hpp"

#include "core/src/checked.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/flight_render/flight_requests.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/travel_render/space_actors.hpp"
#include "qz-engine/src/travel_render/travel_scenes.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"

namespace qz::engine::travel_render {

using namespace qz::platform;

namespace {

// The travel scenes' flight requests go to the flight view's queue.
class FlightViewRequests final : public FlightRequests {
public:
    void queue_flight_request(uint32_t kind, uint32_t sound) override {
        // The queue takes a signed sound, so the value is carried over by its bits: 0xffffffff
        // arrives as -1.
        flight_render::queue_flight_request(kind, game::wrapping_cast<int32_t>(sound));
    }
};

}  // namespace

void TravelPlugin::build(App& app) {
    // Only the exact text 1 turns a switch on; an unset variable or a text such as true leaves it
    // false.
    const bool landing = env_raw("QZ_LANDING") == std::optional<std::string>("1");
    const bool trace = env_raw("QZ_TRAVEL_TRACE") == std::optional<std::string>("1");
    app.insert_resource(travel_state_new(landing, trace));
    app.insert_resource(
        TravelScenesSlot{std::make_shared<TravelScenesPlay>(std::filesystem::path{}, std::make_shared<FlightViewRequests>())});
    app.insert_resource(TravelOutletsSlot{std::make_shared<TravelAudioOutlets>()});
    // The three resources are in place in either mode, so a lookup finds them even when no travel
    // system is registered.
    if (!play_mode_enabled()) return;
    app.add_system(level_schedule::LevelUnload, make_system(kTravelUnloadSystem, travel_unload_system));
    app.add_system(schedule::FixedUpdate, make_system(kTravelRequestSystem, travel_request_system)
                                              .after_if_present(gameplay::SceneFrameSet)
                                              .before(gameplay::GameTick));
    app.add_system(schedule::FixedUpdate, make_system(kTravelTickSystem, travel_tick_system)
                                              .after(gameplay::GameTick)
                                              .before_if_present(gameplay::MenuFrameSet));
    // The space actors follow the scene, then the level cameras follow the
    // travel screen's background; the hiding runs after both.
    app.add_system(schedule::PostUpdate, make_system(kTravelActorsSystem, travel_actors_system)
                                             .before(kTravelLayerSwitch)
                                             .before(platform::visibility_set::Propagate));
    // The order of these two systems is stated from both ends, so swapping them means editing
    // both; reversing one alone would make a cycle.
    app.add_system(schedule::PostUpdate, make_system(kTravelLayerSwitch, travel_layer_switch)
                                             .after(kTravelActorsSystem)
                                             .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine::travel_render
