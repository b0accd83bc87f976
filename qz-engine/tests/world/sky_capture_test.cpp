// The sky drawn on SDL's offscreen driver and llvmpipe: an application with
// the window, the display, the level switch and the sky renderer, the
// synthetic level's sky and one world camera. Its frame shows the sky and
// nothing of the level's background; after a switch to a level without a
// sky the world camera clears to the new level's background again, so the
// frame is that colour alone and no stale sky stays. Each run happens in a
// child process, which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kPlainLevelBackground{200, 40, 90};
constexpr uint64_t kSwitchFrame = 4;

// Runs the application in this process until the timed screenshot ends it;
// with `switch_level` the level without a sky replaces the sky level at
// frame kSwitchFrame.
[[noreturn]] void run_sky_app(bool switch_level) {
    App app;
    add_sky_capture_world(app, false);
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

struct SkyCapture : SkyCaptureFixture {
    SkyCapture() : SkyCaptureFixture("sky-capture-") {}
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
    EXPECT_EQ(pixels_of(*sky, kSkyCaptureBackground), 0u) << "no pixel of the level's background";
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
