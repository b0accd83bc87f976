// The real program on the demo folder with the console's anti-aliasing
// (the default) against anti-aliasing off: the console's blits soften each
// line into the next, so far fewer neighbouring lines of the frame differ
// sharply, and the frame is not the unblended one. Four-times multisampling
// (4x) instead softens the edges the triangles make, across and down
// alike, and much less than the blits soften lines.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// The pairs of vertically neighbouring pixels with a hard step: some
// channel differs by more than 100 (with `across`, horizontally
// neighbouring pixels instead).
size_t quelm_aa_hard_steps(const platform::PngPicture& picture, bool across = false) {
    const size_t row = size_t{picture.width} * picture.channels;
    const size_t next = across ? picture.channels : row;
    size_t steps = 0;
    for (size_t y = 0; y + (across ? 0 : 1) < picture.height; ++y)
        for (size_t x = 0; x + (across ? 1 : 0) < picture.width; ++x) {
            int most = 0;
            for (size_t k = 0; k < 3; ++k) {
                const size_t i = y * row + x * picture.channels + k;
                most = std::max(most, std::abs(int{picture.pixels[i]} - int{picture.pixels[i + next]}));
            }
            steps += most > 100;
        }
    return steps;
}

TEST(QuelmAaBlit, TheConsoleBlitsSoftenTheFrameLineIntoLine) {
    const fs::path dir = fresh_dir("quelm-aa-blit");
    const fs::path data = dir / "data";
    write_demo_folder(data);
    auto shot = [&](const char* aa) {
        const fs::path png = dir / (std::string(aa) + ".png");
        const std::map<std::string, std::string> env{
            {"QZ_SETTINGS_FILE", "0"},      {"QZ_LEVEL", "1"},           {"QZ_RESOLUTION", "416p"},
            {"QZ_ASPECT", "4:3"},           {"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", png.string()},
            {"QZ_GFX_ANTI_ALIASING", aa},
        };
        const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
        EXPECT_EQ(run.status, 0) << run.err;
        return platform::read_png(png);
    };
    auto console = shot("original");
    auto off = shot("off");
    ASSERT_TRUE(console.ok() && off.ok());
    ASSERT_EQ(console->width, off->width);
    ASSERT_EQ(console->height, off->height);
    EXPECT_NE(console->pixels, off->pixels);
    // Blended, each hard edge between lines becomes two softer steps.
    const size_t soft = quelm_aa_hard_steps(*console), sharp = quelm_aa_hard_steps(*off);
    EXPECT_GT(sharp, 500u) << "the level has edges to soften";
    EXPECT_LT(soft * 2, sharp) << soft << " against " << sharp;
    // Measured: down 1337 of off's 1759 (the blits 436), across 609 of 786.
    auto x4 = shot("4x");
    ASSERT_TRUE(x4.ok());
    ASSERT_EQ(x4->width, off->width);
    ASSERT_EQ(x4->height, off->height);
    EXPECT_NE(x4->pixels, off->pixels);
    EXPECT_NE(x4->pixels, console->pixels);
    const size_t x4_down = quelm_aa_hard_steps(*x4), x4_across = quelm_aa_hard_steps(*x4, true);
    const size_t sharp_across = quelm_aa_hard_steps(*off, true);
    EXPECT_GT(sharp_across, 500u);
    EXPECT_LT(x4_down * 10, sharp * 9) << x4_down << " against " << sharp;
    EXPECT_LT(x4_across * 10, sharp_across * 9) << x4_across << " against " << sharp_across;
    const double down_share = double(x4_down) / double(sharp), across_share = double(x4_across) / double(sharp_across);
    EXPECT_LT(std::abs(down_share - across_share), 0.15) << down_share << " down, " << across_share << " across";
    EXPECT_LT(soft * 2, x4_down) << "the blits soften lines far more";
}

}  // namespace
}  // namespace qz::engine
