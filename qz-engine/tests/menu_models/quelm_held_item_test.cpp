// The hero's held item on his pause-menu canvas: the demo's Roridev with a
// model (a cross of bars reaching past his sides) in his hand, captured
// against the same run with the Roridev's plain class, which has no mesh.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::ProgramRun;

struct QuelmHeldItem : test_support::DemoProgramTest {
    QuelmHeldItem() : DemoProgramTest("held-item-") {}

    // One run: the menu opened at frame 20 over the hero holding the
    // Roridev (item 15), the capture at frame 60.
    std::optional<platform::PngPicture> capture(bool item_model, std::string& out, bool canvas_colours = false) {
        test_support::write_demo_folder(
            data, {.hero_page = true, .held_item_model = item_model, .canvas_colours = canvas_colours, .menu_art = true});
        const ProgramRun run = play(60, {{"QZ_LEVEL", "1"},
                                         {"QZ_GFX_ANTI_ALIASING", "off"},
                                         {"QZ_PLAY_SCRIPT", "20:press start"},
                                         {"QZ_GIVE_ITEMS", "15"}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("menus: frame 20: enter mode 3"), std::string::npos) << run.out;
        out = run.out;
        auto shot = platform::read_png(dir / "last.png");
        if (!shot.ok()) return std::nullopt;
        return std::move(*shot);
    }
};

using HeldItemPixel = std::array<uint8_t, 3>;

HeldItemPixel held_item_pixel(const platform::PngPicture& png, int64_t x, int64_t y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + size_t(x)) * png.channels];
    return {p[0], p[1], p[2]};
}

// What changes between the two pictures, in the hero page's box
// (kMenuHeroBox on the 512 x 416 menu screen, scaled to the picture) and
// outside it.
struct HeldItemChangeStats {
    size_t changed = 0;     // pixels of the box that differ
    size_t past = 0;        // of them, the canvas's clear in the plain run (beside the hero)
    size_t past_left = 0;   // of those, left of the box's middle
    size_t past_right = 0;  // and right of it
    size_t outside = 0;     // pixels that differ more than 2 pixels outside the box
    HeldItemPixel canvas{};
};

HeldItemChangeStats held_item_change_stats(const platform::PngPicture& with, const platform::PngPicture& without) {
    const std::array<int32_t, 4> box = test_support::kMenuHeroBox;
    const double sx = with.width / 512.0, sy = with.height / 416.0;
    const auto scaled = [](double v, double s) { return static_cast<int64_t>(v * s); };
    const int64_t x0 = scaled(box[0], sx), y0 = scaled(box[1], sy);
    const int64_t x1 = scaled(box[0] + box[2], sx), y1 = scaled(box[1] + box[3], sy);
    const int64_t middle = scaled(box[0] + box[2] / 2, sx);
    HeldItemChangeStats s;
    // The canvas's clear: the plain run's most common colour in the box.
    std::map<HeldItemPixel, size_t> counts;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) ++counts[held_item_pixel(without, x, y)];
    s.canvas = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                   return a.second < b.second;
               })->first;
    for (int64_t y = 0; y < int64_t(with.height); ++y)
        for (int64_t x = 0; x < int64_t(with.width); ++x) {
            const HeldItemPixel b = held_item_pixel(without, x, y);
            if (held_item_pixel(with, x, y) == b) continue;
            if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                if (x < x0 - 2 || x >= x1 + 2 || y < y0 - 2 || y >= y1 + 2) ++s.outside;
                continue;
            }
            ++s.changed;
            if (b != s.canvas) continue;
            ++s.past;
            ++(x < middle ? s.past_left : s.past_right);
        }
    return s;
}

// The colours of the box with the models lit and unfogged: of the pixels
// the item changes, those of its yellow (red and green well above blue);
// in the plain run, the hero's blue legs and his warm body, head and arms.
struct HeldItemColourStats {
    size_t changed = 0;
    size_t yellow = 0;
    size_t blue = 0;  // plain run
    size_t warm = 0;  // plain run
};

HeldItemColourStats held_item_colour_stats(const platform::PngPicture& with, const platform::PngPicture& without) {
    const std::array<int32_t, 4> box = test_support::kMenuHeroBox;
    const double sx = with.width / 512.0, sy = with.height / 416.0;
    const auto scaled = [](double v, double s) { return static_cast<int64_t>(v * s); };
    HeldItemColourStats s;
    for (int64_t y = scaled(box[1], sy); y < scaled(box[1] + box[3], sy); ++y)
        for (int64_t x = scaled(box[0], sx); x < scaled(box[0] + box[2], sx); ++x) {
            const HeldItemPixel a = held_item_pixel(with, x, y), b = held_item_pixel(without, x, y);
            const auto [r, g, bl] = b;
            if (bl > r + 60 && bl > g + 40) ++s.blue;
            if (r > bl + 30 && r > g + 20) ++s.warm;
            if (a == b) continue;
            ++s.changed;
            if (a[0] > a[2] + 60 && a[1] > a[2] + 50) ++s.yellow;
        }
    return s;
}

std::string held_item_models_line(const std::string& out) {
    const size_t at = out.find("menu models: ");
    if (at == std::string::npos) return {};
    return out.substr(at, out.find('\n', at) - at);
}

// With the model the Roridev draws on the hero's canvas: its bars cover
// part of his figure and reach past both his sides over the canvas's clear;
// nothing changes outside the box. The menu models' line counts the parts
// and does not name them; it is the same in both runs (the roster is the
// same, the part only gains its mesh). The figures are llvmpipe's, pinned
// with a margin.
TEST_F(QuelmHeldItem, TheHeroHoldsTheRoridevOnHisCanvasAndOnlyItsPixelsChange) {
    std::string out_with, out_without;
    const auto with = capture(true, out_with);
    ASSERT_TRUE(with);
    const auto without = capture(false, out_without);
    ASSERT_TRUE(without);
    ASSERT_EQ(with->width, without->width);
    ASSERT_EQ(with->height, without->height);
    const std::string line = held_item_models_line(out_with);
    EXPECT_NE(line, "") << out_with;
    EXPECT_EQ(line, held_item_models_line(out_without));
    const HeldItemChangeStats s = held_item_change_stats(*with, *without);
    std::printf("held item: changed %zu, past the hero %zu (left %zu, right %zu), outside %zu, canvas (%d, %d, %d)\n",
                s.changed, s.past, s.past_left, s.past_right, s.outside, s.canvas[0], s.canvas[1], s.canvas[2]);
    EXPECT_EQ(s.outside, 0u) << "the item draws on the canvas only";
    // 5,621 pixels of the box, 2,856 of them beside the hero, on llvmpipe.
    EXPECT_GT(s.changed, 5000u) << "the item on the canvas";
    EXPECT_LT(s.changed, 6300u);
    EXPECT_GT(s.past, 2400u) << "the item reaches past the hero's figure";
    EXPECT_GT(s.past_left, s.past / 4) << "on both his sides";
    EXPECT_GT(s.past_right, s.past / 4);
}

// With a white menu light, no fog and nothing of the menu's boxes over
// the canvas, the models show their own textures: the Roridev's pixels are
// yellow, and the hero shows his blue legs and his warm body, head and arms
// (before, everything on the canvas came out as one dark blue-grey). The
// figures are llvmpipe's: 5,624 pixels change, 5,393 of them yellow; the
// plain run has 19,424 blue and 10,350 warm pixels of the box's 64,800.
TEST_F(QuelmHeldItem, OnHisLitCanvasTheHeroShowsHisColoursAndTheRoridevItsYellow) {
    std::string out;
    const auto with = capture(true, out, true);
    ASSERT_TRUE(with);
    const auto without = capture(false, out, true);
    ASSERT_TRUE(without);
    ASSERT_EQ(with->width, without->width);
    ASSERT_EQ(with->height, without->height);
    const HeldItemColourStats s = held_item_colour_stats(*with, *without);
    std::printf("held item colours: changed %zu, yellow %zu; plain run blue %zu, warm %zu\n", s.changed, s.yellow,
                s.blue, s.warm);
    EXPECT_GT(s.changed, 5000u) << "the item on the canvas";
    EXPECT_GT(s.yellow, s.changed * 9 / 10) << "the item in its own yellow";
    EXPECT_GT(s.blue, 15000u) << "the hero's blue legs";
    EXPECT_GT(s.warm, 8000u) << "the hero's body, head and arms";
}

}  // namespace
}  // namespace qz::engine
