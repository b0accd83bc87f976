// The real program on the demo folder with the console's anti-aliasing
// (the default) against anti-aliasing off: the console's blits soften each
// line into the next, so far fewer neighbouring lines of the frame differ
// sharply, and the frame is not the unblended one.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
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
// channel differs by more than 100.
size_t quelm_aa_hard_steps(const platform::PngPicture& picture) {
    const size_t row = size_t{picture.width} * picture.channels;
    size_t steps = 0;
    for (size_t y = 0; y + 1 < picture.height; ++y)
        for (size_t x = 0; x < picture.width; ++x) {
            int most = 0;
            for (size_t k = 0; k < 3; ++k) {
                const size_t i = y * row + x * picture.channels + k;
                most = std::max(most, std::abs(int{picture.pixels[i]} - int{picture.pixels[i + row]}));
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
}

}  // namespace
}  // namespace qz::engine
