// Headless frames of the gameplay plug-in with the gameplay tick steps; the
// game tick is the test's `script`, run before the tick counter advances.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/app.hpp"
#include "platform/src/input.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/start_state.hpp"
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

    TickStepsRig(const std::filesystem::path& root, StartProgress start) {
        using namespace qz::engine::gameplay;
        app.set_clock(clock.clock());
        build_tick_app(app, GameplayPlugin(std::move(start)), 2);
        platform::World& w = app.world();
        w.insert_resource(TickStepsSlot{std::make_shared<GameplayTickSteps>(ItemTableSource{root, 1})});
        w.insert_resource(tick_services_over(anim, hooks, services, sound));
        w.insert_resource(GameTickSlot{[this](game::Play& p, std::optional<std::span<const uint8_t>>,
                                              const game::CollisionWorld&, game::HeroAnimServices&, game::TickHooks&,
                                              game::GameServices&, game::TickAudioHook*, game::TickSoundServices&) {
            p.tick.cheat_event = {};
            script(p);
            p.tick.frame += 1;
            return outcome;
        }});
    }

    platform::World& world() { return app.world(); }
    gameplay::Play& play() { return *world().resource_bypass_change<gameplay::Play>(); }

    // One frame of one tick; R pressed in it when asked. Returns what it printed.
    std::string frame(bool press_r = false) { return frame_with(press_r ? SDL_SCANCODE_R : SDL_SCANCODE_UNKNOWN); }
    // One frame with `key` pressed in it (none: SDL_SCANCODE_UNKNOWN).
    std::string frame_with(SDL_Scancode key) {
        using namespace std::chrono_literals;
        clock.advance(16'667us);
        if (key != SDL_SCANCODE_UNKNOWN) {
            platform::InputEvents& events = world().res_mut<platform::InputEvents>();
            events.pending.push_back({platform::InputEvent::Kind::KeyDown, key});
            events.pending.push_back({platform::InputEvent::Kind::KeyUp, key});
        }
        testing::internal::CaptureStdout();
        app.update();
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace qz::engine::test_support
