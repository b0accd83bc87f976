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
    std::optional<platform::PngPicture> capture(bool item_model, std::string& out) {
        test_support::write_demo_folder(data, {.hero_page = true, .held_item_model = item_model, .menu_art = true});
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

}  // namespace
}  // namespace qz::engine
