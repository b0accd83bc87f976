// Two pause pages in the program, each alone on the demo's main page (the
// `pause_pages` widgets, `pause_page_only`) in sized panel frames with the
// level's menu art: the star map draws its background picture (the art's
// checker) over the box, and the statistics page its three check boxes
// down the box's left edge.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::DemoPausePages;
using test_support::ProgramRun;

struct QuelmProgressPages : test_support::DemoProgramTest {
    QuelmProgressPages() : DemoProgramTest("progress-pages-") {}

    // The menu opened at frame 20, the frame-60 capture.
    platform::PngPicture capture_with_page(uint32_t widget) {
        test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kSized,
                                               .pause_pages = true,
                                               .pause_page_only = widget,
                                               .menu_art = true});
        return menu_capture();
    }
};

using ProgressPixel = std::array<uint8_t, 3>;

// A pixel at menu-screen coordinates (512 x 416) of the capture.
ProgressPixel progress_pixel(const platform::PngPicture& png, double x, double y) {
    const size_t px = static_cast<size_t>(x * png.width / 512.0), py = static_cast<size_t>(y * png.height / 416.0);
    const uint8_t* p = &png.pixels[(py * png.width + px) * png.channels];
    return {p[0], p[1], p[2]};
}

int progress_distance(const ProgressPixel& a, const ProgressPixel& b) {
    int d = 0;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
    return d;
}

// The star map's background is the art's checker (4 texels of 32 a square)
// stretched over the box: the middles of the squares of one parity are one
// colour, those of the other another.
TEST_F(QuelmProgressPages, TheStarMapDrawsItsBackgroundOverTheBox) {
    const platform::PngPicture png = capture_with_page(DemoPausePages::kStarMap);
    ASSERT_GT(png.width, 0u);
    const std::array<int32_t, 4> box = test_support::kMenuHeroBox;
    const double square_w = box[2] / 8.0, square_h = box[3] / 8.0;
    // Squares (i, j), i and j from 1 to 6 (the edge squares lie under the
    // frame's outline).
    std::map<int, std::vector<ProgressPixel>> by_parity;
    for (int j = 1; j < 7; ++j)
        for (int i = 1; i < 7; ++i)
            by_parity[(i + j) % 2].push_back(
                progress_pixel(png, box[0] + (i + 0.5) * square_w, box[1] + (j + 0.5) * square_h));
    for (const auto& [parity, pixels] : by_parity)
        for (const ProgressPixel& p : pixels)
            EXPECT_LE(progress_distance(p, pixels.front()), 4) << "one colour on the squares of parity " << parity;
    EXPECT_GE(progress_distance(by_parity[0].front(), by_parity[1].front()), 20) << "two colours take turns";
}

// The statistics page: three check boxes (11 pixels, the menu's text colour
// round the menu colour) centred at x 11 of the box, at the second to
// fourth fifths of its height; each stands out from the plain panel to its
// right (before the row's text) and below it.
TEST_F(QuelmProgressPages, TheStatisticsPageDrawsItsThreeCheckBoxes) {
    const platform::PngPicture png = capture_with_page(DemoPausePages::kStatistics);
    ASSERT_GT(png.width, 0u);
    const std::array<int32_t, 4> box = test_support::kMenuHeroBox;
    const int32_t fifth = box[3] / 5;
    // The box's inner rectangle starts a pixel in (the slot's kept corner).
    const double x0 = box[0] + 1, y0 = box[1] + 1;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const double y = y0 + (k + 2) * fifth - 8 + 9;
        const ProgressPixel inside = progress_pixel(png, x0 + 11, y);
        const ProgressPixel beside = progress_pixel(png, x0 + 18, y);
        const ProgressPixel below = progress_pixel(png, x0 + 11, y + 0.25 * fifth);
        EXPECT_GE(progress_distance(inside, beside), 12) << "the box against the panel to its right";
        EXPECT_GE(progress_distance(inside, below), 12) << "the box against the panel below it";
        EXPECT_LE(progress_distance(beside, below), 4) << "the plain panel round it";
    }
}

}  // namespace
}  // namespace qz::engine
