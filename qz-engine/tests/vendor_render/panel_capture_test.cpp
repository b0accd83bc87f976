// The vendor's banner and item panel drawn by the screen canvas system into
// the 2D layer and composited by the HUD renderer on llvmpipe over a grey
// frame. Where the panels stand, how large they are and their own sizes are
// this test's layout (nothing in the program places them yet): the banner at
// (128, 8), 256 x 64 at its own scale (own size 257 x 65), half of it red
// and the rest the banner's black backdrop; the item panel at (16, 120),
// 160 x 160 scaled 1.25 from its own 129 x 129, with a green title strip of
// 128 x 16 own pixels. The item panel shows a canvas, so it has no backdrop:
// below its strip the frame shows through, where the item's model goes. A
// purchase panel without the pop-up's model in the same place is backed in
// black instead. Each panel is cut to its own rectangle (the HUD's scissor
// counted from the top), nothing is drawn outside the two panels, and a
// frame shot twice is the same picture.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>

#include "platform/src/window.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"
#include "qz-engine/tests/support/vendor_panel_layout.hpp"

namespace qz::engine::vendor_render {
namespace {

using namespace qz::platform;

constexpr uint32_t kPanelCapW = 512, kPanelCapH = 416;
constexpr float kPanelCapGrey = 100.0f / 255.0f;

struct PanelCapRect {
    uint32_t x0, y0, x1, y1;  // half-open, in screen pixels
    bool holds(uint32_t x, uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    size_t area() const { return size_t{x1 - x0} * (y1 - y0); }
};

struct PanelCapCounts {
    size_t red_in_banner = 0, black_in_banner = 0, green_in_strip = 0, black_below_strip = 0,
           grey_below_strip = 0, other_outside = 0;
    uint64_t digest = 0xcbf29ce484222325u;
};

// One frame with the two panels, shot in a window and world of its own.
PanelCapCounts panel_cap_shoot(uint64_t item_type) {
    World w;
    auto opened = test_support::open_hud_capture(w, kPanelCapW, kPanelCapH);
    EXPECT_TRUE(opened.ok()) << opened.error().debug();
    if (!opened.ok()) return {};
    std::unique_ptr<GlWindow> window = std::move(opened).value();
    w.insert_resource(VendorGfx{});
    w.insert_resource(gameplay::Play{});
    VendorRt rt;
    rt.panels = test_support::vendor_capture_panels(item_type);
    w.insert_resource(std::move(rt));
    screen_canvas_system(w);
    w.commands().apply();
    const Picture picture = test_support::shoot_hud_capture(w, *window, kPanelCapW, kPanelCapH, kPanelCapGrey);
    EXPECT_EQ(picture.width, kPanelCapW);
    EXPECT_EQ(picture.height, kPanelCapH);
    const PanelCapRect banner{128, 8, 384, 72}, banner_red{128, 8, 256, 72}, item{16, 120, 176, 280},
        strip{16, 120, 176, 140};
    PanelCapCounts c;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(size_t{y} * picture.width + x) * 4];
            for (size_t k = 0; k < 3; ++k) c.digest = (c.digest ^ p[k]) * 0x100000001b3u;
            const auto is = [&](int r, int g, int b) {
                return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
            };
            if (banner.holds(x, y)) {
                if (banner_red.holds(x, y)) c.red_in_banner += is(255, 0, 0);
                else c.black_in_banner += is(0, 0, 0);
            } else if (item.holds(x, y)) {
                if (strip.holds(x, y)) c.green_in_strip += is(0, 255, 0);
                else {
                    c.black_below_strip += is(0, 0, 0);
                    c.grey_below_strip += is(100, 100, 100);
                }
            } else {
                c.other_outside += !is(100, 100, 100);
            }
        }
    return c;
}

TEST(VendorPanelCapture, TheBannerAndTheItemPanelWhereTheirLayoutPutsThem) {
    const PanelCapRect banner_half{0, 0, 128, 64}, strip{0, 0, 160, 20}, below{0, 0, 160, 140};
    struct Row {
        uint64_t item_type;
        bool backed;
        uint64_t digest;
    };
    // The item panel shows its canvas (no backdrop); a purchase panel without
    // the pop-up's model is backed in black.
    const Row rows[] = {{kVendorItemPanel, false, 0xb177cbabcdff1fa5u},
                        {kVendorPurchasePanel, true, 0x77c9e948fe12c5a5u}};
    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("panel type {}", row.item_type));
        const PanelCapCounts c = panel_cap_shoot(row.item_type);
        EXPECT_EQ(c.red_in_banner, banner_half.area());
        EXPECT_EQ(c.black_in_banner, banner_half.area());
        EXPECT_EQ(c.green_in_strip, strip.area());
        EXPECT_EQ(c.black_below_strip, row.backed ? below.area() : 0u);
        EXPECT_EQ(c.grey_below_strip, row.backed ? 0u : below.area());
        EXPECT_EQ(c.other_outside, 0u);
        EXPECT_EQ(panel_cap_shoot(row.item_type).digest, c.digest) << "shot twice";
        EXPECT_EQ(c.digest, row.digest) << fmt::format("digest {:#018x}", c.digest);
    }
}

}  // namespace
}  // namespace qz::engine::vendor_render
