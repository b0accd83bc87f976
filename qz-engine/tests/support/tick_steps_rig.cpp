#include "qz-engine/tests/support/tick_steps_rig.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <span>
#include <utility>

#include "platform/src/input.hpp"
#include "qz-engine/src/debug_hud/debug_hud.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"

namespace qz::engine::test_support {

TickStepsRig::TickStepsRig(const std::filesystem::path& root, StartProgress start) {
    using namespace qz::engine::gameplay;
    services.class_rule = game::test::odd_classes_known;
    app.set_clock(clock.clock());
    build_tick_app(app, GameplayPlugin(std::move(start)), 2);
    platform::World& w = app.world();
    // The dump prints the debug HUD's lines, as in the program.
    w.insert_resource(DebugHudLinesSlot{std::make_shared<DebugHudPlayerLines>()});
    w.insert_resource(TickStepsSlot{std::make_shared<GameplayTickSteps>(ItemTableSource{root, 1})});
    w.insert_resource(tick_services_over(anim, hooks, services, sound));
    w.insert_resource(GameTickSlot{[this](game::Play& p, std::optional<std::span<const uint8_t>>,
                                          const game::CollisionWorld&, game::HeroAnimServices&, game::TickHooks&,
                                          game::GameServices&, game::TickAudioHook*, game::TickSoundServices&) {
        // Cleared before the script, so that an event the script sets outlasts the tick. The
        // script sees the frame number before the step, and may change `outcome`, which is read
        // last.
        p.tick.cheat_event = {};
        script(p);
        p.tick.frame += 1;
        return outcome;
    }});
}

std::string TickStepsRig::frame_with(SDL_Scancode key) {
    using namespace std::chrono_literals;
    // A sixtieth of a second in microseconds, rounded up from 16,666.7.
    clock.advance(16'667us);
    if (key != SDL_SCANCODE_UNKNOWN) {
        platform::InputEvents& events = world().res_mut<platform::InputEvents>();
        // Down and up go into the same frame, so the key is not left held for the next one.
        events.pending.push_back({platform::InputEvent::Kind::KeyDown, key});
        events.pending.push_back({platform::InputEvent::Kind::KeyUp, key});
    }
    testing::internal::CaptureStdout();
    app.update();
    return testing::internal::GetCapturedStdout();
}

}  // namespace qz::engine::test_support
