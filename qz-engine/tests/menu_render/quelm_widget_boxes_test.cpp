// The main page's list in the program, alone on the page in the sized
// panel frames' box (`pause_main_only`).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"

namespace qz::engine {
namespace {

using test_support::ProgramRun;
using MenuGraph = qz::formats::testing::MenuGraphFixture;

struct QuelmWidgetBoxes : test_support::DemoProgramTest {
    QuelmWidgetBoxes() : DemoProgramTest("widget-boxes-") {}

    // The menu opened at frame 20, the frame-60 capture.
    platform::PngPicture capture_alone(uint32_t widget) {
        test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kSized,
                                               .pause_main_only = widget,
                                               .menu_art = true});
        return menu_capture();
    }
};

// Where two captures differ: the count of pixels inside the box (on the
// menu's 512 x 416 screen, widened by one capture pixel, which the
// scaling of the menu's screen to the window blends) and outside it.
struct BoxesChange {
    size_t inside = 0, outside = 0;
    // The changed pixels' bounds on the menu's screen (x0, y0, x1, y1).
    std::array<double, 4> bounds = {1e9, 1e9, -1e9, -1e9};
};
BoxesChange boxes_change(const platform::PngPicture& a, const platform::PngPicture& b, const std::array<int32_t, 4>& box) {
    BoxesChange out;
    for (size_t y = 0; y < a.height; ++y)
        for (size_t x = 0; x < a.width; ++x) {
            const uint8_t* p = &a.pixels[(y * a.width + x) * a.channels];
            const uint8_t* q = &b.pixels[(y * b.width + x) * b.channels];
            int d = 0;
            for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p[c]) - int(q[c])));
            if (d <= 2) continue;
            const double mx = (x + 0.5) * 512.0 / a.width, my = (y + 0.5) * 416.0 / a.height;
            const double ex = 512.0 / a.width, ey = 416.0 / a.height;
            const bool in = mx >= box[0] - ex && mx < box[0] + box[2] + ex && my >= box[1] - ey && my < box[1] + box[3] + ey;
            ++(in ? out.inside : out.outside);
            out.bounds = {std::min(out.bounds[0], mx), std::min(out.bounds[1], my), std::max(out.bounds[2], mx),
                          std::max(out.bounds[3], my)};
        }
    return out;
}

// The list alone against the page's back-and-close widget alone (which
// draws nothing): the list's rows change the picture only inside its box,
// over a good part of it, and the same in two runs.
TEST_F(QuelmWidgetBoxes, TheListDrawsItsRowsInsideItsBoxOnly) {
    const platform::PngPicture plain = capture_alone(MenuGraph::kBackClose);
    const platform::PngPicture list = capture_alone(MenuGraph::kList);
    const platform::PngPicture again = capture_alone(MenuGraph::kList);
    ASSERT_GT(plain.width, 0u);
    ASSERT_EQ(list.width, plain.width);
    ASSERT_EQ(again.width, plain.width);
    // The slot's rectangle starts a pixel in from the box's (its kept corner).
    const std::array<int32_t, 4> hero = test_support::kMenuHeroBox;
    const std::array<int32_t, 4> box = {hero[0] + 1, hero[1] + 1, hero[2], hero[3]};
    const BoxesChange change = boxes_change(plain, list, box);
    const size_t box_pixels = size_t(box[2]) * size_t(box[3]) * plain.width * plain.height / (512 * 416);
    EXPECT_GT(change.inside, box_pixels / 10) << "the rows cover a tenth of the box at least";
    EXPECT_EQ(change.outside, 0u) << "nothing of the list outside its box: " << change.bounds[0] << " " << change.bounds[1] << " " << change.bounds[2] << " " << change.bounds[3];
    EXPECT_EQ(list.pixels, again.pixels) << "two runs draw the same list";
}

}  // namespace
}  // namespace qz::engine
