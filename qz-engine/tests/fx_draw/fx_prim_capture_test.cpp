// Three FX primitive groups drawn on SDL's offscreen driver and llvmpipe,
// side by side over a grey clear colour, each a quad of one texture (an
// orange of console alpha 128): on the left blended over the frame at half
// alpha, in the middle added at half colour, on the right subtracted at half
// colour, all three blended in display space. The run happens in a child
// process, which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kFxClear{100, 100, 100};

// A quad of console x from x0 to x1 and z from -0.25 to 0.25 at y = 0, which
// the camera at game (0, -2, 0) sees face on.
FxPrimGroup captured_group(float x0, float x1, uint32_t rgba, int8_t mode, uint8_t subtract) {
    FxPrimGroup g;
    push_quad(g.buffers, {{{x0, 0, -0.25f}, {x1, 0, -0.25f}, {x0, 0, 0.25f}, {x1, 0, 0.25f}}},
              {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {rgba, rgba, rgba, rgba});
    g.texture = 1;
    g.mode = mode;
    g.subtract = subtract;
    return g;
}

struct CapturedFx {
    FxPrimCache cache;
    FxTextureList textures;
};

[[noreturn]] void run_fx_prim_app() {
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    // As in the program: the groups are display effects, blended in display space.
    app.add_plugin<DisplayBlendPlugin>();
    CapturedFx fx;
    fx.textures.resize(2);
    fx.textures[1] = formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4), 4, 4};
    for (size_t i = 0; i < 16; ++i) {
        std::array<uint8_t, 4> texel{200, 80, 40, 255};
        std::copy(texel.begin(), texel.end(), fx.textures[1]->rgba.begin() + std::ptrdiff_t(4 * i));
    }
    app.insert_resource(std::move(fx));
    app.insert_resource(ClearColor{kFxClear[0] / 255.0f, kFxClear[1] / 255.0f, kFxClear[2] / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
    app.add_system(schedule::Update, make_system("fx_groups", [](World& w) {
                       CapturedFx& fx = w.res_mut<CapturedFx>();
                       std::vector<FxPrimGroup> groups;
                       groups.push_back(captured_group(-0.95f, -0.35f, 0x40808080, 0, 0));
                       groups.push_back(captured_group(-0.3f, 0.3f, 0x80404040, 1, 0));
                       groups.push_back(captured_group(0.35f, 0.95f, 0x80404040, 0, 1));
                       FxPrimInputs inputs;
                       inputs.textures = &fx.textures;
                       build_fx_prim_mesh(fx.cache, w, inputs, std::move(groups), 900000.0f, "list-1 callback");
                   }));
    run_capture_app(app);
}

struct FxPrimCapture : CaptureFixture {
    FxPrimCapture() : CaptureFixture("fx-prim-capture-") {}
};

TEST_F(FxPrimCapture, AlphaAdditiveAndSubtractiveGroups) {
    const fs::path file = dir / "fx.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_fx_prim_app(), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    ASSERT_EQ(picture->height, 416u);
    // The three blends of orange (200, 80, 40) with the grey 100:
    // half over: 0.5 x orange + 0.5 x grey; half added: grey + orange / 2;
    // half subtracted: grey − orange / 2, clamped at 0.
    const std::array<std::array<int, 3>, 3> expected = {{{150, 90, 70}, {200, 140, 120}, {0, 60, 80}}};
    const auto [counts, left, right] = colour_columns(*picture, expected, 2);
    for (size_t k = 0; k < 3; ++k) EXPECT_GT(counts[k], 5000u) << "group " << k;
    // Left to right in list order, none overlapping.
    EXPECT_LT(right[0], left[1]);
    EXPECT_LT(right[1], left[2]);
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the FX drawing moves it.
    EXPECT_EQ(*digest, 0x080ff0d60d9b5266u) << fmt::format("digest {:#018x}", *digest);
}

}  // namespace
}  // namespace qz::engine
