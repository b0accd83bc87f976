/*
 * Checks how held keys, mouse and gamepad state become one pad frame of button bits, pressures and
 * four stick bytes. Most tests fill device structs by hand and pass them to
 * pad_frame_from_devices, where a null pointer stands for an absent device; the last one goes
 * through a World and input_map_system. Two byte rules run through the expected values:
 * stick_byte, which rests at 127 and jumps past a dead zone, and stick_axis_byte, which maps zero
 * to 128. Both are compared with plainly written models over a wide sweep of float patterns. So a
 * 127 in a table means an untouched stick, and a 128 means a device wrote a zero.
 */
#include "qz-engine/src/input_map/input_map.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace qz::engine::input_map {
namespace {

using namespace qz::platform;

Keyboard input_keys(std::initializer_list<int32_t> held) {
    Keyboard k;
    for (int32_t code : held) k.keys.press(code);
    return k;
}

// The Keyboard is a named local because its address is passed on; it has to outlive the call, and
// the frame comes back by value.
game::PadFrame from_keys(std::initializer_list<int32_t> held) {
    const Keyboard k = input_keys(held);
    return pad_frame_from_devices(&k, nullptr, nullptr);
}

// The plainly written rules, in host f32 with the library's rounding (halves
// away from zero).
uint8_t model_stick_byte(float x) {
    const float a = std::fabs(x);
    // The threshold is 0.5 / 76, the tilt at which t reaches 48.5 and rounds to 49. The smallest
    // push therefore gives 127 + 49 = 176 or 127 - 49 = 78, and nothing between those and 127
    // comes out.
    if (a < 0.0065789474f) return 127;
    // fmin caps large and infinite tilts at 1, so m is at most 124 and the bytes stay within 3 to
    // 251. For a tilt of 0.5, t is 38 + 48 = 86, giving 213 or 41.
    const float t = std::fmin(a, 1.0f) * 76.0f + 48.0f;
    const long m = std::lround(t);
    const long r = x > 0 ? 127 + m : 127 - m;
    return static_cast<uint8_t>(std::clamp(r, 0L, 255L));
}
uint8_t model_axis_byte(float v) {
    // NaN has to leave before the rounding, since lround gives no specified value for it.
    if (std::isnan(v)) return 0;
    // Zero lands on 127.5 and rounds away from zero to 128, so this rule never rests at 127. For
    // 0.5 the sum is 63.75 + 127.5 = 191.25, which gives 191.
    const float y = std::clamp(v, -1.0f, 1.0f) * 127.5f + 127.5f;
    return static_cast<uint8_t>(std::clamp(std::lround(y), 0L, 255L));
}

TEST(InputMap, EveryKeyOfTheButtonTable) {
    namespace pad = game::pad;
    // The keys by what they stand for on the console pad: the shoulders on
    // Z, C (L2, R2), Q, E and the left Control (L1, R1); the face buttons on
    // the right hand's L, K, J and Space (triangle, circle, square, cross);
    // Backspace select, V the right stick's click, Return start; the
    // directions on T, H, G, F (up, right, down, left).
    const std::vector<std::pair<int32_t, uint32_t>> cases = {
        {SDL_SCANCODE_Z, pad::kL2},        {SDL_SCANCODE_C, pad::kR2},          {SDL_SCANCODE_Q, pad::kL1},
        {SDL_SCANCODE_E, pad::kR1},        {SDL_SCANCODE_LCTRL, pad::kR1},      {SDL_SCANCODE_L, pad::kTriangle},
        {SDL_SCANCODE_K, pad::kCircle},    {SDL_SCANCODE_SPACE, pad::kCross},   {SDL_SCANCODE_J, pad::kSquare},
        {SDL_SCANCODE_BACKSPACE, pad::kSelect}, {SDL_SCANCODE_V, pad::kR3},     {SDL_SCANCODE_RETURN, pad::kStart},
        {SDL_SCANCODE_T, pad::kUp},        {SDL_SCANCODE_H, pad::kRight},       {SDL_SCANCODE_G, pad::kDown},
        {SDL_SCANCODE_F, pad::kLeft},
        // Not bound: the right Control, the keypad's Enter, a stick key.
        {SDL_SCANCODE_RCTRL, 0},           {SDL_SCANCODE_KP_ENTER, 0},          {SDL_SCANCODE_W, 0},
        {SDL_SCANCODE_R, 0},
    };
    for (const auto& [key, mask] : cases) {
        const game::PadFrame f = from_keys({key});
        EXPECT_EQ(f.buttons, mask) << "scancode " << key;
        // The left stick is copied from the result because W is in the table and moves it. The
        // right stick stays at its default in the expected frame, so a key that moved it would
        // fail here.
        EXPECT_EQ(f, game::pad_frame_press(game::PadFrame{.left_x = f.left_x, .left_y = f.left_y}, mask))
            << "pressures of the pressed buttons: 255";
    }
    const game::PadFrame neutral{};
    EXPECT_EQ(pad_frame_from_devices(nullptr, nullptr, nullptr), neutral) << "no input at all";
    // The bytes promote to int before adding, so the sum is 508 and does not wrap.
    EXPECT_EQ(neutral.right_x + neutral.right_y + neutral.left_x + neutral.left_y, 4 * 127);
    EXPECT_EQ(from_keys({SDL_SCANCODE_SPACE, SDL_SCANCODE_Q, SDL_SCANCODE_RETURN}).buttons,
              pad::kCross | pad::kL1 | pad::kStart)
        << "the mask is the OR of all";
}

TEST(InputMap, SticksFromTheKeyboard) {
    struct Case {
        const char* label;
        std::initializer_list<int32_t> keys;
        uint8_t lx, ly, rx, ry;
    };
    // A full push from the keys reaches 0 and 255, further than the 3 and 251 that stick_byte
    // gives for a tilt of 1. With Shift the bytes are those of stick_byte at 0.5, 213 and 41. A
    // diagonal is not shortened: D and S with Shift give 213 on both axes.
    const std::vector<Case> cases = {
        {"none", {}, 127, 127, 127, 127},
        {"W", {SDL_SCANCODE_W}, 127, 0, 127, 127},
        {"S", {SDL_SCANCODE_S}, 127, 255, 127, 127},
        {"A", {SDL_SCANCODE_A}, 0, 127, 127, 127},
        {"D", {SDL_SCANCODE_D}, 255, 127, 127, 127},
        {"arrows up and right", {SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, 255, 0, 127, 127},
        {"left arrow and down arrow", {SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN}, 0, 255, 127, 127},
        {"W and S cancel", {SDL_SCANCODE_W, SDL_SCANCODE_S}, 127, 127, 127, 127},
        {"D and the right arrow are one push", {SDL_SCANCODE_D, SDL_SCANCODE_RIGHT}, 255, 127, 127, 127},
        {"D with Shift", {SDL_SCANCODE_D, SDL_SCANCODE_LSHIFT}, 213, 127, 127, 127},
        {"S with Shift", {SDL_SCANCODE_S, SDL_SCANCODE_LSHIFT}, 127, 213, 127, 127},
        {"D and S with Shift", {SDL_SCANCODE_D, SDL_SCANCODE_S, SDL_SCANCODE_LSHIFT}, 213, 213, 127, 127},
        {"W and A with the right Shift", {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_RSHIFT}, 41, 41, 127, 127},
        {"Shift alone", {SDL_SCANCODE_LSHIFT}, 127, 127, 127, 127},
        {"Period", {SDL_SCANCODE_PERIOD}, 127, 127, 255, 127},
        {"Comma", {SDL_SCANCODE_COMMA}, 127, 127, 0, 127},
        {"Comma and Period", {SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD}, 127, 127, 127, 127},
        {"Period with Shift: no half tilt", {SDL_SCANCODE_PERIOD, SDL_SCANCODE_LSHIFT}, 127, 127, 255, 127},
    };
    for (const Case& c : cases) {
        const game::PadFrame f = from_keys(c.keys);
        EXPECT_EQ(f.left_x, c.lx) << c.label;
        EXPECT_EQ(f.left_y, c.ly) << c.label;
        EXPECT_EQ(f.right_x, c.rx) << c.label;
        EXPECT_EQ(f.right_y, c.ry) << c.label;
        // Stick keys and Shift must not leak into the button mask.
        EXPECT_EQ(f.buttons, 0) << c.label;
    }
}

TEST(InputMap, StickBytesAtTheirEdges) {
    struct Case {
        float x;
        uint8_t tilt, axis;
    };
    // The two 0.006579 rows sit on either side of the dead zone's edge: the tilt byte jumps from
    // 127 to 176 while the axis byte stays 128. The last two rows are infinity, which acts as a
    // full push, and a NaN, which gives the lowest byte of each rule, 3 and 0.
    const std::vector<Case> cases = {
        {0.0f, 127, 128},          {-0.0f, 127, 128},        {0.5f, 213, 191},   {-0.5f, 41, 64},
        {1.0f, 251, 255},          {-1.0f, 3, 0},            {7.0f, 251, 255},   {-7.0f, 3, 0},
        {0.0065789f, 127, 128},    {0.0065790f, 176, 128},   {-0.0065790f, 78, 127},
        {1.0f / 127.5f, 176, 129}, {-1.0f / 127.5f, 78, 127},
        {0.00133f, 127, 128},      {std::bit_cast<float>(0x7f800000u), 251, 255},
        {std::bit_cast<float>(0x7fc00000u), 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stick_byte(c.x), c.tilt) << c.x;
        EXPECT_EQ(stick_axis_byte(c.x), c.axis) << c.x;
    }
}

// Every tilt: each float pattern in steps of 997 over the whole range,
// every 64th pattern from -1.01 to 1.01, and every pattern within 512 of
// each rounding edge of both rules and of the dead zone.
TEST(InputMap, StickBytesAgainstThePlainRulesOverEveryTilt) {
    uint64_t checked = 0, bad = 0;
    const auto check = [&](uint32_t bits) {
        const float x = std::bit_cast<float>(bits);
        ++checked;
        // The increment stands last in the && chain, so it runs only on a mismatch. Both rules
        // share the count: the first five mismatches are printed, and the rest only add to the
        // total tested at the end. NaN is skipped for stick_byte only; the axis model has a
        // defined answer for it.
        if (!std::isnan(x) && stick_byte(x) != model_stick_byte(x) && bad++ < 5)
            ADD_FAILURE() << "stick_byte(" << x << ") = " << int(stick_byte(x)) << ", model " << int(model_stick_byte(x));
        if (stick_axis_byte(x) != model_axis_byte(x) && bad++ < 5)
            ADD_FAILURE() << "stick_axis_byte(" << x << ") = " << int(stick_axis_byte(x)) << ", model "
                          << int(model_axis_byte(x));
    };
    // Neighbouring bit patterns are neighbouring floats, so this walks 512 steps to each side of
    // the edge, and setting the top bit repeats each value with a minus sign. The edge must not be
    // zero: at - 512 would wrap to a huge number and the loop would not run.
    const auto around = [&](float edge) {
        const uint32_t at = std::bit_cast<uint32_t>(std::fabs(edge));
        for (uint32_t b = at - 512; b <= at + 512; ++b) {
            check(b);
            check(b | 0x80000000u);
        }
    };
    // The counter is 64 bits wide because a 32-bit one would wrap before passing 0xffffffff, and
    // the loop would not end.
    for (uint64_t b = 0; b <= 0xffffffffu; b += 997) check(static_cast<uint32_t>(b));
    // Non-negative floats sort in the same order as their bit patterns, so counting from 0 to this
    // pattern covers 0 to 1.01.
    const uint32_t top = std::bit_cast<uint32_t>(1.01f);
    for (uint32_t b = 0; b <= top; b += 64) {
        check(b);
        check(b | 0x80000000u);
    }
    around(0.0065789474f);
    // Solves a * 76 + 48 = k + 0.5 for a, the tilt where the rounded value steps from k to k + 1.
    // For k = 48 that is the edge of the dead zone.
    for (int k = 48; k <= 124; ++k) around((static_cast<float>(k) + 0.5f - 48.0f) / 76.0f);
    // The same for the axis rule: v * 127.5 + 127.5 = k + 0.5 gives v = (k - 127) / 127.5. k = 127
    // would give an edge of zero, which around cannot take; the sweep in steps of 64 covers the
    // values near it.
    for (int k = 0; k <= 255; ++k)
        if (k != 127) around((static_cast<float>(k) - 127.0f) / 127.5f);
    around(1.0f);
    EXPECT_EQ(bad, 0u) << checked;
}

TEST(InputMap, TheMouseSteersTheRightStickWhileItsRightButtonIsHeld) {
    struct Case {
        const char* label;
        bool right, middle;
        float mx, my;
        bool period;
        uint8_t rx, ry;
        uint16_t buttons;
    };
    // Motion is divided by 12 and y is turned over: 6 pixels each way is a push of 0.5 and -0.5,
    // so 191 and 64. Any motion replaces both axes, hence the 128 for a still y, while no motion
    // leaves both as the keys set them.
    const std::vector<Case> cases = {
        {"motion without the right button", false, false, 400, 30, false, 127, 127, 0},
        {"half a push each way", true, false, 6, 6, false, 191, 64, 0},
        {"up and left", true, false, -6, -6, false, 64, 191, 0},
        {"a full push is 12 pixels", true, false, 12, -12, false, 255, 255, 0},
        {"past a full push", true, false, -500, 500, false, 0, 0, 0},
        {"x only: y leaves the centre", true, false, 3, 0, false, 159, 128, 0},
        {"no motion keeps the keys' value", true, false, 0, 0, true, 255, 127, 0},
        {"motion replaces the keys' value", true, false, -12, 0, true, 0, 128, 0},
        {"the middle button is R3", false, true, 0, 0, false, 127, 127, 0x0400},
    };
    for (const Case& c : cases) {
        Mouse mouse;
        if (c.right) mouse.buttons.press(SDL_BUTTON_RIGHT);
        if (c.middle) mouse.buttons.press(SDL_BUTTON_MIDDLE);
        mouse.motion_x = c.mx;
        mouse.motion_y = c.my;
        // Both branches spell out the type because a bare braced list cannot be an operand of the
        // conditional operator.
        const Keyboard k = input_keys(c.period ? std::initializer_list<int32_t>{SDL_SCANCODE_PERIOD}
                                               : std::initializer_list<int32_t>{});
        const game::PadFrame f = pad_frame_from_devices(&k, &mouse, nullptr);
        EXPECT_EQ(f.right_x, c.rx) << c.label;
        EXPECT_EQ(f.right_y, c.ry) << c.label;
        EXPECT_EQ(f.buttons, c.buttons) << c.label;
        EXPECT_EQ(f.left_x, 127) << c.label;
    }
}

TEST(InputMap, EveryGamepadButton) {
    namespace pad = game::pad;
    // The face buttons by their place: the bottom one (A) the cross, the
    // right (B) the circle, the left (X) the square, the top (Y) the
    // triangle; the shoulders L1 and R1, Back select, the stick clicks L3
    // and R3, the pad's directions. The guide button has no counterpart.
    const std::vector<std::pair<int32_t, uint32_t>> cases = {
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, pad::kL1}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, pad::kR1},
        {SDL_CONTROLLER_BUTTON_Y, pad::kTriangle},      {SDL_CONTROLLER_BUTTON_B, pad::kCircle},
        {SDL_CONTROLLER_BUTTON_A, pad::kCross},         {SDL_CONTROLLER_BUTTON_X, pad::kSquare},
        {SDL_CONTROLLER_BUTTON_BACK, pad::kSelect},     {SDL_CONTROLLER_BUTTON_LEFTSTICK, pad::kL3},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, pad::kR3},   {SDL_CONTROLLER_BUTTON_START, pad::kStart},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, pad::kUp},      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, pad::kRight},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, pad::kDown},  {SDL_CONTROLLER_BUTTON_DPAD_LEFT, pad::kLeft},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},
    };
    for (const auto& [button, mask] : cases) {
        // A fresh set each time, so that no button stays held from the previous case.
        Gamepads pads;
        pads.pads[0].buttons.press(button);
        const game::PadFrame f = pad_frame_from_devices(nullptr, nullptr, &pads);
        EXPECT_EQ(f.buttons, mask) << button;
        EXPECT_EQ(f, game::pad_frame_press(game::PadFrame{}, mask)) << "pressures: 255 " << button;
    }
    // The triggers are L2 and R2 once pressed past half way.
    struct Trigger {
        float left, right;
        uint32_t mask;
    };
    // The comparison is strict: 0.5 does not press L2, while 0.51 presses R2. The expected frame
    // is the one for a plain button, so how far the trigger travels past half way does not show in
    // it.
    for (const Trigger& t : {Trigger{0.5f, 0.51f, pad::kR2}, Trigger{0.9f, 0.2f, pad::kL2}, Trigger{1, 1, pad::kL2 | pad::kR2}}) {
        Gamepads pads;
        pads.pads[0].axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = t.left;
        pads.pads[0].axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = t.right;
        const game::PadFrame f = pad_frame_from_devices(nullptr, nullptr, &pads);
        EXPECT_EQ(f, game::pad_frame_press(game::PadFrame{}, t.mask)) << t.left << " " << t.right;
    }
}

TEST(InputMap, EveryConnectedGamepadCountsAndALaterStickWins) {
    // D and Period put both sticks at 255 in x, so the checks below can tell a stick taken over by
    // a pad from one left to the keys.
    const Keyboard d = input_keys({SDL_SCANCODE_D, SDL_SCANCODE_PERIOD});
    Gamepads pads;
    Gamepad& first = pads.pads[1];
    // The ids have a gap and do not start at 0; the pad with the higher id counts as the later
    // one.
    Gamepad& second = pads.pads[4];
    first.buttons.press(SDL_CONTROLLER_BUTTON_A);
    second.buttons.press(SDL_CONTROLLER_BUTTON_START);
    first.axes[SDL_CONTROLLER_AXIS_LEFTX] = -0.5f;   // replaced by the second pad
    first.axes[SDL_CONTROLLER_AXIS_RIGHTY] = 0.25f;  // the second pad's right stick rests
    second.axes[SDL_CONTROLLER_AXIS_LEFTY] = 0.5f;
    second.axes[SDL_CONTROLLER_AXIS_RIGHTX] = 0.0f;
    game::PadFrame f = pad_frame_from_devices(&d, nullptr, &pads);
    EXPECT_EQ(f.buttons, 0x0840) << "buttons of both pads";
    // A stick is replaced as a pair. The result is 128, not the 43 that the first pad's -0.5 would
    // give.
    EXPECT_EQ(f.left_x, stick_axis_byte(0.0f)) << "the later pad's stick (0, 0.5): x is its 0";
    // Pad tilts are scaled by 1.33 before the axis rule: 0.665 * 127.5 + 127.5 = 212.29, so 212.
    EXPECT_EQ(f.left_y, stick_axis_byte(1.33f * 0.5f)) << "the input layer's y grows downwards: 212";
    EXPECT_EQ(f.left_y, 212);
    EXPECT_EQ(f.right_x, stick_axis_byte(0.0f)) << "the first pad's right stick replaced the keys";
    EXPECT_EQ(f.right_y, stick_axis_byte(1.33f * 0.25f));

    second.axes[SDL_CONTROLLER_AXIS_LEFTY] = 0.0f;
    f = pad_frame_from_devices(&d, nullptr, &pads);
    EXPECT_EQ(f.left_x, stick_axis_byte(-1.33f * 0.5f)) << "a resting later pad leaves the earlier value";
    EXPECT_EQ(f.left_x, 43);

    // The second pad still holds entries of 0.0 while the first now has none; both count as at
    // rest.
    first.axes.clear();
    f = pad_frame_from_devices(&d, nullptr, &pads);
    EXPECT_EQ(f.left_x, 255) << "pads at rest leave the keyboard's stick";
    EXPECT_EQ(f.right_x, 255);

    // Pads have no dead zone here: 0.001 * 1.33 is enough to take the left stick from the held D
    // key, and its byte falls from 255 to 128.
    first.axes[SDL_CONTROLLER_AXIS_LEFTX] = 0.001f;
    f = pad_frame_from_devices(&d, nullptr, &pads);
    EXPECT_EQ(f.left_x, 128) << "a tiny tilt rounds off the centre";
    EXPECT_EQ(f.left_y, 128);
}

TEST(InputMap, TheSystemWritesTheFrameOfTheDevices) {
    World w;
    // The first run has to create the PadFrame resource itself, as nothing inserted one; the
    // assertion guards the dereferences that follow.
    input_map_system(w);
    ASSERT_NE(w.resource<game::PadFrame>(), nullptr);
    EXPECT_EQ(*w.resource<game::PadFrame>(), game::PadFrame{}) << "no devices: the neutral frame";
    w.insert_resource(input_keys({SDL_SCANCODE_RETURN}));
    Gamepads pads;
    pads.pads[2].buttons.press(SDL_CONTROLLER_BUTTON_Y);
    w.insert_resource(pads);
    input_map_system(w);
    // Return gives 0x0800 and the pad's Y button 0x0010. Once the keyboard is replaced by an empty
    // one, only the pad's bit may remain, so each run must build the frame anew.
    EXPECT_EQ(w.resource<game::PadFrame>()->buttons, 0x0810);
    w.insert_resource(Keyboard{});
    input_map_system(w);
    EXPECT_EQ(w.resource<game::PadFrame>()->buttons, 0x0010) << "nothing is latched";
}

}  // namespace
}  // namespace qz::engine::input_map
