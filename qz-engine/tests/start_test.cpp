/*
 * Checks the start-up helpers one by one, then the plug-in list that add_program_plugins builds.
 * The helpers steered by the environment take no arguments, so each case puts its variable in
 * place with ScopedEnv before the call. The asset folder test grows one directory tree step by
 * step, and its expectations depend on that order. The last test assembles whole applications
 * without a window and runs one of them for two frames.
 */
#include "qz-engine/src/start.hpp"

#include <gtest/gtest.h>

#include "platform/src/default_plugins.hpp"
#include "qz-engine/src/determinism.hpp"
#include "qz-engine/src/frame_pace.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

TEST(Start, GamepadMappingComesFirstAndKeepsThePreviousValue) {
    const std::string line = kGamepadMapping;
    ASSERT_TRUE(line.starts_with("03000000c82d00000f20000000020000,8BitDo Ultimate 3-mode Controller for Xbox,a:b0,"));
    ASSERT_TRUE(line.ends_with(",x:b2,y:b3,platform:Linux,"));
    // The mapping goes on its own line in front of whatever the variable held, so "X" becomes the
    // mapping, a newline and "X". An unset variable leaves just the mapping and its newline. The
    // lone byte 0xff is not valid UTF-8, and such a value is dropped as if the variable had been
    // unset.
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
    // QZ_FRONTEND decides when it reads as 1 or 0, with spaces around it ignored, so "1" wins even
    // over a chosen level. Another value such as "yes" counts as unset, and then the front end is
    // wanted only if no level is chosen. A level of "\xff" counts as no level.
    for (const Case& c : std::vector<Case>{{"1", "3", true},
                                           {" 0 ", std::nullopt, false},
                                           {std::nullopt, "3", false},
                                           {std::nullopt, std::nullopt, true},
                                           {"yes", "3", false},
                                           {"yes", std::nullopt, true},
                                           {std::nullopt, "\xff", true}}) {
        ScopedEnv env({{"QZ_FRONTEND", c.frontend}, {"QZ_LEVEL", c.level}});
        EXPECT_EQ(kep2_front_end_wanted(), c.want) << c.frontend.value_or("-") << " " << c.level.value_or("-");
    }
}

TEST(Start, ThreadTotalFromTheSwitch) {
    // Spaces and a leading plus are accepted. Zero, a negative number, a bare sign and a word all
    // give no value, the same as an unset variable, so a caller has one empty case to handle.
    for (const auto& [value, want] : std::vector<std::pair<std::optional<std::string>, std::optional<uint32_t>>>{
             {" 6 ", 6}, {"+2", 2}, {"0", {}}, {"-2", {}}, {"+", {}}, {"six", {}}, {std::nullopt, {}}}) {
        ScopedEnv env({{"QZ_THREADS", value}});
        EXPECT_EQ(task_pool_threads(), want) << value.value_or("(unset)");
    }
}

TEST(Start, AssetFolderCandidates) {
    // The first expectation holds only if no asset folder is left here from an earlier run.
    const fs::path root = fresh_dir("asset-folders");
    const fs::path exe = root / "bin";
    fs::create_directories(exe);
    // Neither candidate exists under the root yet, so the fallback path comes back. It is returned
    // as given, without having to exist.
    EXPECT_EQ(choose_asset_folder(exe, "/tree/assets"), "/tree/assets");
    EXPECT_EQ(choose_asset_folder(std::nullopt, "/tree/assets"), "/tree/assets");
    fs::create_directories(root / "Resources" / "assets" / "shaders");
    // The result is compared as text, so the ".." has to stay in the path; normalising it would
    // fail here.
    EXPECT_EQ(choose_asset_folder(exe, "/tree/assets"), (exe / "../Resources/assets").string());
    fs::create_directories(exe / "assets");  // without "shaders" it does not count
    EXPECT_EQ(choose_asset_folder(exe, "/tree/assets"), (exe / "../Resources/assets").string());
    // Both candidates now qualify, which shows that the folder beside the executable goes before
    // the one in Resources.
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
    for (int i = 0; i < 12; ++i) {
        ::testing::internal::CaptureStdout();
        app.update();
        // Output is gathered over all frames, so a report that came too early or twice would also
        // break the comparison.
        out += ::testing::internal::GetCapturedStdout();
        // The clock moves after the update, which puts the first frame at 0 s. The eleventh is at
        // 5 s, and 11 frames / 5 s gives 2.2.
        clock.advance(std::chrono::milliseconds(500));
    }
    // Frames at 0, 0.5 ... 5.5 s: the first line at 5 s over 11 frames, none after 5.5 s yet.
    EXPECT_EQ(out, "fps: 2.2\n");
}

// The application as main assembles it, without a window.
TEST(Start, ProgramPluginsInTheirOrderAndTheStartLevelSchedules) {
    // These switches are unset so that the shell running the test can't alter the assembly or the
    // frames below.
    ScopedEnv env({{"QZ_DETERMINISTIC", std::nullopt}, {"QZ_SCREENSHOT_FRAME", std::nullopt},
                   {"QZ_DUMP_FRAMES", std::nullopt}, {"QZ_FRAME_CAP", std::nullopt}, {"QZ_NOVSYNC", std::nullopt}});
    App app;
    DefaultPluginsConfig config;
    config.headless = true;
    app.add_plugin<DefaultPlugins>(config);
    StartUpLoad load;
    load.background = {10, 20, 30};
    std::vector<std::string> ran;
    add_program_plugins(app, load, false);
    app.add_system(level_schedule::LevelStartup, make_system("a", [&](World&) { ran.push_back("LevelStartup"); }));
    app.add_system(level_schedule::LevelPostStartup,
                   make_system("b", [&](World&) { ran.push_back("LevelPostStartup"); }));
    app.add_system(level_schedule::LevelUnload, make_system("c", [&](World&) { ran.push_back("LevelUnload"); }));

    const std::vector<std::string> names = app.plugin_names();
    // The whole list is compared in order, so adding, removing or moving a plug-in in
    // add_program_plugins means changing this list too.
    const std::vector<std::string> want = {
        "DefaultPlugins", "DisplayPlugin", "DeterminismPlugin", "FramePacePlugin", "NoClustersPlugin",
        "GraphicsPlugin", "DrawStatsPlugin", "RenderSettingsPlugin", "MaterialPlugin<TfragMaterial>",
        "FlyCamPlugin", "GameCameraPlugin", "OcclusionPlugin", "TfragLodPlugin", "MobyRenderPlugin",
        "MobySpawnPlugin", "MobyAttachPlugin", "ShadowPlugin", "PreShadowPlugin", "FrameLogPlugin",
        "TieRenderPlugin", "ShrubRenderPlugin", "WorldLightsPlugin", "SkyRenderPlugin", "DisplayBlendPlugin",
        "ParticlePlugin", "WaterPlugin", "SeaRenderPlugin", "FxDrawPlugin", "AfterImagePlugin", "ReticlePlugin",
        "TeslaPlugin", "DodovoviPlugin", "ReactivePlugin", "SkyStarsPlugin", "FogStatePlugin", "ScreenTintPlugin",
        "DebugHudPlugin", "ZadazeruViewPlugin", "HudPlugin", "GameplayPlugin", "MenuPlugin", "CanvasPlugin",
        "VendorRenderPlugin", "MenuModelsPlugin", "SceneRenderPlugin", "MovieRenderPlugin", "MirrorRenderPlugin",
        "AaBlitPlugin", "AudioOutPlugin", "LevelSwitchPlugin", "TravelPlugin", "FlightRenderPlugin",
        "TitleWorldPlugin"};
    EXPECT_EQ(names, want);
    const ClearColor* c = app.world().resource<ClearColor>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->r, 10 / 255.0f);
    EXPECT_EQ(c->b, 30 / 255.0f);

    // The second update shows that the start schedules run once: it must add nothing to the two
    // entries.
    app.update();
    app.update();
    EXPECT_EQ(ran, (std::vector<std::string>{"LevelStartup", "LevelPostStartup"}));
    // Neither update ran LevelUnload, so it is run by hand here. That doesn't count as a frame,
    // and the frame number stays at 2.
    app.world().run_schedule(level_schedule::LevelUnload);
    EXPECT_EQ(ran.back(), "LevelUnload");
    EXPECT_EQ(app.world().resource<FrameNumber>()->value, 2u);

    App kep2;
    add_program_plugins(kep2, load, true);
    // The front end is chosen while the plug-ins are being added, so this must come after the
    // first application is assembled and before the second.
    ScopedEnv frontend({{"QZ_FRONTEND", "0"}});
    App kep2_no_front_end;
    add_program_plugins(kep2_no_front_end, load, true);
    EXPECT_TRUE(kep2.has_plugin("FrontEndPlugin") && kep2.has_plugin("Kep2PlayPlugin"));
    EXPECT_FALSE(kep2_no_front_end.has_plugin("FrontEndPlugin"));
    EXPECT_TRUE(kep2_no_front_end.has_plugin("Kep2PlayPlugin"));
}

}  // namespace
}  // namespace qz::engine
