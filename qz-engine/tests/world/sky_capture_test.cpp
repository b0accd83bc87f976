// The sky drawn on SDL's offscreen driver and llvmpipe: an application with
// the window, the display, the level switch and the sky renderer, the
// synthetic level's sky and one world camera. Its frame shows the sky and
// nothing of the level's background; after a switch to a level without a
// sky the world camera clears to the new level's background again, so the
// frame is that colour alone and no stale sky stays. Each run happens in a
// child process, which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/determinism.hpp"
#include "qz-engine/src/game_camera.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/src/start_level.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kSkyLevelBackground{51, 102, 153};
constexpr std::array<uint8_t, 3> kPlainLevelBackground{200, 40, 90};
constexpr uint64_t kSwitchFrame = 4;

ClearColor clear_of(std::array<uint8_t, 3> c) { return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f}; }

// The synthetic level's sky, as the level load reads it.
SkyLevelData synthetic_sky() {
    SyntheticLevelSpec spec;
    spec.sky = true;
    const auto files = first_game_level_files(1, spec);
    const auto plain = first_game_level_plain(1, spec);
    const std::vector<uint8_t>& core = plain.at("levels/01/core_data.bin");
    auto header = formats::read_core_header(files.at("levels/01/core_index.bin"), core.size());
    if (!header.ok()) std::abort();
    auto sky = load_sky_level_data(header->blocks, core, 1);
    if (!sky.ok() || !sky->has_value()) std::abort();
    return std::move(**sky);
}

// Runs the application in this process until the timed screenshot ends it;
// with `switch_level` the level without a sky replaces the sky level at
// frame kSwitchFrame.
[[noreturn]] void run_sky_app(bool switch_level) {
    App app;
    add_capture_plugins(app);
    app.add_plugin<LevelSwitchPlugin>();
    app.add_plugin<SkyRenderPlugin>();
    LevelData level;
    level.background = kSkyLevelBackground;
    level.sky = synthetic_sky();
    app.insert_resource(std::move(level));
    app.insert_resource(clear_of(kSkyLevelBackground));
    app.add_system(schedule::Startup, make_system("world_camera", [](World& w) {
                       const Entity e = w.commands().spawn();
                       w.commands().insert(e, Camera{});
                       w.commands().insert(e, Camera3d{});
                       w.commands().insert(e, Transform{});
                       w.commands().insert(e, Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
                       w.commands().insert(e, KeepAcrossLevels{});
                   }));
    if (switch_level)
        app.add_system(schedule::Update, make_system("switch", [](World& w) {
                           if (w.resource<FrameNumber>()->value != kSwitchFrame) return;
                           LoadedLevel next;
                           next.level = 2;
                           next.data.background = kPlainLevelBackground;
                           LevelChange& change = *w.resource_mut<LevelChange>();
                           change.outcome = std::move(next);
                           change.level = 2;
                           change.ready = true;
                       }));
    run_capture_app(app);
}

struct SkyCapture : CaptureFixture {
    SkyCapture() : CaptureFixture("sky-capture-") {}
    ScopedEnv sky_clean{{"QZ_SKY_ROT", std::nullopt}};
};

size_t pixels_of(const PngPicture& p, std::array<uint8_t, 3> rgb) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.pixels.size(); i += 3)
        n += p.pixels[i] == rgb[0] && p.pixels[i + 1] == rgb[1] && p.pixels[i + 2] == rgb[2];
    return n;
}

TEST_F(SkyCapture, TheSkyCoversTheFrame) {
    const fs::path file = dir / "sky.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_sky_app(false), ::testing::ExitedWithCode(0), "");
    auto sky = read_png(file);
    ASSERT_TRUE(sky.ok()) << sky.error().alternate();
    ASSERT_EQ(sky->height, 416u);
    EXPECT_EQ(pixels_of(*sky, kSkyLevelBackground), 0u) << "no pixel of the level's background";
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the sky's drawing moves it.
    EXPECT_EQ(*digest, 0x6f59fabf9e4c8da9u) << fmt::format("digest {:#018x}", *digest);
}

TEST_F(SkyCapture, ALevelWithoutASkyClearsToItsBackgroundAgain) {
    const fs::path file = dir / "after.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_sky_app(true), ::testing::ExitedWithCode(0), "");
    auto after = read_png(file);
    ASSERT_TRUE(after.ok()) << after.error().alternate();
    EXPECT_EQ(png_fill_problem(file, after->width, after->height, kPlainLevelBackground), "")
        << "after the switch the frame is the new level's background and nothing of the old sky";
}

}  // namespace
}  // namespace qz::engine
