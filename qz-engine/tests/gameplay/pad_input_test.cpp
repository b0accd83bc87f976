/*
 * Checks how pad_frame_from_input turns held keys, mouse state and gamepads into one
 * game::PadFrame. Each device is passed by pointer, and the tests give null for those left out, so
 * a result comes from the devices named alone. Expected stick bytes are taken from the game's own
 * pad_frame_with_left_stick and pad_frame_with_right_stick, so these checks follow the game's
 * scaling instead of fixing byte values.
 */
#include "qz-engine/src/gameplay/pad_input.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <gtest/gtest.h>

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;

// Builds a fresh keyboard with the given scancodes pressed, so no key carries over from one case
// to the next.
Keyboard keys(std::initializer_list<int32_t> held) {
    Keyboard k;
    for (int32_t code : held) k.keys.press(code);
    return k;
}

TEST(PadInput, TheKeysOfThePlayControls) {
    // Two keys may share a button, as E and left Ctrl both give 0x0008. R and Tab expect 0, which
    // pins them as keys that press nothing.
    const std::vector<std::pair<int32_t, uint16_t>> cases = {
        {SDL_SCANCODE_SPACE, 0x0040}, {SDL_SCANCODE_J, 0x0080},      {SDL_SCANCODE_K, 0x0020},
        {SDL_SCANCODE_L, 0x0010},     {SDL_SCANCODE_Q, 0x0004},      {SDL_SCANCODE_E, 0x0008},
        {SDL_SCANCODE_LCTRL, 0x0008}, {SDL_SCANCODE_Z, 0x0001},      {SDL_SCANCODE_C, 0x0002},
        {SDL_SCANCODE_RETURN, 0x0800}, {SDL_SCANCODE_BACKSPACE, 0x0100}, {SDL_SCANCODE_T, 0x1000},
        {SDL_SCANCODE_F, 0x8000},     {SDL_SCANCODE_G, 0x4000},      {SDL_SCANCODE_H, 0x2000},
        {SDL_SCANCODE_V, 0x0400},     {SDL_SCANCODE_R, 0x0000},      {SDL_SCANCODE_TAB, 0x0000},
    };
    for (const auto& [key, mask] : cases) {
        const Keyboard k = keys({key});
        EXPECT_EQ(pad_frame_from_input(&k, nullptr, nullptr).buttons, mask) << key;
    }
    const game::PadFrame neutral{};
    EXPECT_EQ(pad_frame_from_input(nullptr, nullptr, nullptr), neutral);
    const Keyboard two = keys({SDL_SCANCODE_SPACE, SDL_SCANCODE_Q});
    const game::PadFrame both = pad_frame_from_input(&two, nullptr, nullptr);
    // Whole frames are compared here, not just masks: Space (0x0040) and Q (0x0004) must equal a
    // press of 0x0044.
    EXPECT_EQ(both, game::pad_frame_press(neutral, 0x0044)) << "pressure bytes of the pressed buttons too";
}

TEST(PadInput, SticksFromKeysMouseAndGamepad) {
    // W and D are held together, yet each axis must match a full push on that axis alone: the
    // diagonal is not shortened.
    const Keyboard up = keys({SDL_SCANCODE_W, SDL_SCANCODE_D});
    const game::PadFrame full = pad_frame_from_input(&up, nullptr, nullptr);
    EXPECT_EQ(full.left_y, game::pad_frame_with_left_stick({}, 0, -1).left_y) << "W pushes up";
    EXPECT_EQ(full.left_x, game::pad_frame_with_left_stick({}, 1, 0).left_x);
    const Keyboard walk = keys({SDL_SCANCODE_UP, SDL_SCANCODE_LSHIFT});
    EXPECT_EQ(pad_frame_from_input(&walk, nullptr, nullptr).left_y,
              game::pad_frame_with_left_stick({}, 0, -0.5f).left_y)
        << "Shift: half stick";
    const Keyboard comma = keys({SDL_SCANCODE_COMMA});
    EXPECT_EQ(pad_frame_from_input(&comma, nullptr, nullptr).right_x,
              game::pad_frame_with_right_stick({}, -1, 0).right_x);

    Mouse mouse;
    // With the right button held, a motion of 400 must reach full deflection; without it the stick
    // stays at 127.
    mouse.motion_x = 400;
    EXPECT_EQ(pad_frame_from_input(nullptr, &mouse, nullptr).right_x, 127) << "without the right button: nothing";
    mouse.buttons.press(SDL_BUTTON_RIGHT);
    EXPECT_EQ(pad_frame_from_input(nullptr, &mouse, nullptr).right_x,
              game::pad_frame_with_right_stick({}, 1, 0).right_x);
    Mouse middle;
    middle.buttons.press(SDL_BUTTON_MIDDLE);
    EXPECT_EQ(pad_frame_from_input(nullptr, &middle, nullptr).buttons, 0x0400);

    Gamepads pads;
    // The pad sits at index 3 with no other pad filled in, so reading pad 0 alone would fail.
    Gamepad& pad = pads.pads[3];
    pad.buttons.press(SDL_CONTROLLER_BUTTON_A);
    pad.buttons.press(SDL_CONTROLLER_BUTTON_Y);
    pad.buttons.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    pad.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 0.9f;
    // At 0.2 the left trigger must stay unpressed, which is why 0x0001 is missing from the
    // expected mask.
    pad.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 0.2f;
    pad.axes[SDL_CONTROLLER_AXIS_LEFTX] = -1.0f;
    const game::PadFrame from_pad = pad_frame_from_input(nullptr, nullptr, &pads);
    EXPECT_EQ(from_pad.buttons, 0x0040 | 0x0010 | 0x8000 | 0x0002) << "South = X, North = triangle, R2 past half";
    EXPECT_EQ(from_pad.left_x, game::pad_frame_with_left_stick({}, -1, 0).left_x);
}

}  // namespace
}  // namespace qz::engine::gameplay
