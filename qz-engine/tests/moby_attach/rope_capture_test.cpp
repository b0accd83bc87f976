// The Vivavezev rope drawn on SDL's offscreen driver and llvmpipe: an
// application with the window, the display and the attachment plug-in, a
// level whose texture bank holds the rope texture, and a world camera two
// units in front of a rope of one unit. With the rope out its ribbon shows
// as a thin band across the middle of the frame; with the rope in the frame
// is the clear colour alone. Each run happens in a child process, which ends
// with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_attach/attach_plugin.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/rope_source_fakes.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kRopeClear{20, 30, 60};

// The rope from game (-0.5, 0, 0) to (0.5, 0, 0), the camera at game
// (0, -2, 0) looking along +y (render (0, 0, 2) looking along -z).
VivavezevRopeFrame captured_rope(bool out) {
    VivavezevRopeFrame f;
    f.present = 1;
    f.rope = out ? 1 : 0;
    f.input.start = {-0.5f, 0, 0};
    f.input.end = {0.5f, 0, 0};
    f.input.camera = {0, -2, 0};
    return f;
}

[[noreturn]] void run_rope_app(bool out) {
    App app;
    add_capture_plugins(app);
    auto rope = std::make_shared<RecordingRopeSource>();
    rope->next = captured_rope(out);
    MobyAttachParts parts;
    parts.rope = rope;
    app.add_plugin<MobyAttachPlugin>(std::move(parts));
    LevelData level;
    level.particles.banks.emplace().fx_textures.resize(16);
    formats::RgbaPicture texture{std::vector<uint8_t>(4 * 4 * 4), 4, 4};
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t band = (i / 4) % 2 == 0 ? 230 : 150;  // rows of two shades along the ribbon's width
        texture.rgba[4 * i] = band;
        texture.rgba[4 * i + 1] = 140;
        texture.rgba[4 * i + 2] = 40;
        texture.rgba[4 * i + 3] = 128;
    }
    level.particles.banks->fx_textures[15] = texture;
    app.insert_resource(std::move(level));
    app.insert_resource(ClearColor{kRopeClear[0] / 255.0f, kRopeClear[1] / 255.0f, kRopeClear[2] / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
    run_capture_app(app);
}

struct RopeCapture : CaptureFixture {
    RopeCapture() : CaptureFixture("rope-capture-") {}
};

TEST_F(RopeCapture, TheRopeOutIsABandAcrossTheFrame) {
    const fs::path file = dir / "rope.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_rope_app(true), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    ASSERT_EQ(picture->height, 416u);
    // The band: rows and columns that hold pixels other than the clear colour.
    uint32_t top = picture->height, bottom = 0, left = picture->width, right = 0;
    size_t drawn = 0;
    for (uint32_t y = 0; y < picture->height; ++y)
        for (uint32_t x = 0; x < picture->width; ++x) {
            const uint8_t* p = &picture->pixels[3 * (size_t{y} * picture->width + x)];
            if (p[0] == kRopeClear[0] && p[1] == kRopeClear[1] && p[2] == kRopeClear[2]) continue;
            ++drawn;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
    ASSERT_GT(drawn, 0u) << "no rope drawn";
    // 0.1 units high and 1 wide at 2 units: some 21 rows, some 220 columns, in the middle.
    EXPECT_GE(bottom - top + 1, 15u);
    EXPECT_LE(bottom - top + 1, 30u);
    EXPECT_GE(right - left + 1, 180u);
    EXPECT_LE(right - left + 1, 260u);
    EXPECT_LT(std::abs(int(top + bottom) - int(picture->height)), 6) << top << ".." << bottom;
    EXPECT_LT(std::abs(int(left + right) - int(picture->width)), 6) << left << ".." << right;
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the rope's drawing moves it.
    EXPECT_EQ(*digest, 0xd93e0cca3c1ae979u) << fmt::format("digest {:#018x}", *digest);
}

TEST_F(RopeCapture, TheRopeInLeavesTheClearColourAlone) {
    const fs::path file = dir / "in.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_rope_app(false), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    EXPECT_EQ(png_fill_problem(file, picture->width, picture->height, kRopeClear), "");
}

}  // namespace
}  // namespace qz::engine
