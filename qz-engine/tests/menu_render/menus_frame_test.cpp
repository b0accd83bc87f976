#include "qz-engine/src/menu_render/menus_frame.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

namespace qz::engine::menu_render {
namespace {

using gameplay::PadScriptStep;

TEST(MenusFrame, ModeIntegersBothWays) {
    struct Case {
        uint8_t mode;
        int32_t as_int;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{6, 6},
                          Case{7, 7}, Case{8, -1}, Case{9, 0}, Case{255, 0}})
        EXPECT_EQ(menu_mode_to_int(c.mode), c.as_int) << int(c.mode);
    struct Back {
        int32_t value;
        uint8_t mode;
    };
    for (const Back& b : {Back{-1, 8}, Back{0, 0}, Back{7, 7}, Back{3, 3}, Back{8, 0}, Back{-2, 0},
                          Back{INT32_MIN, 0}, Back{INT32_MAX, 0}, Back{256 + 3, 0}})
        EXPECT_EQ(menu_mode_from_int(b.value), b.mode) << b.value;
}

PadScriptStep script_buttons(uint64_t first, uint64_t last, uint32_t mask) {
    return {first, last, PadScriptStep::Buttons, mask, 0};
}
PadScriptStep script_stick(uint32_t kind, uint64_t first, uint64_t last, float x, float y) {
    return {first, last, kind, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)};
}

TEST(MenusFrame, TheScriptedPadOfAFrame) {
    const std::vector<PadScriptStep> script = {
        script_buttons(10, 20, 0x0040),                           // Cross
        script_buttons(20, 20, 0x0800),                           // Start, one frame
        script_stick(PadScriptStep::LeftStick, 15, 30, 1.0f, 0.0f),
        script_stick(PadScriptStep::LeftStick, 18, 18, -0.5f, 0.5f),  // replaces the earlier stick
        script_stick(PadScriptStep::RightStick, 0, 0, 0.0f, -1.0f),
    };
    const game::PadFrame neutral{};
    struct Case {
        uint64_t frame;
        game::PadFrame want;
    };
    const game::PadFrame cross = game::pad_frame_press(neutral, 0x0040);
    const std::vector<Case> cases = {
        {0, game::pad_frame_with_right_stick(neutral, 0.0f, -1.0f)},
        {9, neutral},
        {10, cross},
        {15, game::pad_frame_with_left_stick(cross, 1.0f, 0.0f)},
        {18, game::pad_frame_with_left_stick(cross, -0.5f, 0.5f)},
        {20, game::pad_frame_press(game::pad_frame_with_left_stick(neutral, 1.0f, 0.0f), 0x0840)},
        {21, game::pad_frame_with_left_stick(neutral, 1.0f, 0.0f)},
        {31, neutral},
    };
    for (const Case& c : cases) EXPECT_EQ(play_script_pad(script, c.frame), c.want) << c.frame;
    EXPECT_EQ(play_script_pad(script, 20).buttons, 0x0840) << "Cross and Start in the frame both entries cover";
    EXPECT_EQ(play_script_pad(script, 18).left_x, 41);
    EXPECT_EQ(play_script_pad({}, 5), neutral);
}

}  // namespace
}  // namespace qz::engine::menu_render
