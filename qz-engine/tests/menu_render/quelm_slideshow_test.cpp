// The credits in the program: on the demo's `credits` variant, Cross on the
// pause menu's credits entry closes the menu with the slideshow post-action;
// after its 16-step fade the slideshow runs over black (mode 7), shows the
// first credits picture full screen, and Start skips it into its 12-frame
// fade-out, after which the menu comes back (the entry's return page).
// Pictures are told apart on the captures by their flat colours.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::engine {
namespace {

using test_support::DemoCredits;
using test_support::ProgramRun;

constexpr const char* kQuelmCreditsScript = "30:press start, 60:press cross, 200:press start";

struct QuelmSlideshow : test_support::DemoProgramTest {
    QuelmSlideshow() : DemoProgramTest("slideshow-") {}
    ProgramRun credits_run(uint64_t frames) {
        return play(frames, {{"QZ_LEVEL", "1"},
                             {"QZ_PLAY_TRACE", "1"},
                             {"QZ_GFX_ANTI_ALIASING", "off"},
                             {"QZ_PLAY_SCRIPT", kQuelmCreditsScript}});
    }
};

// The lowest and highest value of each channel over the whole capture.
struct QuelmSlideshowShot {
    std::array<uint8_t, 3> low{255, 255, 255}, high{0, 0, 0};
};

QuelmSlideshowShot quelm_slideshow_shot(const std::filesystem::path& file) {
    QuelmSlideshowShot r;
    auto png = platform::read_png(file);
    if (!png.ok()) {
        ADD_FAILURE() << file << ": " << png.error().debug();
        return r;
    }
    const platform::PngPicture& pic = *png;
    for (size_t i = 0; i + 2 < pic.pixels.size(); i += pic.channels)
        for (size_t k = 0; k < 3; ++k) {
            r.low[k] = std::min(r.low[k], pic.pixels[i + k]);
            r.high[k] = std::max(r.high[k], pic.pixels[i + k]);
        }
    return r;
}

TEST_F(QuelmSlideshow, TheCreditsEntryPlaysTheSlideshowAndStartSkipsIt) {
    test_support::write_demo_folder(data, {.credits = true});
    const ProgramRun run = credits_run(230);
    ASSERT_EQ(run.status, 0) << run.err;
    // In this order: the close, the show over black after the menu's fade,
    // the skip at the show's time 115 (8 fade-in frames after frame 77,
    // then 115 running ones up to the Start press at 200), the 11 frames of
    // the fade-out, and the menu again.
    size_t at = 0;
    for (const char* line : {
             "menus: frame 30: enter mode 3, kind 0 (game tick frozen at 32)\n",
             "menus: frame 62: menu closed, post-action Slideshow: FadeToBlack(16) over the menu image first\n",
             "menus: frame 77: EnterSlideshowMode: mode 7 (FadeToBlack(8) over black)\n",
             "menus: frame 77: post-action Slideshow after FadeToBlack(16) (replay mode 0x15eed8 = 0)\n",
             "media: slideshow skipped (Start) at time 115 (picture 1); FadeToBlack(12), mode 0\n",
             "menus: frame 211: slideshow over after 134 frames: mode 0\n",
             // The tick was held through the show: one tick ran between.
             "menus: frame 212: enter mode 3, kind 0 (game tick frozen at 33)\n",
         }) {
        const size_t found = run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << run.out;
        at = found;
    }
    // The pictures are in the folder: none is reported missing.
    EXPECT_EQ(run.err.find("a black picture"), std::string::npos) << run.err;
}

// The picture's channel under black of console alpha a (0x80 opaque).
int quelm_slideshow_under_black(uint8_t channel, uint32_t alpha) {
    return int(std::lround(double(channel) * double(128 - alpha) / 128.0));
}

// Captures of the same run stopped at three frames, each one flat colour:
// the first picture under the show's own cover four running frames after
// the black start (cover 1.0 less four steps of 0.05, alpha 102; an
// all-black frame counts as not presented and is not captured, so the black
// start itself is not taken), the picture whole in its own colour once the
// cover has gone, and the fade-out after Start at step 4 of the 12-frame
// curve (alpha 54). The captured frames run one ahead of the menus' frame
// numbers: the Start of script frame 200 ends the show on frame 201.
TEST_F(QuelmSlideshow, TheCapturesShowTheFirstPictureUnderItsCoverWholeAndFading) {
    test_support::write_demo_folder(data, {.credits = true});
    const std::array<uint8_t, 4> red = DemoCredits::kColours[0];
    float cover = 1.0f;
    for (int k = 0; k < 4; ++k) cover = std::max(cover - 0.05f, 0.0f);
    const uint32_t cover_alpha = uint32_t(std::min(cover, 1.0f) * 128.0f);
    const uint32_t fade_alpha = uint32_t(std::clamp(game::fade_factor(12, 4).cover, 0.0f, 1.0f) * 128.0f);
    ASSERT_EQ(cover_alpha, 102u);
    ASSERT_EQ(fade_alpha, 54u);
    struct Row {
        uint64_t frame;
        uint32_t alpha;  // of the black over the picture
        const char* what;
    };
    for (const Row& r : {Row{90, cover_alpha, "under the cover"}, Row{150, 0, "first picture"},
                         Row{205, fade_alpha, "fade-out"}}) {
        SCOPED_TRACE(r.what);
        const ProgramRun run = credits_run(r.frame);
        ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 600 ? run.err.size() - 600 : 0);
        const QuelmSlideshowShot shot = quelm_slideshow_shot(dir / "last.png");
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(shot.low[k], shot.high[k]) << k;
            EXPECT_NEAR(shot.high[k], quelm_slideshow_under_black(red[k], r.alpha), 1) << k;
        }
    }
}

// Without the variant the main page keeps its own list in focus: the same
// presses open and use the menu but never reach the slideshow.
TEST_F(QuelmSlideshow, ThePlainDemoHasNoCreditsEntry) {
    test_support::write_demo_folder(data, {});
    const ProgramRun run = credits_run(120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("menus: frame 30: enter mode 3, kind 0"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("EnterSlideshowMode"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("media: slideshow"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qz::engine
