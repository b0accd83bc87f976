// The HUD composited over the frame on llvmpipe: the float targets drawn by
// the HUD cameras, widened to the window's aspect (4:3 and 16:9), the
// additive static pass, HUD alpha above 1 and the sharp look, read back as
// pixel statistics.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/src/window.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;

constexpr float kCaptureGrey = 100.0f / 255.0f;

struct HudCapture {
    std::unique_ptr<GlWindow> window;
    World w;
    Picture picture;

    // One frame of a window of w x h pixels with the HUD's items; `additive`
    // goes to the static target's additive pass; `sharp` asks for the sharp
    // HUD look.
    void draw(uint32_t width, uint32_t height, std::vector<game::HudItem> items, std::vector<HudPrim> additive,
              bool sharp = false) {
        GraphicsSettings settings;
        settings.hud = sharp ? HudStyle::SharpPixels : HudStyle::Original;
        auto opened = test_support::open_hud_capture(w, width, height, settings);
        ASSERT_TRUE(opened.ok()) << opened.error().debug();
        window = std::move(opened).value();
        w.res_mut<HudRender>().items = std::move(items);
        w.res_mut<Hud2dHook>().passes[1] = std::move(additive);
        picture = test_support::shoot_hud_capture(w, *window, width, height, kCaptureGrey);
        ASSERT_EQ(picture.width, width);
    }
    std::array<int, 3> at(uint32_t x, uint32_t y) const {
        const size_t i = (size_t{y} * picture.width + x) * 4;
        return {picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]};
    }
    // The window pixel of HUD point (x, y) with the pad.
    std::array<int, 3> hud_at(float x, float y, int32_t pad) const {
        const float wx = (x + float(pad)) / (512.0f + 2.0f * float(pad)) * float(picture.width);
        const float wy = y / 416.0f * float(picture.height);
        return at(uint32_t(wx), uint32_t(wy));
    }
};

std::vector<game::HudItem> capture_items() {
    return {
        game::hud_item::Rect{100, 140, 60, 200, 0x80},                                    // near-black pill
        game::hud_item::FineRect{300 * 16, 100 * 16, 400 * 16, 140 * 16, 0xFF202020u},   // alpha above 1
        game::hud_item::FineRect{300 * 16, 200 * 16, 400 * 16, 240 * 16, 0x80202020u},   // the same at alpha 1
    };
}
std::vector<HudPrim> capture_additive() {
    HudPrim p;
    p.corners = {{{60, 200}, {200, 200}, {60, 240}, {200, 240}}};
    p.colour = 0x80404040u;
    return {p};
}

void hud_capture_near(const std::array<int, 3>& got, int want, int tolerance, const char* what) {
    for (int c : got) EXPECT_NEAR(c, want, tolerance) << what << ": " << got[0] << "," << got[1] << "," << got[2];
}

TEST(HudCompositeCapture, FourThreeWindowTheItemsAndTheAdditivePass) {
    HudCapture cap;
    cap.draw(640, 480, capture_items(), capture_additive());
    hud_capture_near(cap.hud_at(130, 120, 0), 8, 3, "the pill's body: its colour, opaque");
    hud_capture_near(cap.hud_at(40, 120, 0), 100, 0, "left of the pill: the frame");
    hud_capture_near(cap.hud_at(130, 220, 0), 100 + 127, 3, "the additive pass adds half");
    hud_capture_near(cap.hud_at(350, 220, 0), 64, 3, "alpha 1: the HUD colour over the frame");
    const std::array<int, 3> above = cap.hud_at(350, 120, 0);
    EXPECT_GT(std::abs(above[0] - 64), 8) << "alpha above 1 is drawn apart: " << above[0];
    hud_capture_near(cap.hud_at(450, 300, 0), 100, 0, "no HUD: the frame byte for byte");
    // Every pixel is one of a few values: no stray HUD quads.
    size_t grey = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) grey += cap.at(x, y) == std::array<int, 3>{100, 100, 100};
    const size_t hud_pixels = size_t(640 * 480) - grey;
    // Four rectangles of 140 x 40, 100 x 40 (twice) and 140 x 40 HUD pixels, scaled by 1.25 x 1.154.
    EXPECT_NEAR(double(hud_pixels), (140.0 * 40 * 2 + 100.0 * 40 * 2) * 1.25 * (480.0 / 416.0), 1500.0);
}

TEST(HudCompositeCapture, SixteenNineWidensTheTargetsByThePad) {
    HudCapture cap;
    cap.draw(1280, 720, capture_items(), capture_additive());
    EXPECT_EQ(cap.w.res<HudScene>().pad, 85);
    EXPECT_EQ(cap.w.res<Images>().get(cap.w.res<HudScene>().target)->width, 682u);
    hud_capture_near(cap.hud_at(130, 120, 85), 8, 3, "the pill at the widened place");
    hud_capture_near(cap.hud_at(40, 120, 85), 100, 0, "left of it");
    // Where an unwidened HUD would have put the pill's left part.
    hud_capture_near(cap.at(uint32_t(70.0f / 512.0f * 1280.0f), uint32_t(120.0f / 416.0f * 720.0f)), 100, 0,
                "not stretched to the window");
    hud_capture_near(cap.hud_at(130, 220, 85), 227, 3, "the additive pass");
    hud_capture_near(cap.hud_at(350, 220, 85), 64, 3, "alpha 1");
    // The pill keeps its shape: 140 HUD pixels wide at 1280 / 682 each.
    uint32_t first = 0, last = 0;
    const uint32_t row = uint32_t(120.0f / 416.0f * 720.0f);
    for (uint32_t x = 0; x < 1280; ++x)
        if (cap.at(x, row)[0] < 20) {
            if (first == 0) first = x;
            last = x;
        }
    EXPECT_NEAR(double(last - first + 1), 148.0 * 1280.0 / 682.0, 4.0) << "body and rounding, 148 HUD pixels";
}

// At 16:9 a HUD pixel covers 1280 / 682 window pixels. The original look
// filters the targets, so the columns across the alpha-1 rectangle's left
// edge blend its colour into the frame; the sharp look shows each window
// pixel one target texel, so every column is the rectangle or the frame.
TEST(HudCompositeCapture, TheSharpLookShowsWholeTexelsWhereTheOriginalBlendsTheEdges) {
    struct Case {
        bool sharp;
        bool blended_edge;
    };
    const Case cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sharp ? "sharp" : "original");
        HudCapture cap;
        cap.draw(1280, 720, capture_items(), {}, c.sharp);
        hud_capture_near(cap.hud_at(350, 220, 85), 64, 3, "the rectangle's body");
        hud_capture_near(cap.hud_at(250, 220, 85), 100, 0, "the frame left of it");
        const uint32_t row = uint32_t(220.0f / 416.0f * 720.0f);
        const auto column = [](float x) { return uint32_t((x + 85.0f) / 682.0f * 1280.0f); };
        size_t between = 0;
        for (uint32_t x = column(290); x <= column(310); ++x) {
            const int r = cap.at(x, row)[0];
            between += r > 64 + 3 && r < 100 - 3;
        }
        EXPECT_EQ(between > 0, c.blended_edge) << between << " blended columns";
    }
}

}  // namespace
}  // namespace qz::engine
