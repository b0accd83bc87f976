// Headless frames of the gameplay plug-in with the gameplay tick steps; the
// game tick is the test's `script`, run before the tick counter advances.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/tick_app.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::engine::test_support {

struct TickStepsRig {
    ScopedEnv env{{"QZ_PLAY", std::nullopt}, {"QZ_PLAY_SCRIPT", std::nullopt}, {"QZ_PLAY_FLY", std::nullopt}};
    platform::ManualClock clock;
    platform::App app;
    game::test::CallLog log;
    game::test::RecordingHeroAnim anim{log};
    game::test::RecordingGameServices services{log};
    game::test::RecordingTickSound sound{log};
    game::TickHooks hooks;
    std::function<void(game::Play&)> script = [](game::Play&) {};
    game::TickOutcome outcome{};  // what the stand-in tick returns

    TickStepsRig(const std::filesystem::path& root, StartProgress start);

    platform::World& world() { return app.world(); }
    gameplay::Play& play() { return *world().resource_bypass_change<gameplay::Play>(); }

    // One frame of one tick; R pressed in it when asked. Returns what it printed.
    std::string frame(bool press_r = false) { return frame_with(press_r ? SDL_SCANCODE_R : SDL_SCANCODE_UNKNOWN); }
    // One frame with `key` pressed in it (none: SDL_SCANCODE_UNKNOWN).
    std::string frame_with(SDL_Scancode key);
};

}  // namespace qz::engine::test_support
