// The credits in the program: on the demo's `credits` variant, Cross on the
// pause menu's credits entry closes the menu with the slideshow post-action;
// after its 16-step fade the slideshow runs over black (mode 7), shows the
// first credits picture full screen, and Start skips it into its 12-frame
// fade-out, after which the menu comes back (the entry's return page).
// Pictures are told apart on the captures by their flat colours.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::DemoCredits;
using test_support::ProgramRun;

constexpr const char* kCreditsScript = "30:press start, 60:press cross, 200:press start";

struct QuelmSlideshow : test_support::DemoProgramTest {
    QuelmSlideshow() : DemoProgramTest("slideshow-") {}
    ProgramRun credits_run(uint64_t frames) {
        return play(frames, {{"QZ_LEVEL", "1"},
                             {"QZ_PLAY_TRACE", "1"},
                             {"QZ_GFX_ANTI_ALIASING", "off"},
                             {"QZ_PLAY_SCRIPT", kCreditsScript}});
    }
};

// The lowest and highest value of each channel over the whole capture.
struct SlideshowShotRange {
    std::array<uint8_t, 3> low{255, 255, 255}, high{0, 0, 0};
};

SlideshowShotRange slideshow_shot_range(const std::filesystem::path& file) {
    SlideshowShotRange r;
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

// Captures of the same run stopped at three frames: the first picture under
// the show's own cover a few frames after the black start (an all-black
// frame counts as not presented and is not captured), the picture whole and
// in its own colour once the cover has gone, and the fade-out after Start,
// the same picture darkened but not yet black.
TEST_F(QuelmSlideshow, TheCapturesShowTheFirstPictureUnderItsCoverWholeAndFading) {
    test_support::write_demo_folder(data, {.credits = true});
    const std::array<uint8_t, 4> red = DemoCredits::kColours[0];
    struct Row {
        uint64_t frame;
        const char* what;
    };
    for (const Row& r : {Row{90, "under the cover"}, Row{150, "first picture"}, Row{205, "fade-out"}}) {
        SCOPED_TRACE(r.what);
        const ProgramRun run = credits_run(r.frame);
        ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 600 ? run.err.size() - 600 : 0);
        const SlideshowShotRange shot = slideshow_shot_range(dir / "last.png");
        if (r.frame == 150) {
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(shot.low[k], red[k]) << k;
                EXPECT_EQ(shot.high[k], red[k]) << k;
            }
        } else {
            // One flat colour between black and the picture, red still ahead.
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(shot.low[k], shot.high[k]) << k;
            EXPECT_GT(shot.high[0], 8);
            EXPECT_LT(shot.high[0], red[0]);
            EXPECT_LT(shot.high[1], red[1]);
            EXPECT_GT(shot.high[0], 2 * shot.high[1]);
            EXPECT_EQ(shot.high[1], shot.high[2]);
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
