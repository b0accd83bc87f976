// Travel between planets on the engine side. Requests from the menus, the
// cut scenes and travel itself wait on the process-wide travel queue; once
// per fixed step, before the game tick, the request system turns them into
// a transition (the ordered steps from one level to the next), a ship
// travel start or a vendor demo scene, and enters a switched level with its
// landing. After the game tick the tick system runs the transition's steps
// one by one (the fade, the story cards, the movies, the background load,
// the flight, the hand-over to the level switch) or, with none pending,
// starts the take-off and steps the running space scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/level/space_transition.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::engine::travel_render {

using gameplay::TravelState;
using gameplay::TravelTransition;

// The vendor's demo scene has ended or could not start; the vendor screen
// takes the mark (read and cleared) and leaves its demo.
void set_travel_demo_ended();
bool take_travel_demo_ended();

// The space scenes travel plays through the game side's space travel: the
// scene files, the services context over the running level and the step
// output's way into the camera, the actors and the audio. `World` is the
// running world; each call works on `travel`.
class TravelScenes {
public:
    virtual ~TravelScenes() = default;
    // Ship travel to `level`: true for a revisit of the current planet (its
    // landing replays), false for the fly-away towards `level`.
    virtual bool ship_travel_start(platform::World& w, TravelState& travel, int32_t level) = 0;
    // The demo scene `scene` in moby `moby`'s frame (the gold upgrade's
    // placement when `gold`); false when the scene could not be loaded.
    virtual bool demo_scene_start(platform::World& w, TravelState& travel, int32_t scene, uint64_t moby,
                                  bool gold) = 0;
    // The landing on the level just entered; whether a landing scene runs.
    virtual bool landing_start(platform::World& w, TravelState& travel) = 0;
    // The take-off with space scene `scene`; false when the scene is missing.
    virtual bool take_off_start(platform::World& w, TravelState& travel, uint64_t scene) = 0;
    // One step of the running space scene, its output applied.
    virtual game::SpaceTravelFrame space_step(platform::World& w, TravelState& travel, uint8_t tick_ran) = 0;
    // The transition's flight: its start, and one step with its output applied.
    virtual void flight_start(platform::World& w, TravelState& travel, const TravelTransition& transition) = 0;
    virtual game::SpaceTravelFrame flight_step(platform::World& w, TravelState& travel) = 0;
};

// No space scene is played: ship travel flies away without a scene, no demo,
// take-off or landing scene starts, a scene step reports nothing and the
// flight ends at its first step.
class NoTravelScenes final : public TravelScenes {
public:
    bool ship_travel_start(platform::World&, TravelState&, int32_t) override { return false; }
    bool demo_scene_start(platform::World&, TravelState&, int32_t, uint64_t, bool) override { return false; }
    bool landing_start(platform::World&, TravelState&) override { return false; }
    bool take_off_start(platform::World&, TravelState&, uint64_t) override { return false; }
    game::SpaceTravelFrame space_step(platform::World&, TravelState&, uint8_t) override { return {}; }
    void flight_start(platform::World&, TravelState&, const TravelTransition&) override {}
    game::SpaceTravelFrame flight_step(platform::World&, TravelState&) override;
};

struct TravelScenesSlot {
    std::shared_ptr<TravelScenes> scenes = std::make_shared<NoTravelScenes>();
};

// The transition for leaving the current level for `destination`, as the
// step plan builds it from the progress record and the game state.
TravelTransition build_transition(const StartState& start, int32_t destination, const game::GameState& game);

// The steps and run states as the log lines print them.
std::string transition_step_text(const formats::TransitionStep& step);
std::string transition_steps_text(const std::vector<formats::TransitionStep>& steps);
std::string step_state_text(const gameplay::TravelStepState& state);

// The level record handed to the loader: the start state's entry of `level`
// when it has one, else all zero.
LevelEntry travel_level_entry(const StartState* start, int32_t level);

// The landing scene's number for the level being entered (the take-off's
// rule with 4 and 9 in place of 0 and 8, else ship variant + 5), and the
// take-off's.
uint64_t landing_scene_number(const gameplay::Play& play);
uint64_t take_off_scene_number(const gameplay::Play& play);

// The entry of a newly switched level: the transition is removed, then the
// landing starts (mode 6) or play resumes at once (mode 0).
void enter_level_with_landing(platform::World& w, TravelState& travel, gameplay::Play& play,
                              gameplay::MenuMode& menu, StartState* start);

void travel_request_system(platform::World& w);
void travel_tick_system(platform::World& w);
// LevelUnload: marks the unload, on which the next request run enters the new level.
void travel_unload_system(platform::World& w);

// A TravelState as the plug-in makes it (QZ_LANDING and QZ_TRAVEL_TRACE read by the caller).
TravelState travel_state_new(bool landing, bool trace);

// What a transition and a take-off hand to the rest of the program: the
// audio state rebuilt when a transition begins, and the title world's event
// queue (the take-off's end opens the ship's planet page: event kind 1, a
// menu mode, with value 14).
class TravelOutlets {
public:
    virtual ~TravelOutlets() = default;
    virtual void rebuild_audio_state(platform::World& w) = 0;
    virtual void push_title_world_event(platform::World& w, uint8_t kind, int32_t value) = 0;
};

// What runs where the program attaches no outlets (the travel plugin
// installs the audio ones): neither the audio state's rebuild nor the title
// world's queue is reached, both do nothing.
class NoTravelOutlets final : public TravelOutlets {
public:
    void rebuild_audio_state(platform::World&) override {}
    void push_title_world_event(platform::World&, uint8_t, int32_t) override {}
};

struct TravelOutletsSlot {
    std::shared_ptr<TravelOutlets> outlets = std::make_shared<NoTravelOutlets>();
};

inline constexpr uint8_t kTitleWorldMenuMode = 1;
inline constexpr int32_t kPlanetPageKind = 14;

// The outlets of the running program: the audio state is rebuilt in place
// from its own sound data (every voice and queued command dropped), and the
// title world's events go onto the pause run's queue.
class TravelAudioOutlets final : public TravelOutlets {
public:
    void rebuild_audio_state(platform::World& w) override;
    // Onto the pause run's title-world queue (nothing without a pause run).
    void push_title_world_event(platform::World& w, uint8_t kind, int32_t value) override;
};

}  // namespace qz::engine::travel_render
