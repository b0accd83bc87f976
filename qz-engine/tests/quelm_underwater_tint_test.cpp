// The real program on the demo folder with the camera diving under the
// water of the demo pool: the fog state finds it under water and the underwater
// tint's full-screen pass lays the tint over the whole game frame. The
// same run through a copy of the program whose asset folder lacks the
// tint's shader (the pass is then not ready and skipped) gives the picture
// without the tint: every pixel of the first is that of the second blended
// halfway towards (24, 48, 144), the game state's tint at alpha 64 of 128.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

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

// A copy of the program (a hard link) beside its own asset folder, the
// project's assets without the tint's shader.
fs::path program_without_tint_shader(const fs::path& dir) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::create_hard_link(quelm_binary(), bin / "quelm");
    fs::copy(fs::path(QZ_SOURCE_DIR) / "assets", bin / "assets", fs::copy_options::recursive);
    fs::remove(bin / "assets/shaders/underwater_tint.frag.glsl");
    return bin / "quelm";
}

TEST(QuelmUnderwaterTint, TheTintCoversTheFrameUnderThePoolsWater) {
    const fs::path dir = fresh_dir("quelm-underwater-tint");
    const fs::path data = dir / "data";
    write_demo_folder(data);
    using D = DemoLevel;
    const float x = (D::kPoolMin[0] + D::kPoolMax[0]) / 2, y = (D::kPoolMin[1] + D::kPoolMax[1]) / 2;
    // The camera dives from above the surface to half a unit below it (the
    // under-water test looks for the surface within 0.75 of the camera),
    // then stays there. The pool's water ripples (the drips of its zone
    // fall into it), so the one step between lies 0.75 above the still
    // surface, clear of the crests.
    const float z = D::kWaterHeight - 0.5f;
    auto env_for = [&](const fs::path& shot) -> std::map<std::string, std::string> {
        return {
            {"QZ_SETTINGS_FILE", "0"},
            {"QZ_LEVEL", "1"},
            {"QZ_PLAY_FLY", "1"},
            {"QZ_RESOLUTION", "416p"},
            {"QZ_ASPECT", "4:3"},
            {"QZ_CAM_PATH", fmt::format("{0},{1},{2},{3},{4},{5};{0},{1},{6},{3},{4},{5}", x - 5, y - 3,
                                        D::kWaterHeight + 2, x + 6, y + 4, D::kPoolFloor, z)},
            {"QZ_CAM_PATH_FRAMES", "2"},
            {"QZ_SCREENSHOT_FRAME", "10"},
            {"QZ_SCREENSHOT", shot.string()},
        };
    };
    const ProgramRun tinted = run_program(quelm_binary(), {"--data-dir", data.string()}, env_for(dir / "tinted.png"), 120);
    ASSERT_EQ(tinted.status, 0) << tinted.err;
    EXPECT_NE(tinted.out.find(fmt::format("underwater: on at [{:.2f}, {:.2f}, {:.2f}]", x - 5, y - 3, z)),
              std::string::npos)
        << tinted.out;
    const ProgramRun plain = run_program(program_without_tint_shader(dir), {"--data-dir", data.string()},
                                         env_for(dir / "plain.png"), 120);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.err.find("render: full-screen pass underwater_tint: cannot read"), std::string::npos) << plain.err;

    auto a = platform::read_png(dir / "tinted.png");
    auto b = platform::read_png(dir / "plain.png");
    ASSERT_TRUE(a.ok()) << a.error().alternate();
    ASSERT_TRUE(b.ok()) << b.error().alternate();
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    ASSERT_EQ(a->pixels.size(), b->pixels.size());
    const std::array<int, 3> tint{24, 48, 144};
    size_t off = 0, n = a->pixels.size() / a->channels;
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k) {
            const int before = b->pixels[i * b->channels + k], after = a->pixels[i * a->channels + k];
            low[k] = std::min(low[k], before);
            high[k] = std::max(high[k], before);
            const double want = before + (tint[k] - before) * 0.5;
            off += std::abs(after - want) > 1.0;
        }
    EXPECT_EQ(off, 0u) << "channels off the halfway blend";
    // The untinted picture shows the pool, not a flat colour.
    for (size_t k = 0; k < 3; ++k) EXPECT_GT(high[k] - low[k], 20) << "channel " << k;
}

}  // namespace
}  // namespace qz::engine
