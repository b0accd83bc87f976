// The vendor's item panel with the item's model on its canvas, drawn on
// SDL's offscreen driver and llvmpipe over a grey clear colour by an
// application built as the program builds these parts: the HUD with its
// level banks, the canvases, the moby renderer, the vendor renderer (its
// canvas set-up places the item canvas over the item panel) and the vendor
// models. The panels are this test's layout, as in the banner capture
// (nothing in the program places them yet): the banner at (128, 8), 256 x 64
// at its own scale, its left half red; the item panel at (16, 120), 160 x 160
// scaled 1.25 from its own 129 x 129, with a green title strip of 128 x 16
// own pixels. The item on offer (slot 0) is a flat square of side 8, placed
// where the item canvas's view puts it inside the item panel below its
// strip; the first model on offer shows its class's sequence 1, which turns
// it a quarter about the vertical, so the canvas's camera sees it aslant. The run happens in a child process, which
// ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/vendor_models/vendor_models.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/vendor_screen_fakes.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-engine/tests/support/moby_capture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/vendor_panel_layout.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/vendor_models_world.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"

namespace qz::engine::vendor_render {
namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

constexpr std::array<uint8_t, 3> kItemCapGrey{100, 100, 100};
constexpr uint16_t kItemCapClass = 472;
// The square's baked colour (red 64, green 128, blue 32): no mix of it with
// the canvas's black is grey.
constexpr uint32_t kItemCapBaked = 0x80208040u;

// The item on offer: the square at 64 units in front of the camera, off
// the item canvas's axis (which falls at (336, 200) on the screen) so that
// it shows at about (96, 210), the middle of the panel below its strip.
std::shared_ptr<ts::VendorModelsScript> item_cap_models() {
    auto models = std::make_shared<ts::VendorModelsScript>();
    models->script = [](uint64_t) {
        vendor_models::VendorModelsInput input;
        game::vendor::ScreenMobyRecord item = ts::vendor_models_record(kItemCapClass);
        const auto f = [](float v) { return formats::Ps2Float::from_host(v); };
        item.position = {f(-30.0f), f(64.0f), f(-1.2f)};
        input.models.listed = {item};
        return input;
    };
    return models;
}

[[noreturn]] void run_item_cap_app(bool with_class) {
    using namespace qz::platform;
    App app;
    LevelData level;
    level.background = kItemCapGrey;
    level.hud.emplace();
    level.hud->hud = formats::read_hud_banks(ts::hud_level_header(), {}).value();
    if (with_class) {
        ts::VendorModelsClass c = ts::vendor_models_class(kItemCapClass, 1024.0f);
        c.entry.cls.packets0 = {ts::moby_capture_square(kItemCapBaked)};
        c.entry.cls.packets1 = {ts::moby_capture_square(kItemCapBaked)};
        level.mobys.classes.push_back(c.entry);
        level.class_data.push_back(c.pose);
    }
    ts::add_moby_capture_world(app, std::move(level));
    app.add_plugin<HudPlugin>();
    app.insert_resource(gameplay::Play{});
    // The two panels, every frame.
    app.insert_resource(VendorFeed{std::make_shared<RecordingVendorScreens>(
        [](VendorRt& rt) { rt.panels = ts::vendor_capture_panels(kVendorItemPanel); })});
    app.insert_resource(vendor_models::VendorModelsFeed{item_cap_models()});
    app.add_plugin<screen_canvas::CanvasPlugin>();
    app.add_plugin<VendorRenderPlugin>();
    app.add_plugin<vendor_models::VendorModelsPlugin>();
    app.add_system(schedule::Startup, make_system("world_camera", [](World& w) {
                       const Entity e = w.commands().spawn();
                       w.commands().insert(e, Camera{});
                       w.commands().insert(e, Camera3d{});
                       w.commands().insert(e, Transform{});
                       w.commands().insert(e, FlyCam{});
                       w.commands().insert(e, WorldCamera{});
                       w.commands().insert(e, DefaultUiCamera{});
                       w.commands().insert(e, Projection::of(GameProjection{}));
                   }));
    ts::run_capture_app(app);
}

struct ItemModelCapture : ts::CaptureFixture {
    ItemModelCapture() : CaptureFixture("item-model-capture-") {}
};

// A rectangle of the console screen (half-open, in console pixels). The
// picture is the console screen stretched to 4:3, so a picture column holds
// a console column and a bit: the pixels within 1.5 console pixels of an
// edge may be mixed and belong to neither side.
struct ItemCapRect {
    float x0, y0, x1, y1;
    bool inside(float x, float y) const { return x >= x0 + 1.5f && x < x1 - 1.5f && y >= y0 + 1 && y < y1 - 1; }
    bool outside(float x, float y) const { return x < x0 - 1.5f || x >= x1 + 1.5f || y < y0 - 1 || y >= y1 + 1; }
};

struct ItemCapCounts {
    size_t red = 0, red_area = 0, green = 0, green_area = 0, black_below = 0, grey_below = 0, model_below = 0,
           below_area = 0, model_elsewhere = 0, not_grey_outside = 0;
    double model_x = 0, model_y = 0;  // the model pixels' mean, in console pixels
    uint64_t digest = 0;
};

ItemCapCounts item_cap_shoot(const fs::path& file, bool with_class) {
    ts::ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_item_cap_app(with_class), ::testing::ExitedWithCode(0), "");
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << picture.error().alternate();
    if (!picture.ok()) return {};
    EXPECT_EQ(picture->height, 416u);
    const ItemCapRect banner{128, 8, 384, 72}, banner_red{128, 8, 256, 72}, banner_black{256, 8, 384, 72}, item{16, 120, 176, 280},
        strip{16, 120, 176, 140}, below{16, 140, 176, 280};
    ItemCapCounts c;
    const float columns = 512.0f / float(picture->width);
    for (uint32_t y = 0; y < picture->height; ++y)
        for (uint32_t x = 0; x < picture->width; ++x) {
            const uint8_t* p = &picture->pixels[3 * (size_t{y} * picture->width + x)];
            const auto is = [&](int r, int g, int b) {
                return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
            };
            const float cx = (float(x) + 0.5f) * columns, cy = float(y) + 0.5f;
            const bool grey = is(kItemCapGrey[0], kItemCapGrey[1], kItemCapGrey[2]), black = is(0, 0, 0);
            const bool model = !grey && !black && !is(255, 0, 0) && !is(0, 255, 0);
            if (banner_red.inside(cx, cy)) {
                ++c.red_area;
                c.red += is(255, 0, 0);
            }
            if (strip.inside(cx, cy)) {
                ++c.green_area;
                c.green += is(0, 255, 0);
            }
            if (below.inside(cx, cy)) {
                ++c.below_area;
                c.black_below += black;
                c.grey_below += grey;
                if (model) {
                    ++c.model_below;
                    c.model_x += cx;
                    c.model_y += cy;
                }
            }
            if (banner.outside(cx, cy) && item.outside(cx, cy)) {
                c.not_grey_outside += !grey;
                c.model_elsewhere += model;
            } else if (strip.inside(cx, cy) || banner_red.inside(cx, cy) || banner_black.inside(cx, cy)) {
                c.model_elsewhere += model;
            }
        }
    if (c.model_below > 0) {
        c.model_x /= double(c.model_below);
        c.model_y /= double(c.model_below);
    }
    const auto digest = ts::png_pixel_digest(file);
    EXPECT_TRUE(digest.has_value());
    c.digest = digest.value_or(0);
    return c;
}

// The item canvas lies over the item panel below its strip, cleared black;
// the item's model shows on it where the canvas's view puts it, and nowhere
// else. Without the model's class the canvas shows its black clear only.
// The banner and the strip are as the panels' own capture draws them.
TEST_F(ItemModelCapture, TheItemsModelOnItsPanelAndNothingElse) {
    struct Row {
        bool with_class;
        uint64_t digest;
    };
    const Row rows[] = {{true, 0x57bdbc9994679ee4u}, {false, 0xfdf447138f8332c2u}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.with_class ? "the item's class" : "no class");
        const ItemCapCounts c = item_cap_shoot(dir / (row.with_class ? "item.png" : "none.png"), row.with_class);
        EXPECT_GT(c.red_area, 7000u);
        EXPECT_EQ(c.red, c.red_area);
        EXPECT_GT(c.green_area, 2500u);
        EXPECT_EQ(c.green, c.green_area);
        EXPECT_GT(c.below_area, 20000u);
        EXPECT_EQ(c.grey_below, 0u) << "the canvas covers the panel's open part";
        EXPECT_EQ(c.model_elsewhere, 0u);
        EXPECT_EQ(c.not_grey_outside, 0u);
        if (row.with_class) {
            // A square of side 8 at 64 units seen through the canvas's
            // projection: about 63 console pixels tall.
            EXPECT_GT(c.model_below, 1500u);
            EXPECT_LT(c.model_below, 4000u);
            EXPECT_EQ(c.black_below + c.model_below, c.below_area);
            EXPECT_NEAR(c.model_x, 96.0, 8.0);
            EXPECT_NEAR(c.model_y, 210.0, 8.0);
        } else {
            EXPECT_EQ(c.model_below, 0u);
            EXPECT_EQ(c.black_below, c.below_area);
        }
        const fs::path again = dir / (row.with_class ? "item-again.png" : "none-again.png");
        EXPECT_EQ(item_cap_shoot(again, row.with_class).digest, c.digest) << "shot twice";
        EXPECT_EQ(c.digest, row.digest) << fmt::format("digest {:#018x}", c.digest);
    }
}

}  // namespace
}  // namespace qz::engine::vendor_render
