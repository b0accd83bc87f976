#include "qz-engine/src/gameplay/tick_system.hpp"

#include <algorithm>
#include <chrono>

#include "platform/src/time.hpp"
#include "qz-engine/src/determinism.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/start_state.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

uint32_t tick_budget_for(bool deterministic, double frame_seconds) {
    if (deterministic) return 1;
    double x = frame_seconds * 60.0 * 9600.0;
    // Clamped to 0..u32 max (NaN reads as 0), then truncated.
    if (!(x > 0.0)) x = 0.0;
    if (x > 4294967295.0) x = 4294967295.0;
    const auto units = static_cast<uint32_t>(x);
    return units < 9601 ? 1 : 2;
}

GameTickSlot game_tick_slot() {
    return GameTickSlot{[](game::Play& play, std::optional<std::span<const uint8_t>> pad,
                           const game::CollisionWorld& world, game::HeroAnimServices& anim, game::TickHooks& hooks,
                           game::GameServices& services, game::TickDebugHook* audio, game::TickSoundServices& sound) {
        return game::game_tick(play, pad, world, anim, hooks, services, audio, sound);
    }};
}

void tick_budget_system(World& w) {
    const Deterministic* det = w.resource<Deterministic>();
    const Time* time = w.resource<Time>();
    const double seconds = time ? std::chrono::duration<double>(time->real_delta).count() : 0.0;
    w.insert_resource(TickBudget{tick_budget_for(det && det->on, seconds)});
}

void tick_count_system(World& w) {
    StartState* start = w.resource_bypass_change<StartState>();
    Play* play = w.resource_bypass_change<Play>();
    if (start && play && play->menu_step != 0) {
        w.resource_mut<Play>()->menu_step = 0;
        return;
    }
    if (play && play->menu_step != 0) w.resource_mut<Play>()->menu_step = 0;
    if (start) {
        StartState& s = w.res_mut<StartState>();
        s.step_counter = s.step_counter + 1;
    }
}

void gameplay_tick_system(World& w) {
    // 1 to 3: no play state, a menu holding the game without a step, no budget left.
    if (!w.has_resource<Play>()) return;
    if (const MenuMode* menu = w.resource<MenuMode>(); menu && menu->holds_game() && menu->step_request == 0) return;
    const TickBudget* budget = w.resource<TickBudget>();
    if (!budget || budget->count == 0) return;
    // 4: a step request while held lets this one tick through.
    if (const MenuMode* menu = w.resource<MenuMode>(); menu && menu->holds_game() && menu->step_request != 0) {
        MenuMode& m = w.res_mut<MenuMode>();
        m.step_request = 0;
        m.stepped = 1;
    }
    // 5, 6.
    w.res_mut<TickBudget>().count -= 1;
    const LevelData* level = w.resource<LevelData>();
    if (!level || !level->collision) return;
}

}  // namespace qz::engine::gameplay
