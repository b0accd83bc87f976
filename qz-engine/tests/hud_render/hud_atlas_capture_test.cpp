// A textured HUD primitive on llvmpipe: one 16 x 16 HUD image of four
// quadrants of their own colours (red and blue above, green and yellow
// below), drawn eight times its size through the HUD build and composited
// over a grey frame. Each quadrant's colour fills its own quarter of the
// quad, so the primitive's atlas rectangle is read whole: its origin, its
// width and its height words, and no texel row or column is clamped early.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <memory>

#include "platform/src/window.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;

constexpr uint32_t kAtlasCapW = 512, kAtlasCapH = 416;
constexpr float kAtlasCapGrey = 100.0f / 255.0f;
constexpr int32_t kAtlasCapLeft = 128, kAtlasCapTop = 96, kAtlasCapSide = 128;  // 16 texels of 8 pixels

// Quadrant q (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) as RGB.
constexpr std::array<std::array<uint8_t, 3>, 4> kAtlasCapQuadrants = {
    {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}}};

TEST(HudAtlasCapture, ATallTexturedPrimitiveShowsEveryQuadrantOfItsImage) {
    World w;
    auto opened = test_support::open_hud_capture(w, kAtlasCapW, kAtlasCapH);
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    std::unique_ptr<GlWindow> window = std::move(opened).value();
    HudScene& scene = w.res_mut<HudScene>();
    // The rig's level keeps no pictures in its banks, so image 0 is given
    // here: a rectangle away from the atlas's origin and its texels, in
    // console alpha (0x80 opaque).
    Image* atlas = w.res_mut<Images>().get_mut(scene.atlas);
    ASSERT_NE(atlas, nullptr);
    const HudRect rect{40, 8, 16, 16};
    ASSERT_GE(atlas->height, uint32_t(rect.y + rect.h));
    scene.table_a = {rect};
    ASSERT_GE(atlas->pixels.size(), size_t{atlas->width} * atlas->height * 4);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const auto& c = kAtlasCapQuadrants[size_t((y >= 8) * 2 + (x >= 8))];
            uint8_t* t = &atlas->pixels[(size_t(rect.y + y) * atlas->width + size_t(rect.x + x)) * 4];
            t[0] = c[0], t[1] = c[1], t[2] = c[2], t[3] = 0x80;
        }
    HudPrim p;
    p.kind = uint64_t(HudPrimKind::Image);
    p.index = 0;
    const int32_t l = kAtlasCapLeft, t = kAtlasCapTop, r = l + kAtlasCapSide, b = t + kAtlasCapSide;
    p.corners = {{{l, t}, {r, t}, {l, b}, {r, b}}};
    p.uvs = {{{0, 0}, {16, 0}, {0, 16}, {16, 16}}};
    p.colour = 0x80808080u;
    w.res_mut<Hud2dHook>().main.push_back(p);
    const Picture picture = test_support::shoot_hud_capture(w, *window, kAtlasCapW, kAtlasCapH, kAtlasCapGrey);
    ASSERT_EQ(picture.width, kAtlasCapW);
    ASSERT_EQ(picture.height, kAtlasCapH);
    std::array<size_t, 4> in_quadrant{};
    size_t other_inside = 0, other_outside = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* px = &picture.rgba[(size_t{y} * picture.width + x) * 4];
            const auto is = [&](const std::array<uint8_t, 3>& c) {
                for (size_t k = 0; k < 3; ++k)
                    if (std::abs(int(px[k]) - int(c[k])) > 2) return false;
                return true;
            };
            const int32_t sx = int32_t(x), sy = int32_t(y);
            if (sx >= l && sx < r && sy >= t && sy < b) {
                const size_t q = size_t((sy >= t + kAtlasCapSide / 2) * 2 + (sx >= l + kAtlasCapSide / 2));
                if (is(kAtlasCapQuadrants[q])) ++in_quadrant[q];
                else ++other_inside;
            } else {
                other_outside += !is({100, 100, 100});
            }
        }
    const size_t quarter = size_t(kAtlasCapSide / 2) * size_t(kAtlasCapSide / 2);
    for (size_t q = 0; q < 4; ++q) EXPECT_EQ(in_quadrant[q], quarter) << fmt::format("quadrant {}", q);
    EXPECT_EQ(other_inside, 0u);
    EXPECT_EQ(other_outside, 0u);
}

}  // namespace
}  // namespace qz::engine
