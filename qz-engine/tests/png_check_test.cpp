#include "qz-engine/tests/support/png_check.hpp"

#include <gtest/gtest.h>

namespace qz::engine::test_support {
namespace {

// A 5 x 2 picture: each channel must lie within the tolerance (the bound
// itself counts), each colour keeps its own count and columns, and a colour
// found nowhere keeps left at the width and right at 0.
TEST(ColourColumns, CountsAndColumnsWithinTheTolerance) {
    platform::PngPicture p;
    p.width = 5;
    p.height = 2;
    p.channels = 3;
    // Row 0: red exact, red off by 2 in blue, red off by 3 in green, green, grey.
    // Row 1: grey, green off by 2 in red, grey, grey, red off by 2 in red.
    p.pixels = {200, 0, 0, 200, 0, 2, 200, 3, 0, 0, 200, 0, 9, 9, 9,
                9, 9, 9, 2, 200, 0, 9, 9, 9, 9, 9, 9, 198, 0, 0};
    const std::array<std::array<int, 3>, 3> colours = {{{200, 0, 0}, {0, 200, 0}, {0, 0, 200}}};
    const ColourColumns c = colour_columns(p, colours, 2);
    EXPECT_EQ(c.counts, (std::array<size_t, 3>{3, 2, 0}));
    EXPECT_EQ(c.left, (std::array<uint32_t, 3>{0, 1, 5}));
    EXPECT_EQ(c.right, (std::array<uint32_t, 3>{4, 3, 0}));
    const ColourColumns wider = colour_columns(p, colours, 3);
    EXPECT_EQ(wider.counts[0], 4u) << "the pixel off by 3 in green";
}

}  // namespace
}  // namespace qz::engine::test_support
