// The letterbox bars on llvmpipe: 24 frames of the game's bars, then the HUD
// frame build and the composite over a grey frame, read back as pixel
// statistics: black rows at the top and the bottom, 24 HUD rows each, the
// frame between them untouched.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include "platform/src/window.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/scene_render/scene_overlay.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"

namespace qz::engine::scene_render {
namespace {

using namespace qz::platform;

constexpr float kLetterboxGrey = 100.0f / 255.0f;

TEST(SceneOverlayCapture, TwentyFourRowsOfBarsAtTheTopAndTheBottom) {
    constexpr uint32_t kW = 640, kH = 480;
    World w;
    auto opened = test_support::open_hud_capture(w, kW, kH);
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    std::unique_ptr<GlWindow> window = std::move(opened).value();

    gameplay::GameOverlay game;
    game.bars = 1;
    SceneOverlayInputs in;
    in.game = &game;
    int32_t height = 0;
    SceneHudOverlay overlay;
    for (int frame = 0; frame < 30; ++frame) overlay = scene_overlay_frame(height, nullptr, in);
    ASSERT_EQ(height, 24);
    w.insert_resource(std::move(overlay));
    const Picture picture = test_support::shoot_hud_capture(w, *window, kW, kH, kLetterboxGrey);
    ASSERT_EQ(picture.width, kW);
    ASSERT_EQ(picture.height, kH);

    // 24 of the 416 HUD rows are 27.7 window rows; each window row is all
    // black or all the frame's grey, the black ones at the two edges.
    size_t top = 0, bottom = 0, grey = 0, other = 0;
    for (uint32_t y = 0; y < kH; ++y) {
        size_t black_px = 0, grey_px = 0;
        for (uint32_t x = 0; x < kW; ++x) {
            const size_t i = (size_t{y} * kW + x) * 4;
            const int r = picture.rgba[i], g = picture.rgba[i + 1], b = picture.rgba[i + 2];
            if (r <= 4 && g <= 4 && b <= 4) ++black_px;
            else if (r == 100 && g == 100 && b == 100) ++grey_px;
        }
        if (black_px == kW) (y < kH / 2 ? top : bottom) += 1;
        else if (grey_px == kW) ++grey;
        else ++other;
    }
    EXPECT_NEAR(double(top), 24.0 * kH / 416.0, 1.5);
    EXPECT_NEAR(double(bottom), 24.0 * kH / 416.0, 1.5);
    EXPECT_LE(other, 2u) << "at most the one edge row of each bar is mixed";
    EXPECT_EQ(top + bottom + grey + other, size_t{kH});
    // The rows next to the middle are the frame.
    const size_t mid = (size_t{kH / 2} * kW + kW / 2) * 4;
    EXPECT_EQ(picture.rgba[mid], 100);
}

}  // namespace
}  // namespace qz::engine::scene_render
