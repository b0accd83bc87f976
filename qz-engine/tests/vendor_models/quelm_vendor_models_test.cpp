// The vendor screens' 3D models in the program itself: with the demo's
// vendor models the open vendor draws the close-up of the weapon on offer
// before the terminal, and takes it away again when the vendor closes.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;

// One visit of the terminal: Triangle at frame 20 opens the vendor, a second
// press at 120 leaves it; the frames from 60 to 200 are dumped. Read: frame
// 60 (the vendor open), and the three frames before and after the frame the
// trace says the vendor closed on.
struct VendorModelsVisit {
    platform::PngPicture open;
    std::vector<platform::PngPicture> before_exit, after_exit;
    uint64_t exit_frame = 0;
    std::string out;
};

VendorModelsVisit vendor_models_visit(bool models) {
    const fs::path dir = test_support::fresh_dir(models ? "vendor-models-drawn" : "vendor-models-none");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(
        data, {.terminal = true, .vendor_tables = true, .vendor_terminal = true, .vendor_models = models});
    const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},
        {"QZ_SETTINGS_FILE", "0"},
        {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"},
        {"QZ_GFX_ANTI_ALIASING", "off"},
        {"QZ_DUMP_FRAMES", "60..=200"},
        {"QZ_DUMP_DIR", (dir / "frames").string()},
        {"QZ_PLAY_SCRIPT", "20:press triangle,120:press triangle"},
        {"QZ_INTERACT_TRACE", "1"},
        {"QZ_HERO_AT", fmt::format("{},{},{},0", at[0] - 3.0f, at[1], at[2])}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
    EXPECT_EQ(run.status, 0) << run.err;
    VendorModelsVisit visit;
    visit.out = run.out;
    const auto frame = [&](uint64_t f) {
        auto png = platform::read_png(dir / "frames" / fmt::format("frame_{:05}.png", f));
        EXPECT_TRUE(png.ok()) << f;
        return png.ok() ? *png : platform::PngPicture{};
    };
    visit.open = frame(60);
    const size_t exit = run.out.find(": VendorExit: mode 0 ");
    const size_t line = exit == std::string::npos ? exit : run.out.rfind("interact: frame ", exit);
    if (line == std::string::npos) {
        ADD_FAILURE() << "no VendorExit line";
        return visit;
    }
    visit.exit_frame = std::stoull(run.out.substr(line + 16, exit - line - 16));
    if (visit.exit_frame < 64 || visit.exit_frame + 3 > 200) {
        ADD_FAILURE() << "the vendor closed on frame " << visit.exit_frame;
        return visit;
    }
    for (uint64_t k = 1; k <= 3; ++k) {
        visit.before_exit.push_back(frame(visit.exit_frame - k));
        visit.after_exit.push_back(frame(visit.exit_frame + k));
    }
    return visit;
}

// The pixels where two pictures of one size differ, and the box they lie in.
struct VendorModelsDiff {
    uint64_t pixels = 0, dark = 0;
    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
};

VendorModelsDiff vendor_models_diff(const platform::PngPicture& a, const platform::PngPicture& b) {
    VendorModelsDiff d;
    const uint32_t channels = a.width == 0 ? 0 : uint32_t(a.pixels.size() / (size_t(a.width) * a.height));
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            const size_t p = (size_t(y) * a.width + x) * channels;
            bool same = true;
            uint32_t sum = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                same = same && a.pixels.at(p + c) == b.pixels.at(p + c);
                sum += b.pixels.at(p + c);
            }
            if (same) continue;
            ++d.pixels;
            if (sum < 3 * 64) ++d.dark;
            d.x0 = std::min(d.x0, x), d.y0 = std::min(d.y0, y), d.x1 = std::max(d.x1, x), d.y1 = std::max(d.y1, y);
        }
    return d;
}

// The weapon's close-up (slot 3, a model in the world, not on a canvas)
// stands in the sky before the terminal while the vendor is open: the only
// change the vendor models make to the picture is one compact patch of the
// model's dark boxes over the sky, and once the vendor has closed the
// pictures agree again (the model hidden).
TEST(QuelmVendorModels, TheOpenVendorDrawsTheWeaponsCloseUpAndHidesItWhenItCloses) {
    const VendorModelsVisit none = vendor_models_visit(false);
    const VendorModelsVisit drawn = vendor_models_visit(true);
    ASSERT_FALSE(none.open.pixels.empty());
    ASSERT_FALSE(drawn.open.pixels.empty());
    for (const std::string* out : {&none.out, &drawn.out}) {
        EXPECT_NE(out->find("interact: frame 20: OpenVendorMenu: mode 5, 1 entries [weapon 11], selection 0\n"),
                  std::string::npos)
            << *out;
        EXPECT_NE(out->find(": VendorExit: mode 0 "), std::string::npos) << *out;
    }
    ASSERT_EQ(drawn.open.width, none.open.width);
    ASSERT_EQ(drawn.open.height, none.open.height);

    const VendorModelsDiff open = vendor_models_diff(none.open, drawn.open);
    // About 2400 pixels at 416p, nearly all of them dark, in one box of
    // some 64 x 64 pixels above the horizon.
    EXPECT_GT(open.pixels, 1500u);
    EXPECT_GT(open.dark, open.pixels * 9 / 10);
    EXPECT_LT(open.x1 - open.x0, 120u);
    EXPECT_LT(open.y1 - open.y0, 120u);
    EXPECT_LT(open.y1, drawn.open.height / 3) << "above the horizon";

    // The close-up stays while the vendor is open and goes with it: the
    // frames before the close still differ, the frames after it agree.
    ASSERT_EQ(drawn.exit_frame, none.exit_frame);
    ASSERT_EQ(drawn.after_exit.size(), 3u);
    ASSERT_EQ(none.after_exit.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_GT(vendor_models_diff(none.before_exit[k], drawn.before_exit[k]).pixels, 500u)
            << "frame " << drawn.exit_frame - k - 1;
        EXPECT_EQ(vendor_models_diff(none.after_exit[k], drawn.after_exit[k]).pixels, 0u)
            << "the close-up is left in the world on frame " << drawn.exit_frame + k + 1;
    }
}

}  // namespace
}  // namespace qz::engine
