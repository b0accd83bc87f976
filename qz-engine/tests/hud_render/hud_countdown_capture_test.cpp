// A countdown the game asks for, drawn by the HUD on llvmpipe: the game
// state's countdown text read through the game-state source, its dark box
// and its eight glyphs in the text's colour over a plain grey frame.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;

// The 40-byte record of a countdown at (250, 350) reading "01:30:57":
// its box from 200 to 302 across and 345 to 370 down at alpha 96, its text
// in grey 0xC0.
std::vector<uint8_t> countdown_at_250_350() {
    const std::string text = "01:30:57";
    std::vector<uint8_t> r(text.begin(), text.end());
    for (int32_t w : {345, 370, 200, 302, 96, 250, 350, int32_t(0x80C0C0C0u)})
        for (size_t k = 0; k < 4; ++k) r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * k)));
    return r;
}

TEST(HudCountdownCapture, TheCountdownsBoxAndDigitsOverTheFrame) {
    World w;
    auto opened = test_support::open_hud_capture(w, 640, 480);
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    std::unique_ptr<GlWindow> window = std::move(opened).value();
    // The ordinary font with its glyphs' advances (its picture is not in the
    // atlas: the glyphs are drawn as squares of the text's colour).
    for (size_t c = 0; c < formats::kGlyphCount; ++c)
        w.res_mut<HudScene>().fonts[0][4 * c + 3] = test_support::kHudGlyphAdvances[0];
    w.insert_resource(HudFrameRuntime{});
    gameplay::Play play;
    play.game.game.countdown_texts = {countdown_at_250_350()};
    w.insert_resource(std::move(play));
    const Picture picture = test_support::shoot_hud_capture(w, *window, 640, 480, 100.0f / 255.0f);
    ASSERT_EQ(picture.width, 640u);
    const auto at = [&](float x, float y) {
        const size_t i = (size_t(y / 416.0f * 480.0f) * picture.width + size_t(x / 512.0f * 640.0f)) * 4;
        return std::array<int, 3>{picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]};
    };
    for (int c : at(204, 360)) EXPECT_LT(c, 60) << "the box left of the text darkens the frame";
    for (int c : at(214, 358)) EXPECT_GT(c, 150) << "the first digit in the text's grey";
    for (int c : at(450, 300)) EXPECT_EQ(c, 100) << "no HUD elsewhere";
    // The digits fill the box's middle: eight glyphs of 16 pixels, 10 apart,
    // centred on x 250 (from 210 to 296).
    size_t bright = 0, dark = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const size_t i = (size_t{y} * 640 + x) * 4;
            bright += picture.rgba[i] > 150;
            dark += picture.rgba[i] < 60;
        }
    const double scale = 640.0 / 512.0 * 480.0 / 416.0;
    EXPECT_NEAR(double(bright), 86.0 * 16.0 * scale, 400.0) << "the digits";
    EXPECT_GT(double(dark), 0.5 * (102.0 * 25.0 - 86.0 * 16.0) * scale) << "the box round them";
}

}  // namespace
}  // namespace qz::engine
