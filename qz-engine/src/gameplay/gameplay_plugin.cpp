/*
 * Assembles the gameplay module: it reads the environment switches, installs the resources the
 * systems share and fixes the order in which they run. In PreUpdate the level start, the input
 * map, the tick budget and the engine keys follow the platform's input; in FixedUpdate the scene
 * frame comes before the game tick and the tick count after it; the later schedules publish the
 * result to the renderer. Leaving a level removes the level's resources but keeps the systems and
 * the module-wide resources. With play mode off, only a supplied start progress is installed.
 */
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "core/src/text_format.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/diagnostics.hpp"
#include "qz-engine/src/gameplay/engine_feedback.hpp"
#include "qz-engine/src/gameplay/engine_keys.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/scene_render/scene_view.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/gameplay/tick_steps.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/input_map/input_map.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/level/overlay_probe_flags.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/world/game_play_link.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

// Plain text, printed when play mode is built. Nothing ties it to the input map or the key
// handlers, so a changed binding has to be changed here too.
const char* const kPlayControlsHelp =
    "play controls (PS2 pad):  left stick = WASD / arrow keys (Shift: half stick = walk) | X = Space | [] = J | "
    "O = K | /\\ = L\n"
    "                          L1 = Q | R1 = E or Ctrl (crouch) | L2 = Z | R2 = C | Start = Enter | Select = "
    "Backspace\n"
    "                          d-pad = T/F/G/H | right stick = mouse with the right button held, or , and . | R3 = "
    "V or middle mouse\n"
    "                          gamepad: sticks, South = X, East = O, West = [], North = /\\, bumpers L1/R1, "
    "triggers L2/R2,\n"
    "                          Start/Select, stick clicks L3/R3, d-pad\n"
    "engine keys:              Tab = fly camera <-> game camera (the fly camera takes the keys; the pad is "
    "neutral) |\n"
    "                          R = respawn at the level's uid-0 moby | P = print the camera | Esc releases the "
    "cursor\n"
    "                          F9 = dump the hero and the mobys near him | F10 = the respawn state | N = noclip "
    "(dev builds)";

// Has three outcomes: an empty optional when the variable is unset, a step list that is never
// empty, or a string with the message to show. Callers have to test for the string first.
std::variant<std::optional<std::vector<PadScriptStep>>, std::string> pad_script_from_env() {
    const auto text = env_raw("QZ_PLAY_SCRIPT");
    if (!text) return std::optional<std::vector<PadScriptStep>>{};
    // Checked before parsing, so the parser only receives valid UTF-8; the message quotes the text
    // in its debug form.
    if (!valid_utf8(*text)) return fmt::format("QZ_PLAY_SCRIPT: {} is not UTF-8 text", debug_str(*text));
    auto parsed = parse_pad_script(*text);
    if (auto* error = std::get_if<std::string>(&parsed)) return fmt::format("QZ_PLAY_SCRIPT: {}", *error);
    auto steps = std::move(std::get<std::vector<PadScriptStep>>(parsed));
    // A script of no steps would hold the pad at rest for the whole run.
    if (steps.empty())
        return fmt::format("QZ_PLAY_SCRIPT: {} holds no steps (expected range:action pieces, e.g. 0-59:stick 0 -127)",
                           debug_str(*text));
    return std::optional<std::vector<PadScriptStep>>{std::move(steps)};
}

// Reads and parses the variable anew and needs no plug-in, so it can be asked before build. None
// means either a good script or no script.
std::optional<std::string> malformed_play_script() {
    auto script = pad_script_from_env();
    if (auto* error = std::get_if<std::string>(&script)) return *error;
    return std::nullopt;
}

// The removals go through the command queue, and each names a resource that belongs to one level.
// A new per-level resource needs its own removal here, or the next level would find the old value.
void add_level_unload_systems(App& app) {
    app.add_system(level_schedule::LevelUnload, make_system("remove_play_system", [](World& w) {
        w.commands().remove_resource<Play>();
    }));
    app.add_system(level_schedule::LevelUnload, make_system("remove_ammo_table_system", [](World& w) {
        w.commands().remove_resource<AmmoTable>();
    }));
    app.add_system(level_schedule::LevelUnload, make_system("remove_held_weapon_system", [](World& w) {
        w.commands().remove_resource<HeldWeapon>();
    }));
    app.add_system(level_schedule::LevelUnload, make_system("remove_play_view_system", [](World& w) {
        w.commands().remove_resource<PlayView>();
    }));
    // A scene playing or waiting belongs to the level left; the switches
    // and the arrival's memory stay.
    app.add_system(level_schedule::LevelUnload,
                   make_system(scene_render::kSceneUnloadSystem, scene_render::scene_unload_system));
    // The budget is replaced by 0 instead of being removed: the resource stays present, and
    // nothing left in it carries over to the next level.
    app.add_system(level_schedule::LevelUnload, make_system("zero_tick_budget_system", [](World& w) {
        w.commands().insert_resource(TickBudget{0});
    }));
}

void GameplayPlugin::build(App& app) {
    std::optional<StartProgress> start;
    {
        // The lock covers only the hand-over of start_; the app is filled from the local copy
        // after it is released.
        std::lock_guard lock(mutex_);
        start = std::move(start_);
        // A moved-from optional still holds a value, so the reset is what empties it. A second
        // build then finds no start progress.
        start_.reset();
    }
    // Placed before the play mode test, so the start state and its status are installed even when
    // QZ_PLAY turns the game tick off.
    if (start) {
        app.insert_resource(std::move(start->state));
        app.insert_resource(start->status);
    }
    // Returning here skips everything below, including the unload systems, the diagnostics and the
    // engine feedback.
    if (!play_mode_enabled()) {
        std::fputs("gameplay: QZ_PLAY=0: fly camera only, no game tick\n", stdout);
        std::fflush(stdout);
        return;
    }
    auto script = pad_script_from_env();
    if (auto* error = std::get_if<std::string>(&script)) {
        // Flushed first so that lines already printed come out ahead of the error. The code relies
        // on fatal_line not returning: the std::get below would throw while the variant holds the
        // message.
        std::fflush(stdout);
        fatal_line(*error);
    }
    auto steps = std::get<std::optional<std::vector<PadScriptStep>>>(std::move(script));
    std::fputs(fmt::format("{}\n", kPlayControlsHelp).c_str(), stdout);
    if (steps)
        std::fputs(fmt::format("gameplay: QZ_PLAY_SCRIPT drives the pad for ticks 0..={}  (keyboard and gamepad "
                               "ignored)\n",
                               pad_script_last_tick(*steps))
                       .c_str(),
                   stdout);
    std::fflush(stdout);
    const bool fly_first = env_counts_as("QZ_PLAY_FLY", "1");
    add_level_unload_systems(app);
    // Starting with the fly camera changes only this flag. The same systems are added either way,
    // and game_camera_sync returns early while the flag is false.
    app.insert_resource(GameCameraActive{!fly_first});
    // Inserted even without a script, so the resource being present does not mean that the pad is
    // scripted; the optional inside tells.
    app.insert_resource(PadScript{std::move(steps)});
    app.insert_resource(game::PadFrame{});
    app.insert_resource(TickBudget{});
    app.insert_resource(game_tick_slot());
    app.insert_resource(engine_tick_services());
    app.insert_resource(OverlayProbeSource{});
    app.insert_resource(EngineMobyRoutines{});
    app.insert_resource(LevelStartStepsSlot{std::make_shared<GameplayStartSteps>()});
    // The star sky and the world lights read the level's play state.
    app.insert_resource(GamePlayLink{
        [](World& w) -> game::Play* {
            // The mutable path marks the play state as changed, the const one below does not, so a
            // reader should take the const one. Both give null while no level has a play state.
            Play* play = w.resource_mut<Play>();
            return play ? &play->game : nullptr;
        },
        [](const World& w) -> const game::Play* {
            const Play* play = w.resource<Play>();
            return play ? &play->game : nullptr;
        }});
    app.insert_resource(
        TickStepsSlot{std::make_shared<GameplayTickSteps>(ItemTableSource{data_root(), start_level_from_env()})});

    // The after() links in this schedule form one chain: input, level start, input map, tick
    // budget, engine keys. A system added to it needs its own links to have a fixed place.
    app.add_system(schedule::PreUpdate,
                   make_system(kLevelStartSystem, level_start_system()).after(system_name::Input));
    app.add_system(schedule::PreUpdate, make_system(input_map::kInputMapSystem, input_map::input_map_system)
                                            .after(system_name::Input)
                                            .after(kLevelStartSystem));
    app.add_system(schedule::PreUpdate, make_system(kTickBudgetSystem, tick_budget_system)
                                            .after(system_name::Input)
                                            .after(input_map::kInputMapSystem));
    app.add_system(schedule::PreUpdate, make_system(kEngineKeysSystem, engine_keys_system)
                                            .after(system_name::Input)
                                            .after(kTickBudgetSystem));
    // The scene starts the last tick queued, before the next tick runs.
    {
        std::string scene_line;
        app.insert_resource(scene_frame_state_from_env(scene_line));
        // The line is filled in by the call above; when it stays empty, nothing is printed.
        if (!scene_line.empty()) {
            std::fputs(scene_line.c_str(), stdout);
            std::fflush(stdout);
        }
    }
    app.add_system(schedule::FixedUpdate, make_system("scene_frame_system", scene_frame_system)
                                              .in_set(SceneFrameSet)
                                              .before(GameTick));
    // Other systems order themselves against the GameTick set and not this label, so the tick has
    // to stay a member of it.
    app.add_system(schedule::FixedUpdate, make_system(kGameplayTickSystem, gameplay_tick_system)
                                              .in_set(GameTick));
    // The open pause menu's frames run in the menu plug-in's frame driver.
    app.add_system(schedule::FixedUpdate, make_system(kTickCountSystem, tick_count_system)
                                              .after(GameTick)
                                              .after_if_present(MenuFrameSet));
    // The frame's view of the play state for the occlusion and the frame log.
    app.add_system(schedule::Update, make_system(kPlayFrameViewSystem, play_frame_view_system));
    // The hero's meshes and the frame's point lights, before the moby LOD
    // pass reads the lights and before the visibility is propagated.
    app.add_system(schedule::PostUpdate, make_system(kHeroMeshSystem, hero_mesh_system)
                                             .before(platform::visibility_set::Propagate)
                                             .before_if_present(kUpdateMobyLod));
    // Both switches are read here, at build, and handed over as values.
    add_diagnostic_systems(app, moby_dump_settings(), respawn_probe_tick());
    // These systems refer to the hero mesh system added above. With the moby LOD pass present,
    // PostUpdate runs the hero meshes, then that pass, then the visibility feedback that reads
    // both.
    add_engine_feedback_systems(app);
}

}  // namespace qz::engine::gameplay
