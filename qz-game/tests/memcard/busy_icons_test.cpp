/*
 * Compares memcard_busy_icons with busy_spinner_items at the same position and frame, then pins
 * the corner and texture coordinates of frame 0 as plain numbers, so a change that moves both
 * functions alike still fails.
 */
#include "qz-game/src/memcard/busy_icons.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/menus/freeze/freeze_draw.hpp"

namespace qz::game {
namespace {

// The HUD's icon is the busy screen's spinner, item for item, at every
// point of the turn.
TEST(MemcardBusyIconsSpinner, TheHudsIconIsTheBusyScreensSpinner) {
    for (const uint64_t frame : {0u, 1u, 13u, 27u, 54u, 55u, 1000u}) {
        SCOPED_TRACE(frame);
        const BusySpinner spinner = busy_spinner_items(4, 5, frame);
        const MemcardBusyIcons icons = memcard_busy_icons(4, 5, frame);
        EXPECT_EQ(icons.card, spinner.icon);
        EXPECT_EQ(icons.arrows.image, 5u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(icons.arrows.corners[k][0], spinner.square.corners[k].x) << k;
            EXPECT_EQ(icons.arrows.corners[k][1], spinner.square.corners[k].y) << k;
            EXPECT_EQ(icons.arrows.uvs[k][0], spinner.square.uv[k].x) << k;
            EXPECT_EQ(icons.arrows.uvs[k][1], spinner.square.uv[k].y) << k;
        }
        EXPECT_EQ(icons.arrows.colour, 0x80808080u);
        EXPECT_EQ(icons.arrows.flag_a, spinner.square.flag_a);
        EXPECT_EQ(icons.arrows.flag_b, spinner.square.flag_b);
    }
    // At frame 0 the arrows are a square of 34 by 34: x runs from 65 to 99 and y from 315 to 349.
    EXPECT_EQ(memcard_busy_icons(4, 5, 0).arrows.corners,
              (std::array<std::array<int32_t, 2>, 4>{{{99, 315}, {99, 349}, {65, 315}, {65, 349}}}));
    // Read with the corners above, the texture lies a quarter turn round: the first coordinate
    // grows down the screen and the second grows to the left.
    EXPECT_EQ(memcard_busy_icons(4, 5, 0).arrows.uvs,
              (std::array<std::array<int32_t, 2>, 4>{{{0, 0}, {64, 0}, {0, 64}, {64, 64}}}));
}

}  // namespace
}  // namespace qz::game
