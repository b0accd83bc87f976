// The real program on the demo folder with QZ_SCREEN_TINT=800000FF:44: the
// screen tint's pass lays opaque red (alpha 80 of 80, ordinary blending)
// over the 3D picture, so the frame is red wherever the interface layer
// drawn after it leaves it; without the switch, or with a tint of alpha 0,
// the frame shows the level.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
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

// The share of pixels that are exactly `rgb` (red by default).
double quelm_tint_share(const fs::path& png, std::array<uint8_t, 3> rgb = {255, 0, 0}) {
    auto picture = platform::read_png(png);
    EXPECT_TRUE(picture.ok()) << picture.error().alternate();
    if (!picture.ok()) return -1;
    const size_t n = picture->pixels.size() / picture->channels;
    size_t red = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = picture->pixels.data() + i * picture->channels;
        red += p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
    }
    return static_cast<double>(red) / static_cast<double>(n);
}

TEST(QuelmScreenTint, TheSwitchsRedCoversTheFrame) {
    const fs::path dir = fresh_dir("quelm-screen-tint");
    const fs::path data = dir / "data";
    write_demo_folder(data);
    auto env_for = [&](const fs::path& shot, const char* tint) {
        std::map<std::string, std::string> env{
            {"QZ_SETTINGS_FILE", "0"},  {"QZ_LEVEL", "1"},
            {"QZ_RESOLUTION", "416p"},  {"QZ_ASPECT", "4:3"},
            {"QZ_SCREENSHOT_FRAME", "10"}, {"QZ_SCREENSHOT", shot.string()},
        };
        if (tint) env["QZ_SCREEN_TINT"] = tint;
        return env;
    };
    const ProgramRun tinted =
        run_program(quelm_binary(), {"--data-dir", data.string()}, env_for(dir / "tinted.png", "800000FF:44"), 120);
    ASSERT_EQ(tinted.status, 0) << tinted.err;
    const ProgramRun plain = run_program(quelm_binary(), {"--data-dir", data.string()}, env_for(dir / "plain.png", nullptr), 120);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const ProgramRun clear =
        run_program(quelm_binary(), {"--data-dir", data.string()}, env_for(dir / "clear.png", "FF:44"), 120);
    ASSERT_EQ(clear.status, 0) << clear.err;
    // The level's one red wall is about 1 % of the plain frame.
    EXPECT_GT(quelm_tint_share(dir / "tinted.png"), 0.95);
    EXPECT_LT(quelm_tint_share(dir / "plain.png"), 0.05);
    auto plain_png = platform::read_png(dir / "plain.png");
    auto clear_png = platform::read_png(dir / "clear.png");
    ASSERT_TRUE(plain_png.ok() && clear_png.ok());
    EXPECT_EQ(plain_png->pixels, clear_png->pixels) << "alpha 0 leaves the picture alone";
    // An opaque black tint is captured at its frame like any other colour.
    const ProgramRun black =
        run_program(quelm_binary(), {"--data-dir", data.string()}, env_for(dir / "black.png", "80000000:44"), 120);
    ASSERT_EQ(black.status, 0) << black.err;
    EXPECT_NE(black.out.find("screenshot of frame 10 saved to "), std::string::npos) << black.out;
    EXPECT_GT(quelm_tint_share(dir / "black.png", {0, 0, 0}), 0.95);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qz::engine
