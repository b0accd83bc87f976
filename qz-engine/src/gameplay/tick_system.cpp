/*
 * Runs the game's fixed tick inside the engine's variable frame. One system sets how many ticks
 * the frame may run, and the tick system spends one unit of that budget per call: it handles
 * pending respawns and reloads, picks the pad, calls the game logic through two replaceable slots,
 * runs the follow-up steps in fixed order and copies the results to the resources other systems
 * read. Flags in the play state carry requests from one tick to the next, such as a death found at
 * the end of one tick and reloaded at the start of another. A last system publishes a small view
 * of the play state when it has changed.
 */
#include "qz-engine/src/gameplay/tick_system.hpp"

#include "core/src/checked.hpp"
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_steps.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/src/level/overlay_probe_flags.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/hero/fx/effect_consumer.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

uint32_t tick_budget_for(bool deterministic, double frame_seconds) {
    if (deterministic) return 1;
    // One sixtieth of a second is 9600 units. A frame of that length gets one tick, and one of a
    // thirtieth (19200) gets two. Two is the ceiling, so a frame of a tenth of a second (57600)
    // also gets two and the game runs slower than real time.
    double x = frame_seconds * 60.0 * 9600.0;
    // Clamped to 0..u32 max (NaN reads as 0), then truncated.
    if (!(x > 0.0)) x = 0.0;
    // Converting a double beyond the range of uint32_t is undefined in C++, so the limit has to
    // come before the cast.
    if (x > 4294967295.0) x = 4294967295.0;
    const auto units = static_cast<uint32_t>(x);
    return units < 9601 ? 1 : 2;
}

GameTickSlot game_tick_slot() {
    return GameTickSlot{[](game::Play& play, std::optional<std::span<const uint8_t>> pad,
                           const game::CollisionWorld& world, game::HeroAnimServices& anim, game::TickHooks& hooks,
                           game::GameServices& services, game::TickAudioHook* audio, game::TickSoundServices& sound) {
        return game::game_tick(play, pad, world, anim, hooks, services, audio, sound);
    }};
}

void tick_budget_system(World& w) {
    const Deterministic* det = w.resource<Deterministic>();
    const Time* time = w.resource<Time>();
    // Without a clock the frame counts as zero seconds long, which still gives one tick.
    const double seconds = time ? std::chrono::duration<double>(time->real_delta).count() : 0.0;
    // Replaces the old budget instead of adding to it, so ticks left unspent in one frame are not
    // made up in the next.
    w.insert_resource(TickBudget{tick_budget_for(det && det->on, seconds)});
}

void tick_count_system(World& w) {
    StartState* start = w.resource_bypass_change<StartState>();
    Play* play = w.resource_bypass_change<Play>();
    // A set `menu_step` uses up this run: the flag is cleared and the step counter stays where it
    // is. The flag is read through the bypass accessor first, and the mutable one is used only
    // when there is something to write.
    if (start && play && play->menu_step != 0) {
        w.resource_mut<Play>()->menu_step = 0;
        return;
    }
    // Reached with the flag set only when there is no start state; it is cleared here too, so that
    // it cannot swallow a count later.
    if (play && play->menu_step != 0) w.resource_mut<Play>()->menu_step = 0;
    if (start) {
        StartState& s = w.res_mut<StartState>();
        s.step_counter = game::strict_add(s.step_counter, 1);
    }
}

// Counters 0 and 1 both give script time 0, and 2 gives 1. The test for 0 keeps the unsigned
// subtraction from wrapping to a huge time.
uint64_t play_script_time(uint64_t tick_counter) { return tick_counter == 0 ? 0 : tick_counter - 1; }

game::PadFrame choose_pad_frame(const PadScript* script, const MenuMode* menu, uint64_t tick_counter,
                                bool game_camera_active, const game::PadFrame& live) {
    // A script with steps beats the live pad even while the game camera is off. When the menu
    // resource exists, script time follows the menu's frame count, which is not tied to the tick
    // counter.
    if (script && script->steps) {
        const uint64_t t = menu ? menu->frame : play_script_time(tick_counter);
        return play_script_pad(*script->steps, t);
    }
    return game_camera_active ? live : game::PadFrame{};
}

float finite_or_largest(float v) {
    if (std::isfinite(v)) return v;
    // NaN has no order, so its sign bit decides: a NaN with the bit set becomes the lowest finite
    // float, any other the highest. Infinities go by comparison on the next line.
    if (std::isnan(v)) return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return v < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
}

std::string position_text(const std::array<float, 3>& p) {
    return fmt::format("[{:.2f}, {:.2f}, {:.2f}]", finite_or_largest(p[0]), finite_or_largest(p[1]),
                       finite_or_largest(p[2]));
}

namespace {

TickSteps& steps_of(World& w) {
    // Static, so the returned reference outlives the call; it serves both a missing slot and a
    // slot with no steps in it.
    static IdleTickSteps idle;
    if (const TickStepsSlot* slot = w.resource<TickStepsSlot>(); slot && slot->steps) return *slot->steps;
    return idle;
}

}  // namespace

void gameplay_tick_system(World& w) {
    // 1 to 3: no play state, a menu holding the game without a step, no budget left.
    if (!w.has_resource<Play>()) return;
    if (const MenuMode* menu = w.resource<MenuMode>(); menu && menu->holds_game() && menu->tick_request == 0) return;
    const TickBudget* budget = w.resource<TickBudget>();
    if (!budget || budget->count == 0) return;
    // 4: a step request while held lets this one tick through.
    TickResult result;
    if (const MenuMode* menu = w.resource<MenuMode>(); menu && menu->holds_game() && menu->tick_request != 0) {
        MenuMode& m = w.res_mut<MenuMode>();
        // Clearing the request here means one request gives one pass. It is used up, and
        // `tick_ran` is set, even if the level turns out to have no collision and the function
        // returns below.
        m.tick_request = 0;
        m.tick_ran = 1;
        result.single_step = true;
    }
    // 5, 6: the unit is spent even on a level without collision.
    w.res_mut<TickBudget>().count -= 1;
    const LevelData* level = w.resource<LevelData>();
    if (!level || !level->collision) return;

    // 7: the hero's class record must be one of the level's.
    Play& play = w.res_mut<Play>();
    if (play.hero_class_slot >= level->mobys.class_count)
        fatal_line(fmt::format("{}:{}: the hero's class slot {} is past the level's {} class records", __FILE__,
                               __LINE__, play.hero_class_slot, level->mobys.class_count));
    TickSteps& steps = steps_of(w);
    // 8, 9: a pending respawn before a pending death reload.
    if (std::exchange(play.respawn_request, uint8_t{0}) != 0) {
        // The tick counter is put back after the respawn, whatever the step did to it, because the
        // scripted pad and the hero's tick number are derived from it.
        const uint64_t tick = play.game.tick.frame;
        steps.respawn(w, play);
        play.game.tick.frame = tick;
        std::fputs("gameplay: respawned at the uid-0 moby (R)\n", stdout);
        std::fflush(stdout);
    }
    // The flag is cleared before the reload runs, so a request made during the reload is kept for
    // the next tick and not wiped. The respawn above works the same way.
    if (std::exchange(play.death_reload, uint8_t{0}) != 0) steps.death_reload(w, play);

    // 10, 11.
    const game::PadFrame* live = w.resource<game::PadFrame>();
    const GameCameraActive* camera = w.resource<GameCameraActive>();
    // A missing GameCameraActive counts as an active camera, and a missing live pad as the neutral
    // one.
    const game::PadFrame chosen = choose_pad_frame(w.resource<PadScript>(), w.resource<MenuMode>(),
                                                   play.game.tick.frame, !camera || camera->active,
                                                   live ? *live : game::PadFrame{});
    // Must run before the services are built, since they take the view record and inventory
    // snapshot that this step writes into `play`.
    const game::PadFrame pad = steps.tick_input(w, play, chosen);
    steps.progress_before(w, play);

    // 12: one call of the game logic's tick, with the overlay probe's flags.
    if (const OverlayProbeSource* probe = w.resource<OverlayProbeSource>(); probe && probe->flags)
        play.game.game.overlay_probe = probe->flags();
    // Keeps the low 32 bits only, so a counter of 4294967296 reads as 0.
    play.hero_tick = static_cast<uint32_t>(play.game.tick.frame);
    const game::PadReport report = game::pad_frame_to_ps2_report(pad);
    game::TickOutcome& outcome = result.outcome;
    const GameTickSlot* slot = w.resource<GameTickSlot>();
    const TickServicesSlot* services = w.resource<TickServicesSlot>();
    // If a slot or the play state's collision is missing, the game logic is skipped but the steps
    // after it still run, with the outcome at its default.
    if (slot && slot->call && services && services->with_services && play.collision) {
        outcome = services->with_services(w, play, [&](TickServices& s) {
            return slot->call(play.game, std::span<const uint8_t>(report), *play.collision, s.anim, s.hooks,
                              s.services, s.audio, s.sound);
        });
        play.zadazeru_view = play.game.game.zadazeru_view;
    }

    // A death logic posts its death event together with the death flag;
    // the flag alone (a hero outside the level, or below z 1) reloads
    // nothing. The events are drained below (step 24).
    const bool death_posted = std::any_of(play.game.tick.hero.hero_events.begin(), play.game.tick.hero.hero_events.end(),
                                          [](const game::HeroEvent& e) { return e.kind == 0 || e.kind == 1; });

    // The frame's effect requests, run by the particle tick, are counted for
    // the trace; the next frame update empties the list.
    play.effect_requests.last_tick = 0;
    game::hero_drain_effect_requests(play.game.tick.hero, play.effect_requests);

    // 13 to 24.
    steps.free_fly_after(w, play);
    steps.progress_after(w, play);
    steps.help_and_voice(w, play, result);
    if (w.has_resource<StartState>()) steps.help_log_to_start_state(w, play);
    steps.map_step(w, play, result);
    // Counts ticks that get this far, so it can rise twice in a frame with a budget of two;
    // `step_counter` is advanced by tick_count_system instead.
    if (StartState* start = w.resource_mut<StartState>())
        start->tick_counter = game::strict_add(start->tick_counter, 1);
    steps.drain_hits(w, play);
    if (w.has_resource<StartState>()) steps.progress_writes(w, play);
    // The steps guarded like this one depend on a resource of their own and are passed over
    // without it; the rest run on each tick that reaches them.
    if (w.has_resource<MobyOcclusion>()) steps.instance_refresh(w, play);
    if (play.play_trace != 0) steps.trace_line(w, play);
    steps.water_and_checkpoints(w, play);
    steps.death_events(w, play);

    // 25: the frozen message, once per stay in an unported state.
    const game::HeroRecord& hero = play.game.tick.hero;
    // The latch keeps the line from being printed on every tick of the same stay. Once it is
    // cleared, as the idle respawn step does, the next freeze is reported again.
    if (outcome.kind == 2 && play.frozen_latch == 0) {
        play.frozen_latch = 1;
        std::fputs(fmt::format("gameplay: hero frozen in unported state {:#x}; R respawns\n", outcome.value).c_str(),
                   stdout);
        std::fflush(stdout);
    }
    // 26: death detection; the reload runs at the start of the next tick.
    // The death flag is the hero record's position_invalid, set by the
    // death handlers with the death event of this tick.
    if (hero.position_invalid != 0 && death_posted && play.death_reload != 1) {
        const std::array<float, 3> at = {hero.position.x.to_host(), hero.position.y.to_host(),
                                         hero.position.z.to_host()};
        // Drops a second tick still owed to this frame: with a budget of 2, one unit would be left
        // here and the reload would run in the same frame that asked for the fade.
        w.res_mut<TickBudget>().count = 0;
        play.death_reload = 1;
        play.game.game.flow_requests.push_back(game::FlowRequest{3, 16, 0});
        std::fputs(fmt::format("gameplay: tick {}: death flag 0x141401 (state {:#x} at {}): fade to black, then "
                               "the reload\n",
                               play.game.tick.frame, hero.state, position_text(at))
                       .c_str(),
                   stdout);
        std::fflush(stdout);
    }
    // 27 to 31.
    if (w.has_resource<MobyAnim>()) steps.hero_anim_refresh(w, play);
    // Read after all the steps above, so a free-fly move made in this tick is already in the
    // matrix. This is the hero's own row, even while he is in another body.
    const game::MobyRecord& moby = play.game.tick.mobys[play.game.tick.hero_row];
    if (MobyAttach* attach = w.resource_mut<MobyAttach>()) {
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c)
                attach->hero_matrix[r][static_cast<int>(c)] = qz::at(moby.matrix, 4 * r + c);
        attach->hero_position = moby.position;
    }
    // The follow camera's view with the game state's two view values after it
    // (level start gave the view their starting values).
    if (PlayView* view = w.resource_mut<PlayView>()) {
        view->view = play.game.tick.camera.view;
        view->value_a = formats::ps2_to_ieee(play.game.game.hud_projection_factor).to_host();
        view->value_b = formats::ps2_to_ieee(play.game.game.unit_range_value).to_host();
    }
    if (HeroStatus* status = w.resource_mut<HeroStatus>()) status->hit_points = hero.health;
    if (w.has_resource<HeldWeapon>()) steps.held_weapon_refresh(w, play);
}

PlayFrameView play_frame_view_of(const Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    PlayFrameView v;
    v.tick = play.tick();
    // Making the position finite matters to the comparison in play_frame_view_system as well: NaN
    // is never equal to itself, so a NaN coordinate would make each frame look changed.
    v.hero_position = {finite_or_largest(hero.position.x.to_host()), finite_or_largest(hero.position.y.to_host()),
                       finite_or_largest(hero.position.z.to_host())};
    v.octant_hint = play.octant_override.set;
    v.octant_hint_tick = play.octant_override.tick;
    v.octant_hint_kind = play.octant_override.kind;
    return v;
}

void play_frame_view_system(World& w) {
    const Play* play = w.resource<Play>();
    if (!play) {
        // The view goes away together with the play state, so readers do not find the position of
        // a level that has ended.
        if (w.has_resource<PlayFrameView>()) w.remove_resource<PlayFrameView>();
        return;
    }
    const PlayFrameView now = play_frame_view_of(*play);
    if (const PlayFrameView* was = w.resource<PlayFrameView>();
        was && was->tick == now.tick && was->hero_position == now.hero_position && was->octant_hint == now.octant_hint &&
        was->octant_hint_tick == now.octant_hint_tick && was->octant_hint_kind == now.octant_hint_kind)
        return;
    // Reached only when there was no view yet or one of the five compared values differs;
    // otherwise the resource is left untouched.
    w.insert_resource(now);
}

}  // namespace qz::engine::gameplay
