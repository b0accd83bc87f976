// The headless application of the travel runs from the front end's New Game
// end: the process-wide travel and movie queues emptied, the level switch
// and what the travel systems read, with the start state on level 0; and the
// wait that lets a started level load finish before the next step, so that
// every run polls alike.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"

namespace qz::engine::test_support {

inline void travel_new_game_app(platform::App& app) {
    menu_render::take_travel_requests();
    while (movie_render::movie_request_pop()) {
    }
    menu_render::menu_front_end_cell() = false;

    app.add_plugin<LevelSwitchPlugin>();
    app.insert_resource(gameplay::Play{});
    app.insert_resource(gameplay::MenuMode{});
    app.insert_resource(gameplay::PlayView{});
    app.insert_resource(travel_render::travel_state_new(false, false));
    StartState start;
    start.progress.current_level = 0;
    app.insert_resource(start);
}

// Returns once a started load has left its outcome (at once when none runs).
inline void travel_wait_for_load(LevelChange& change) {
    while (change.loading() && change.slot) {
        {
            const std::lock_guard lock(change.slot->mutex);
            if (change.slot->result) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace qz::engine::test_support
