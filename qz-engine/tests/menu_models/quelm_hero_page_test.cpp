// The hero page in the program: the demo folder's pause menu opened over
// the level with the level's menu art, so its panel frames show their
// pictures (an outline round a clear middle) and faint panels, not flat
// white quads, and through them the hero stands on his canvas in the
// page's box.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::ProgramRun;

struct QuelmHeroPage : test_support::DemoProgramTest {
    QuelmHeroPage() : DemoProgramTest("hero-page-") {}
};

using HeroPagePixel = std::array<uint8_t, 3>;

// What the capture shows in the hero page's box (kMenuHeroBox on the 512 x
// 416 menu screen, scaled to the picture).
struct HeroPageBoxStats {
    size_t inner = 0;          // pixels 12 menu pixels or more inside the box
    size_t background = 0;     // of them, the most common colour's (the canvas)
    size_t figure = 0;         // of them, further than 8 from it in a channel
    size_t ring = 0;           // pixels within 3 menu pixels of the box's edge
    size_t ring_bright = 0;    // of them, brighter than the canvas by 10 or more
    size_t white = 0;          // pixels of the whole box with every channel above 230
    HeroPagePixel canvas{};
};

HeroPageBoxStats hero_page_box_stats(const platform::PngPicture& png) {
    const std::array<int32_t, 4> box = test_support::kMenuHeroBox;
    const double sx = png.width / 512.0, sy = png.height / 416.0;
    const auto pixel = [&](int64_t x, int64_t y) {
        const uint8_t* p = &png.pixels[(size_t(y) * png.width + size_t(x)) * png.channels];
        return HeroPagePixel{p[0], p[1], p[2]};
    };
    const auto scaled = [](double v, double s) { return static_cast<int64_t>(v * s); };
    const int64_t x0 = scaled(box[0], sx), y0 = scaled(box[1], sy);
    const int64_t x1 = scaled(box[0] + box[2], sx), y1 = scaled(box[1] + box[3], sy);
    const int64_t ix0 = scaled(box[0] + 12, sx), iy0 = scaled(box[1] + 12, sy);
    const int64_t ix1 = scaled(box[0] + box[2] - 12, sx), iy1 = scaled(box[1] + box[3] - 12, sy);
    const int64_t rx = scaled(3, sx), ry = scaled(3, sy);
    HeroPageBoxStats s;
    std::map<HeroPagePixel, size_t> counts;
    for (int64_t y = iy0; y < iy1; ++y)
        for (int64_t x = ix0; x < ix1; ++x) ++counts[pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    s.canvas = most->first;
    s.background = most->second;
    const auto distance = [](const HeroPagePixel& a, const HeroPagePixel& b) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
        return d;
    };
    for (const auto& [colour, n] : counts) {
        s.inner += n;
        if (distance(colour, s.canvas) > 8) s.figure += n;
    }
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            const HeroPagePixel p = pixel(x, y);
            if (p[0] > 230 && p[1] > 230 && p[2] > 230) ++s.white;
            const bool on_ring = x < x0 + rx || x >= x1 - rx || y < y0 + ry || y >= y1 - ry;
            if (!on_ring) continue;
            ++s.ring;
            const int sum = int(p[0]) + int(p[1]) + int(p[2]);
            const int canvas = int(s.canvas[0]) + int(s.canvas[1]) + int(s.canvas[2]);
            if (sum >= canvas + 30) ++s.ring_bright;
        }
    return s;
}

// The menu opens at frame 20; at frame 60 the main page with the hero page
// is up. The box holds no white: its picture is the art's outline, its
// panel faint, and the canvas (cleared dark) shows inside it with the hero
// standing on it. The figures are llvmpipe's, pinned with a small margin.
TEST_F(QuelmHeroPage, ThePanelFramesShowTheirArtAndTheHeroStandsOnHisCanvas) {
    test_support::write_demo_folder(data, {.hero_page = true, .menu_art = true});
    const ProgramRun run = play(60, {{"QZ_LEVEL", "1"},
                                     {"QZ_GFX_ANTI_ALIASING", "off"},
                                     {"QZ_PLAY_SCRIPT", "20:press start"},
                                     {"QZ_GIVE_ITEMS", "15"}});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("menus: frame 20: enter mode 3"), std::string::npos) << run.out;
    const auto shot = platform::read_png(dir / "last.png");
    ASSERT_TRUE(shot.ok());
    const HeroPageBoxStats s = hero_page_box_stats(*shot);
    std::printf("hero page box: inner %zu, canvas (%d, %d, %d) %zu, figure %zu, ring %zu (bright %zu), white %zu\n",
                s.inner, s.canvas[0], s.canvas[1], s.canvas[2], s.background, s.figure, s.ring, s.ring_bright, s.white);
    EXPECT_EQ(s.white, 0u) << "no flat white quad over the box";
    for (const uint8_t c : s.canvas) EXPECT_LT(c, 48) << "the canvas's dark clear under the faint panel";
    EXPECT_GT(s.ring_bright, s.ring * 9 / 10) << "the picture's outline round the box";
    // 28,581 of 52,440 (54.5 %) on llvmpipe.
    EXPECT_GT(s.figure, s.inner * 52 / 100) << "the hero on his canvas";
    EXPECT_LT(s.figure, s.inner * 57 / 100);
}

}  // namespace
}  // namespace qz::engine
