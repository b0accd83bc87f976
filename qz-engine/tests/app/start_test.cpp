/*
 * Checks the program's start-up, from single environment switches up to the running binary. The
 * simpler tests set a switch through a ScopedEnv and compare what one start-up function returns.
 * Others build an App in process with add_program_plugins and then read its plug-in names,
 * schedules and resources; the callback they pass loads the second game's front end. Two tests
 * start the real binary and judge it by its exit status and its two output streams. The switches
 * live in the process environment, so a ScopedEnv has to be in place before the call that reads
 * them.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/app/start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "platform/src/default_plugins.hpp"
#include "qz-engine/src/data/program_folder.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/frame_pace.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "platform/src/renderer.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// A front-end loader that succeeds and adds no plug-in, for assemblies where only the other
// plug-ins or the number of loader calls matter.
Res<void> front_end_loaded() { return {}; }

// The mapping goes in front of whatever the variable held, with a line break between them, because
// SDL reads this variable as one mapping a line.
TEST(Start, GamepadMappingComesFirstAndKeepsThePreviousValue) {
    const std::string line = kGamepadMapping;
    ASSERT_TRUE(line.starts_with("03000000c82d00000f20000000020000,8BitDo Ultimate 3-mode Controller for Xbox,a:b0,"));
    ASSERT_TRUE(line.ends_with(",x:b2,y:b3,platform:Linux,"));
    // Starting values: unset, ordinary text, and a byte that is not valid UTF-8. "X" must survive
    // after the line break, while the invalid byte is dropped, so that case ends up the same as
    // the unset one. The line break is written even when nothing follows it.
    for (const auto& [before, after] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, line + "\n"}, {"X", line + "\nX"}, {"\xff", line + "\n"}}) {
        ScopedEnv env({{"SDL_GAMECONTROLLERCONFIG", before}});
        set_gamepad_mapping_env();
        EXPECT_EQ(std::getenv("SDL_GAMECONTROLLERCONFIG"), after);
    }
}

TEST(Start, SecondGameFrontEndChoice) {
    struct Case {
        std::optional<std::string> frontend, level;
        bool want;
    };
    // QZ_FRONTEND decides when it reads as 1 or 0 once the blanks around it are gone. With any
    // other value here, or none, QZ_LEVEL decides: naming a level skips the front end. So "yes"
    // with level 3 gives false and "yes" alone gives true. A level that is not valid UTF-8 still
    // counts as named.
    for (const Case& c : std::vector<Case>{{"1", "3", true},
                                           {" 0 ", std::nullopt, false},
                                           {std::nullopt, "3", false},
                                           {std::nullopt, std::nullopt, true},
                                           {"yes", "3", false},
                                           {"yes", std::nullopt, true},
                                           {std::nullopt, "\xff", false}}) {
        ScopedEnv env({{"QZ_FRONTEND", c.frontend}, {"QZ_LEVEL", c.level}});
        EXPECT_EQ(kep2_front_end_wanted(), c.want) << c.frontend.value_or("-") << " " << c.level.value_or("-");
    }
}

TEST(Start, ThreadTotalFromTheSwitch) {
    // Blanks and a leading plus are accepted; zero, negative numbers, a bare sign and words give
    // no value. The limit itself is allowed and one more is not. 4294967297 is 2^32 + 1, which
    // would wrap to 1 in 32 bits, so it must be refused and not cut down to one thread.
    for (const auto& [value, want] : std::vector<std::pair<std::optional<std::string>, std::optional<uint32_t>>>{
             {" 6 ", 6}, {"+2", 2}, {"0", {}}, {"-2", {}}, {"+", {}}, {"six", {}}, {std::nullopt, {}},
             {std::to_string(task_thread_limit()), task_thread_limit()}, {std::to_string(task_thread_limit() + 1), {}},
             {"100000", {}}, {"4294967297", {}}}) {
        ScopedEnv env({{"QZ_THREADS", value}});
        EXPECT_EQ(task_pool_threads(), want) << value.value_or("(unset)");
    }
}

// The folders are created from the least to the most preferred, so each step shows a better
// candidate taking over from the one before: first the fallback, then Resources/assets one level
// above the program's folder, then assets right beside the program.
TEST(Start, AssetFolderCandidates) {
    const fs::path root = fresh_dir("asset-folders");
    const fs::path exe = root / "bin";
    fs::create_directories(exe);
    // The fallback comes back as given although the test never creates it. An unknown program
    // folder, as in the next call, leads to the same answer.
    EXPECT_EQ(choose_asset_folder(exe, "/tree/assets"), "/tree/assets");
    EXPECT_EQ(choose_asset_folder(std::nullopt, "/tree/assets"), "/tree/assets");
    fs::create_directories(root / "Resources" / "assets" / "shaders");
    // The ".." stays in the result. The comparison is between strings, so a normalised path would
    // fail here even though it names the same folder.
    EXPECT_EQ(choose_asset_folder(exe, "/tree/assets"), (exe / "../Resources/assets").string());
    fs::create_directories(exe / "assets");  // without "shaders" it does not count
    EXPECT_EQ(choose_asset_folder(exe, "/tree/assets"), (exe / "../Resources/assets").string());
    fs::create_directories(exe / "assets" / "shaders");
    EXPECT_EQ(choose_asset_folder(exe, "/tree/assets"), (exe / "assets").string());
    EXPECT_TRUE(executable_folder().has_value());
}

TEST(Start, FpsReportEveryFiveSeconds) {
    App app;
    ManualClock clock;
    app.set_clock(clock.clock());
    app.add_system(schedule::Update, fps_report_system());
    std::string out;
    // The clock moves after the update, so the first frame runs at 0 s and the eleventh at 5 s: 11
    // / 5 = 2.2. The twelfth, at 5.5 s, shows that the report does not repeat on the next frame.
    // Output is captured around the update alone and joined, so the comparison covers everything
    // printed in the twelve frames.
    for (int i = 0; i < 12; ++i) {
        ::testing::internal::CaptureStdout();
        app.update();
        out += ::testing::internal::GetCapturedStdout();
        clock.advance(std::chrono::milliseconds(500));
    }
    // Frames at 0, 0.5 ... 5.5 s: the first line at 5 s over 11 frames, none after 5.5 s yet.
    EXPECT_EQ(out, "fps: 2.2\n");
}

// The application as main assembles it, without a window.
TEST(Start, ProgramPluginsInTheirOrderAndTheStartLevelSchedules) {
    // Cleared so that values from the surrounding environment cannot reach the plug-ins while they
    // are built.
    ScopedEnv env({{"QZ_DETERMINISTIC", std::nullopt}, {"QZ_SCREENSHOT_FRAME", std::nullopt},
                   {"QZ_DUMP_FRAMES", std::nullopt}, {"QZ_FRAME_CAP", std::nullopt}, {"QZ_NOVSYNC", std::nullopt}});
    App app;
    DefaultPluginsConfig config;
    config.headless = true;
    app.add_plugin<DefaultPlugins>(config);
    StartUpLoad load;
    // The one field filled in; its bytes come back below as the clear colour. The rest of the load
    // stays at its defaults.
    load.background = {10, 20, 30};
    std::vector<std::string> ran;
    ASSERT_TRUE(add_program_plugins(app, load, false, front_end_loaded).ok());
    // These recorders go in after the assembly and write down the order in which the level
    // schedules run.
    app.add_system(level_schedule::LevelStartup, make_system("a", [&](World&) { ran.push_back("LevelStartup"); }));
    app.add_system(level_schedule::LevelPostStartup,
                   make_system("b", [&](World&) { ran.push_back("LevelPostStartup"); }));
    app.add_system(level_schedule::LevelUnload, make_system("c", [&](World&) { ran.push_back("LevelUnload"); }));

    // The orderings the plug-ins rely on, not the whole list.
    const std::vector<std::string> names = app.plugin_names();
    // Gives a plug-in's position in the list, or nothing when it is absent, so that a missing
    // plug-in is not mistaken for one in the wrong place.
    auto place = [&](const std::string& name) -> std::optional<size_t> {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) return std::nullopt;
        return size_t(it - names.begin());
    };
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "DefaultPlugins") << "the framework's set comes before the program's plug-ins";
    EXPECT_EQ(names[1], "DisplayPlugin") << "the display comes first among the program's plug-ins";
    // One required order, with the reason that is printed when it does not hold.
    struct Before {
        const char *first, *then, *why;
    };
    const Before orderings[] = {
        {"DisplayPlugin", "DeterminismPlugin", "the frame captures read the display's game frame"},
        {"MaterialPlugin<TfragMaterial>", "FlyCamPlugin", "one call adds the material, the fly camera, the game camera"},
        {"FlyCamPlugin", "GameCameraPlugin", "one call adds the material, the fly camera, the game camera"},
        {"GameCameraPlugin", "TieRenderPlugin", "the world renderers bind the game camera's fog buffer"},
        {"GameCameraPlugin", "ShrubRenderPlugin", "the world renderers bind the game camera's fog buffer"},
        {"ShrubRenderPlugin", "ShrubBillboardPlugin", "the shrub renderer adds the billboards"},
        {"quelm::moby_spawn::MobySpawnPlugin", "TieRenderPlugin", "the spawn record goes in after the moby plug-ins"},
        {"CanvasPlugin", "VendorRenderPlugin", "one call adds the canvas and the vendor renderer"},
        {"AudioOutPlugin", "LevelSwitchPlugin", "the level data goes in between, before the level switch starts it"},
        {"LevelSwitchPlugin", "TravelPlugin", "the level schedules exist before travel and the title world use them"},
        {"LevelSwitchPlugin", "TitleWorldPlugin", "the title world tears down in the level switch's LevelUnload"},
        {"GameplayPlugin", "TravelPlugin", "travel follows the gameplay plug-ins"},
        {"MenuPlugin", "TravelPlugin", "travel orders its systems against the menus"},
        {"HudPlugin", "TravelPlugin", "travel orders its systems against the HUD"},
        {"TravelPlugin", "TitleWorldPlugin", "the title world comes last"},
        {"FlightRenderPlugin", "TitleWorldPlugin", "the title world comes last"},
    };
    for (const auto& o : orderings) {
        const auto first = place(o.first), then = place(o.then);
        // A renamed or missing plug-in stops the test here, before the empty positions are read in
        // the comparison.
        ASSERT_TRUE(first && then) << o.first << ", " << o.then;
        EXPECT_LT(*first, *then) << o.first << " before " << o.then << ": " << o.why;
    }
    EXPECT_EQ(names.back(), "TitleWorldPlugin") << "the first game's last plug-in";
    // A set keeps one copy of a repeated name, so its size falls below the list's if a plug-in was
    // added twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "each plug-in once";
    const ClearColor* c = app.world().resource<ClearColor>();
    ASSERT_NE(c, nullptr);
    // Each colour byte is divided by 255, so 10 becomes about 0.039. The comparison is exact,
    // which holds only if the program does the same division in float.
    EXPECT_EQ(c->r, 10 / 255.0f);
    EXPECT_EQ(c->b, 30 / 255.0f);

    // Two updates, yet each start schedule is recorded once: the second frame must not start the
    // level again.
    app.update();
    app.update();
    EXPECT_EQ(ran, (std::vector<std::string>{"LevelStartup", "LevelPostStartup"}));
    // The updates alone did not run the unload schedule, as the comparison above shows, so it is
    // run by hand.
    app.world().run_schedule(level_schedule::LevelUnload);
    EXPECT_EQ(ran.back(), "LevelUnload");
    EXPECT_EQ(app.world().resource<FrameNumber>()->value, 2u);

    // The loader adds the front end's plug-in where the assembly calls it.
    const char* const front_end_name = "quelm::kep2::FrontEndPlugin";
    App kep2;
    // The loader adds a named plug-in to the very App being assembled. Its place in the list then
    // tells at which point of the assembly the loader was called.
    ASSERT_TRUE(add_program_plugins(kep2, load, true, [&]() -> Res<void> {
                    kep2.add_plugin<NamedPlugin>(front_end_name);
                    return {};
                }).ok());
    // Set after the first assembly and before the second, so that only the App below is built with
    // the front end turned off.
    ScopedEnv frontend({{"QZ_FRONTEND", "0"}});
    App kep2_no_front_end;
    ASSERT_TRUE(add_program_plugins(kep2_no_front_end, load, true, [&]() -> Res<void> {
                    kep2_no_front_end.add_plugin<NamedPlugin>(front_end_name);
                    return {};
                }).ok());
    EXPECT_TRUE(kep2.has_plugin(front_end_name) && kep2.has_plugin("Kep2PlayPlugin"));
    // Comparing the last three names pins both the order and the fact that nothing comes after
    // them.
    const std::vector<std::string> kep2_names = kep2.plugin_names();
    ASSERT_GE(kep2_names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(kep2_names.end() - 3, kep2_names.end()),
              (std::vector<std::string>{"TitleWorldPlugin", front_end_name, "Kep2PlayPlugin"}))
        << "the second game's front end and play plug-ins come after all the others";
    EXPECT_FALSE(kep2_no_front_end.has_plugin(front_end_name));
    EXPECT_TRUE(kep2_no_front_end.has_plugin("Kep2PlayPlugin"));
}

// The second game's front end is loaded once the other plug-ins are in
// place, only when it is wanted; its failure ends the assembly.
TEST(Start, SecondGameFrontEndLoadsLastAndItsFailureEndsTheAssembly) {
    // With neither a front-end choice nor a level set, the front end is wanted, so the failing
    // loader below is sure to be called.
    ScopedEnv env({{"QZ_FRONTEND", std::nullopt}, {"QZ_LEVEL", std::nullopt}, {"QZ_DETERMINISTIC", std::nullopt},
                   {"QZ_SCREENSHOT_FRAME", std::nullopt}, {"QZ_DUMP_FRAMES", std::nullopt}});
    StartUpLoad load;
    App failing;
    bool after_the_others = false;
    const Res<void> added = add_program_plugins(failing, load, true, [&]() -> Res<void> {
        // Noted inside the loader, because this is the moment that matters: the last of the shared
        // plug-ins must already be in.
        after_the_others = failing.has_plugin("TitleWorldPlugin");
        return Err{Error("no front end").context("loading the front end")};
    });
    ASSERT_FALSE(added.ok());
    // The debug text puts the outer context first and the original error under "Caused by", so
    // both have to pass through the assembly unchanged.
    EXPECT_EQ(added.error().debug(), "loading the front end\n\nCaused by:\n    no front end");
    EXPECT_TRUE(after_the_others);
    EXPECT_FALSE(failing.has_plugin("quelm::kep2::FrontEndPlugin"));
    // The play plug-in follows the front end, so its absence shows that the assembly stopped at
    // the error.
    EXPECT_FALSE(failing.has_plugin("Kep2PlayPlugin"));

    // Two ways not to want the front end: a level is named, or the switch is 0. The play plug-in
    // goes in either way.
    for (const auto& [frontend, level] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::nullopt, "3"}, {"0", std::nullopt}}) {
        ScopedEnv wanted({{"QZ_FRONTEND", frontend}, {"QZ_LEVEL", level}});
        App app;
        int calls = 0;
        ASSERT_TRUE(add_program_plugins(app, load, true, [&] {
                        ++calls;
                        return front_end_loaded();
                    }).ok());
        EXPECT_EQ(calls, 0) << "a front end that is not wanted is not loaded";
        EXPECT_TRUE(app.has_plugin("Kep2PlayPlugin"));
    }
    // With false as the third argument the first game is assembled: the loader is not called and
    // the play plug-in stays out.
    App first_game;
    int calls = 0;
    ASSERT_TRUE(add_program_plugins(first_game, load, false, [&] {
                    ++calls;
                    return front_end_loaded();
                }).ok());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(first_game.has_plugin("Kep2PlayPlugin"));
}

// The real program: the plug-ins were built (their start-up lines are out)
// before the front end's failure ends it with status 1.
TEST(Start, QuelmEndsWhenTheSecondGamesFrontEndCannotLoad) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-kep2-front-end";
    write_second_game_folder(root, 0);
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", root.string()}, {{"QZ_SETTINGS_FILE", "0"}});
    EXPECT_EQ(run.status, 1) << run.err;
    // This line and the display line after it show how far the start came: the level was loaded
    // and the display set up before the front end failed.
    EXPECT_NE(run.out.find("level 00 from " + root.string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\ndisplay: aspect "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Error: loading the front end from " + root.string() + "\n\nCaused by:\n    "),
              std::string::npos)
        << run.err;
    // The first front-end file that the folder lacks.
    EXPECT_NE(run.err.find("reading " + (root / "G" / "MISC.WAD").string()), std::string::npos) << run.err;
}

// A start level that does not load ends the start with status 1: an error
// value, not a fatal error, so no crash log is written.
TEST(Start, AFailedStartLevelLoadWritesNoCrashLog) {
    const fs::path root = fresh_dir("start-load-fails");
    // An index of no bytes and the small info file are all that is written to the data folder, and
    // the level load is expected to fail on them.
    write_file(root / "data" / "toc.bin", "");
    write_file(root / "data" / "extract-info.json", R"({"data_format":1})");
    // The settings path lies under the test's own folder, and the crash log is looked for beside
    // it further down.
    const fs::path settings = root / "cfg" / "settings.toml";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", (root / "data").string()},
                                       {{"QZ_SETTINGS_FILE", settings.string()}});
    EXPECT_EQ(run.status, 1);
    // The first and the last "Error: " are at the same place, so the error is not printed twice.
    // The two searches also agree when there is none, which is why the next check is needed.
    EXPECT_EQ(run.err.rfind("Error: "), run.err.find("Error: ")) << run.err;
    EXPECT_NE(run.err.find("Error: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("crash log: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(settings.parent_path() / "crash.log"));
    EXPECT_EQ(run.out.find("display: "), std::string::npos) << "nothing of the application was built";
}

// Steps 13 and 14: the render diagnostics and the timed screenshot switches.
TEST(Start, DiagnosticsAndTimedScreenshotSwitches) {
    struct Case {
        std::optional<std::string> diag, shot, shot_frame;
        bool view_count, plan;
    };
    // The view count needs a QZ_RENDER_DIAG of exactly 1 after trimming, so "11" and "yes" leave
    // it off. A timed screenshot needs a file name and no usable frame number: "100" hands the
    // picture to the frame capture, while "1x" does not parse and changes nothing.
    const std::vector<Case> cases = {
        {" 1 ", std::nullopt, std::nullopt, true, false},
        {"11", std::nullopt, std::nullopt, false, false},
        {"yes", std::nullopt, std::nullopt, false, false},
        {std::nullopt, "shot.png", std::nullopt, false, true},
        {std::nullopt, "shot.png", "100", false, false},  // the frame capture takes over
        {std::nullopt, "shot.png", "1x", false, true},    // not a frame: the timed screenshot stays
        {std::nullopt, "", std::nullopt, false, false},   // no file: said at once, not at the run's end
    };
    for (const auto& c : cases) {
        ScopedEnv env({{"QZ_RENDER_DIAG", c.diag}, {"QZ_SCREENSHOT", c.shot}, {"QZ_SCREENSHOT_FRAME", c.shot_frame},
                       {"QZ_SCREENSHOT_DELAY", std::nullopt}, {"QZ_DETERMINISTIC", std::nullopt},
                       {"QZ_DUMP_FRAMES", std::nullopt}});
        App app;
        StartUpLoad load;
        ASSERT_TRUE(add_program_plugins(app, load, false, front_end_loaded).ok());
        const std::string what = c.diag.value_or("-") + " " + c.shot.value_or("-") + " " + c.shot_frame.value_or("-");
        // The Render schedule may not exist when nothing was added to it, so a null result counts
        // as the system being absent.
        const auto* render = app.world().schedules().find(schedule::Render);
        EXPECT_EQ(render && render->contains("render_view_count_system"), c.view_count) << what;
        const ScreenshotPlan* plan = app.world().resource<ScreenshotPlan>();
        // The plan resource and the system that acts on it must appear together or not at all;
        // both are held to the same expected value.
        ASSERT_EQ(plan != nullptr, c.plan) << what;
        EXPECT_EQ(app.world().schedules().find(schedule::Update)->contains("screenshot_plan_system"), c.plan) << what;
        if (plan) {
            EXPECT_EQ(plan->path, fs::path("shot.png"));
            // QZ_SCREENSHOT_DELAY is unset, so these are the defaults: three seconds and at least
            // 30 frames.
            EXPECT_EQ(plan->delay, std::chrono::seconds(3));
            EXPECT_EQ(plan->minimum_frames, 30u);
        }
    }
}

}  // namespace
}  // namespace qz::engine
