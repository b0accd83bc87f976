/*
 * Starts the program: quelm_main turns environment and command line into a data folder, a thread
 * count and checked switches, loads the start level, fills an App with plug-ins and runs it. The
 * switch checks come before the level load, so a bad value ends the start early. The StartUpLoad
 * made there is the state that travels: add_program_plugins hands its pieces to the plug-ins and
 * moves some of them out, so one load serves one App. The kep2 flag, taken from the data folder,
 * chooses between the two games' plug-ins along the way.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/app/start.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/src/default_plugins.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/app/crash_log.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/data/program_folder.hpp"
#include "qz-engine/src/debug_hud/debug_hud.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/app/draw_stats.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/fog_render/fog_frame.hpp"
#include "qz-engine/src/afterimage_render/afterimage_draw.hpp"
#include "qz-engine/src/post/aa_blit.hpp"
#include "qz-engine/src/post/mirror_render.hpp"
#include "qz-engine/src/post/screen_tint.hpp"
#include "qz-engine/src/post/zadazeru_view.hpp"
#include "qz-engine/src/sea_render/draw_sea.hpp"
#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/display/frame_pace.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/particle_render/particle_plugin.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/kep2/kep2_play_plugin.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/src/vendor_models/vendor_models.hpp"
#include "qz-engine/src/menu_models/menu_models.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-engine/src/app/switches.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "qz-engine/src/travel_render/transition_lump.hpp"
#include "qz-engine/src/travel_render/travel_plugin.hpp"
#include "qz-engine/src/travel_render/travel_view_plugin.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/sky_stars.hpp"
#include "qz-engine/src/world/world_lights.hpp"
#include "qz-engine/src/moby_anim/scene_actors.hpp"
#include "qz-engine/src/scene_render/scene_plugin.hpp"
#include "qz-engine/src/moby_attach/attach_plugin.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/src/flight_render/flight_render_plugin.hpp"
#include "platform/src/material_plugin.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/water_render/water_buffers.hpp"
#include "qz-engine/src/shadows/pre_shadow.hpp"
#include "qz-engine/src/shadows/shadow_render.hpp"
#include "qz-engine/src/title_world/title_world.hpp"

namespace qz::engine {

using namespace qz::platform;
namespace fs = std::filesystem;

// One entry in SDL's controller mapping format, written as adjacent literals that the compiler
// joins. It must hold no line break, since SDL reads each line as an entry of its own.
const char* const kGamepadMapping =
    "03000000c82d00000f20000000020000,8BitDo Ultimate 3-mode Controller for "
    "Xbox,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,"
    "lefttrigger:a2,leftx:a0,lefty:a1,misc1:b11,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,"
    "start:b7,x:b2,y:b3,platform:Linux,";

// Puts the built-in entry first and keeps whatever the user had set on the lines after it. The
// last argument of setenv allows overwriting; with 0, an existing value would stay and the
// built-in entry would be lost. It has to run before SDL sets up its controllers, and before other
// threads read the environment, as setenv is not guarded against them; quelm_main therefore calls
// it ahead of the task pools.
void set_gamepad_mapping_env() {
    const std::string previous = env_text("SDL_GAMECONTROLLERCONFIG").value_or("");
    const std::string value = std::string(kGamepadMapping) + "\n" + previous;
    ::setenv("SDL_GAMECONTROLLERCONFIG", value.c_str(), 1);
}

// An explicit "1" or "0" decides; otherwise the front end is wanted unless a level was named. With
// QZ_FRONTEND unset and QZ_LEVEL set, the answer is false. quelm_main and add_program_plugins both
// ask, and must get the same answer: the first leaves the pad script check to the front end that
// the second then loads.
bool kep2_front_end_wanted() {
    if (env_counts_as("QZ_FRONTEND", "1")) return true;
    if (env_counts_as("QZ_FRONTEND", "0")) return false;
    return !env_raw("QZ_LEVEL");
}

// Unset, unreadable and 0 all become nullopt, which leaves the number to the pool makers. It is
// called once for the task pools and once for the load pool, so both follow the same switch.
std::optional<uint32_t> task_pool_threads() {
    const auto v = env_text("QZ_THREADS");
    if (!v) return std::nullopt;
    const auto n = parse_task_threads(*v);
    if (!n || *n == 0) return std::nullopt;
    return *n;
}

// A candidate counts only if it has a shaders folder inside, so an unrelated or empty assets
// folder is passed over. For a program in /opt/game the order is /opt/game/assets, then
// /opt/game/../Resources/assets. The build tree's folder is the last resort and is returned
// without a check.
std::string choose_asset_folder(const std::optional<fs::path>& exe_folder, const std::string& build_tree_folder) {
    if (exe_folder) {
        for (const fs::path& candidate : {*exe_folder / "assets", *exe_folder / "../Resources/assets"}) {
            // The error_code form of is_directory does not throw: a folder that cannot be examined
            // counts as not there and the search goes on.
            std::error_code ec;
            if (fs::is_directory(candidate / "shaders", ec)) return utf8_lossy(candidate.string());
        }
    }
    return build_tree_folder;
}

System fps_report_system() {
    // The state lives in the system: the last report instant and the frame count.
    return make_system("fps_report_system", [last = std::optional<Instant>{}, frames = uint32_t{0}](World& w) mutable {
        const platform::Clock* clock = w.resource<platform::Clock>();
        if (!clock) return;
        const Instant now = clock->now();
        if (!last) {
            last = now;
            frames = 1;
        } else {
            ++frames;
        }
        const auto since = now - *last;
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
        // Whole seconds and the remaining nanoseconds are converted apart and added: 5.25 s is 5 +
        // 0.25. With 315 frames counted in that time the line reads 60.0.
        const float secs = float(whole.count()) + float(std::chrono::nanoseconds(since - whole).count()) / 1e9f;
        if (secs >= 5.0f) {
            std::fputs(fmt::format("fps: {:.1f}\n", float(frames) / secs).c_str(), stdout);
            // This instant opens the next stretch. Its frame has already been counted in the
            // stretch just reported, so the count goes back to 0.
            last = now;
            frames = 0;
        }
    });
}

namespace {

// The first game's play mode takes the start state with it; the second
// game's play mode is its own plug-in.
void add_gameplay_plugin(App& app, StartUpLoad& load, bool kep2) {
    if (kep2) {
        app.add_plugin<NamedPlugin>("GameplayPlugin");
        return;
    }
    // Moving from an optional leaves it engaged with an emptied value. The reset makes it truly
    // empty, so that later readers of load do not take the leftover for a start state.
    std::optional<StartProgress> start = std::move(load.start_state);
    load.start_state.reset();
    app.add_plugin<gameplay::GameplayPlugin>(std::move(start));
}

}  // namespace

// Adds the plug-ins in a fixed order, which also settles the order of the unconstrained systems
// they add to one schedule. The start state and the level's sound are taken out of load on the
// way, before insert_level_resources gets what is left. The front end comes in as a callback and
// is called at most once, during this call. On an error the App is only partly filled and must not
// be run.
Res<void> add_program_plugins(App& app, StartUpLoad& load, bool kep2, const std::function<Res<void>()>& front_end) {
    auto named = [&](const char* name) { app.add_plugin<NamedPlugin>(name); };
    app.add_plugin<DisplayPlugin>();
    app.add_plugin<DeterminismPlugin>();
    app.add_plugin<FramePacePlugin>();
    // Our renderer has no clustered light assignment to switch off.
    named("NoClustersPlugin");
    app.add_plugin<GraphicsPlugin>();
    app.add_plugin<DrawStatsPlugin>();
    app.add_plugin<RenderSettingsPlugin>();
    app.add_plugin<MaterialPlugin<TfragMaterial>>("MaterialPlugin<TfragMaterial>");
    app.add_plugin<FlyCamPlugin>();
    app.add_plugin<GameCameraPlugin>(load.fog);
    app.add_plugin<OcclusionPlugin>();
    // The tfrag level-of-detail plug-in owns the no-vsync switch.
    app.add_plugin<TfragLodPlugin>();
    app.add_plugin<MobyRenderPlugin>();
    app.add_plugin<MobySpawnPlugin>();
    app.add_plugin<MobyAttachPlugin>();
    app.add_plugin<ShadowPlugin>();
    app.add_plugin<PreShadowPlugin>();
    app.add_plugin<FrameLogPlugin>();
    insert_spawn_record(app, load);
    app.add_plugin<TieRenderPlugin>();
    app.add_plugin<ShrubRenderPlugin>();
    app.add_plugin<WorldLightsPlugin>();
    app.add_plugin<SkyRenderPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.add_plugin<ParticlePlugin>();
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<WaterPlugin>();
    app.add_plugin<SeaRenderPlugin>();
    app.add_plugin<FxDrawPlugin>();
    app.add_plugin<AfterImagePlugin>();
    app.add_plugin<ReticlePlugin>();
    app.add_plugin<TeslaPlugin>();
    app.add_plugin<DodovoviPlugin>();
    app.add_plugin<ReactivePlugin>();
    app.add_plugin<SkyStarsPlugin>();
    app.add_plugin<FogStatePlugin>();
    app.add_plugin<ScreenTintPlugin>();
    app.add_plugin<DebugHudPlugin>(env_raw("QZ_DEBUG_HUD"));
    app.add_plugin<ZadazeruViewPlugin>();
    app.add_plugin<HudPlugin>();
    add_gameplay_plugin(app, load, kep2);
    app.add_plugin<menu_render::MenuPlugin>();
    app.add_plugin<screen_canvas::CanvasPlugin>();
    app.add_plugin<vendor_render::VendorRenderPlugin>();
    // The vendor screens' 3D models, after their 2D part and cones.
    app.add_plugin<vendor_models::VendorModelsPlugin>();
    app.add_plugin<menu_models::MenuModelsPlugin>();
    app.add_plugin<SceneRenderPlugin>();
    app.add_plugin<movie_render::MovieRenderPlugin>();
    app.add_plugin<MirrorRenderPlugin>();
    app.add_plugin<AaBlitPlugin>();
    // The audio output takes the start level's sound data (none: silent).
    app.add_plugin<audio_out::AudioOutPlugin>(load.loaded ? std::exchange(load.loaded->data.sound, std::nullopt)
                                                           : std::nullopt);
    // The memory card: set up before the front end, pumped once per frame.
    if (!kep2) app.add_plugin<saves::SavesPlugin>(data_root());
    // Comes after the gameplay and audio plug-ins have taken their parts of load, so it sees the
    // start state and the sound as already gone in the first game.
    insert_level_resources(app, load);
    app.add_plugin<LevelSwitchPlugin>();
    app.add_plugin<travel_render::TravelPlugin>();
    // The travel screen's HUD and hiding.
    app.add_plugin<travel_render::TravelViewPlugin>();
    app.add_plugin<FlightRenderPlugin>();
    // The transition lump for the flight and the travel HUD, read when travel first needs it.
    if (!kep2) app.add_plugin<travel_render::TransitionLumpPlugin>();
    if (!kep2) app.add_plugin<TitleWorldPlugin>();
    else named("TitleWorldPlugin");
    app.add_system(schedule::Startup, make_system("start_camera_system", start_camera_system));
    app.add_system(level_schedule::LevelStartup, make_system("build_tfrag_meshes_system", build_tfrag_meshes_system));
    app.add_system(schedule::Update, fps_report_system());
    if (kep2) {
        // A front end that fails ends the function here with its error, before the play plug-in
        // and the screenshot systems are added.
        if (kep2_front_end_wanted()) {
            QZ_CHECK(front_end());
        }
        app.add_plugin<kep2::Kep2PlayPlugin>();
    }
    add_timed_screenshot_and_diagnostics(app);
    return {};
}

int quelm_main(int argc, char** argv) {
    read_switches_at_start();
    set_gamepad_mapping_env();
    install_crash_log_hook();
    // With argc 0 there is no program name to skip, and argv + 1 would lie past the end of the
    // range; the test then yields an empty list.
    if (parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)).help) {
        std::fputs(quelm_help().c_str(), stdout);
        std::fflush(stdout);
    }
    const DataSourceOutcome source = resolve_data_source(argc, argv);
    // No folder means the start ends here, with the exit status that resolve_data_source chose.
    if (!source.folder) return source.status;
    const DataFolder& data = *source.folder;
    const fs::path& data_dir = data.path;
    const bool kep2 = data.kep2();
    // These pools go to the App through config.pools further down; the level load below uses a
    // separate pool of its own.
    const TaskPools pools = make_task_pools(task_pool_threads());
    // A malformed switch ends the start with status 2, a failed load with 1. Standard output is
    // flushed before the message so that earlier lines come out ahead of it when both streams go
    // to one place.
    if (const auto bad_level = malformed_level_switch()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", bad_level->c_str());
        return 2;
    }
    if (!kep2 && play_mode_enabled()) {
        if (const auto bad_script = gameplay::malformed_play_script()) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", bad_script->c_str());
            return 2;
        }
    }
    // The second game's play mode reads the same switch; without the front
    // end (which reports a bad script itself) a bad one ends the start here.
    if (kep2 && !env_counts_as("QZ_PLAY", "0") && !kep2_front_end_wanted()) {
        // The result holds either a script or an error text. It is read here just for the error; a
        // good script is dropped again.
        auto script = kep2::kep2_pad_script_from_env();
        if (const auto* bad_script = std::get_if<std::string>(&script)) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", bad_script->c_str());
            return 2;
        }
    }
    // The start level's load has the machine to itself: every thread of the
    // total works on it, and the load pool ends with it.
    auto load = load_start_up(data, make_load_pool(task_pool_threads()).get());
    // Nothing has been added to an App yet, so returning is enough to clean up. The hint is left
    // out when missing_level already holds for the start level.
    if (!load) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: %s\n", load.error().debug().c_str());
        if (!missing_level(data, start_level_from_env()))
            std::fprintf(stderr, "%s\n", level_load_hint(data, start_level_from_env()).c_str());
        return 1;
    }
    // Declared after load and source, so it is destroyed before them, and references into either
    // stay valid for as long as the App lives.
    App app;
    DefaultPluginsConfig config;
    config.asset_folder = choose_asset_folder(executable_folder(), QZ_BUILD_ASSET_DIR);
    config.pools = pools;
    app.add_plugin<DefaultPlugins>(config);
    // The lambda captures app and data_dir by reference, which holds because it is called during
    // this call and both outlive it.
    if (auto added = add_program_plugins(app, *load, kep2, [&] { return load_front_end(app, data_dir); }); !added) {
        // Nothing has run yet: no window was shown.
        std::fflush(stdout);
        std::fprintf(stderr, "Error: %s\n", added.error().debug().c_str());
        return 1;
    }
    // The run ends with the status that ended the application (a capture
    // that was asked for and failed, or missed its frame, says which); a
    // window that could not be opened is a failed start.
    const int code = app.run();
    return code == kWindowOpenFailed ? 1 : code;
}

}  // namespace qz::engine
