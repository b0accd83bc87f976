/*
 * Merges the keyboard, the mouse and the connected gamepads into one game pad frame and stores it
 * as a world resource. Buttons from all devices are gathered in one bit mask, so a button counts
 * as held when one of them holds it. Sticks are overwritten instead, in the order keyboard, mouse,
 * pads, so a later device that is moving replaces an earlier one's tilt.
 */
#include "qz-engine/src/input_map/input_map.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine::input_map {

using namespace qz::platform;

namespace {

struct InputMapBinding {
    int32_t code;
    uint16_t mask;
};
// The bits are those of the pad table below, so Space and the A button both set 0x0040. Several
// keys may share a bit, as E and left Ctrl do. Bit 0x0200 has no key and comes only from a pad.
constexpr InputMapBinding kInputMapKeys[] = {
    {SDL_SCANCODE_Z, 0x0001},      {SDL_SCANCODE_C, 0x0002},         {SDL_SCANCODE_Q, 0x0004},
    {SDL_SCANCODE_E, 0x0008},      {SDL_SCANCODE_LCTRL, 0x0008},     {SDL_SCANCODE_L, 0x0010},
    {SDL_SCANCODE_K, 0x0020},      {SDL_SCANCODE_SPACE, 0x0040},     {SDL_SCANCODE_J, 0x0080},
    {SDL_SCANCODE_BACKSPACE, 0x0100}, {SDL_SCANCODE_V, 0x0400},      {SDL_SCANCODE_RETURN, 0x0800},
    {SDL_SCANCODE_T, 0x1000},      {SDL_SCANCODE_H, 0x2000},         {SDL_SCANCODE_G, 0x4000},
    {SDL_SCANCODE_F, 0x8000},
};
// Bits 0x0001 and 0x0002 are missing here because the triggers are axes, tested separately against
// a threshold.
constexpr InputMapBinding kInputMapPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0004}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0008},
    {SDL_CONTROLLER_BUTTON_Y, 0x0010},            {SDL_CONTROLLER_BUTTON_B, 0x0020},
    {SDL_CONTROLLER_BUTTON_A, 0x0040},            {SDL_CONTROLLER_BUTTON_X, 0x0080},
    {SDL_CONTROLLER_BUTTON_BACK, 0x0100},         {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0200},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0400},   {SDL_CONTROLLER_BUTTON_START, 0x0800},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x1000},      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x2000},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x4000},    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x8000},
};

float input_map_axis(const Gamepad& pad, int32_t which) {
    // An axis with no entry reads as 0, the same as a centred one.
    const auto it = pad.axes.find(which);
    return it == pad.axes.end() ? 0.0f : it->second;
}

// A key axis: 255 for +1, 0 for -1, 127 at rest.
uint8_t input_map_key_axis(int d) { return d > 0 ? 255 : (d < 0 ? 0 : 127); }

}  // namespace

uint8_t stick_byte(float x) {
    // The pad's own builder rounds a tilt by this rule.
    return game::pad_frame_with_left_stick(game::PadFrame{}, x, 0.0f).left_x;
}

uint8_t stick_axis_byte(float v) {
    // A NaN passes both comparisons and stays NaN to the conversion, which gives 0.
    const float c = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    // Maps -1 to 0 and 1 to 255. A tilt of 0.5 gives 191.25 and so 191, while 0 gives 127.5, which
    // rounds up to 128.
    const float y = c * 127.5f + 127.5f;  // 0 .. 255
    float r = game::host::trunc_f32(y);
    if (y - r >= 0.5f) r = r + 1.0f;  // y is not negative: halves go up
    return game::saturating_cast<uint8_t>(r);
}

game::PadFrame pad_frame_from_devices(const Keyboard* keyboard, const Mouse* mouse, const Gamepads* pads) {
    uint32_t mask = 0;
    game::PadFrame frame;  // sticks at rest
    if (keyboard) {
        const auto& k = keyboard->keys;
        for (const InputMapBinding& b : kInputMapKeys)
            if (k.is_pressed(b.code)) mask |= b.mask;
        // Either key of a pair counts once, so D with Right is still 1, and opposite directions
        // held together cancel to 0.
        const auto held = [&](int32_t a, int32_t b) { return k.is_pressed(a) || k.is_pressed(b) ? 1 : 0; };
        const int dx = held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) - held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT);
        const int dy = held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN) - held(SDL_SCANCODE_W, SDL_SCANCODE_UP);
        if (dx != 0 || dy != 0) {
            // Shift halves the tilt. An axis at rest is set to 127 directly and does not pass
            // through the rounding.
            if (k.is_pressed(SDL_SCANCODE_LSHIFT) || k.is_pressed(SDL_SCANCODE_RSHIFT)) {
                frame.left_x = dx == 0 ? 127 : stick_byte(0.5f * static_cast<float>(dx));
                frame.left_y = dy == 0 ? 127 : stick_byte(0.5f * static_cast<float>(dy));
            } else {
                frame.left_x = input_map_key_axis(dx);
                frame.left_y = input_map_key_axis(dy);
            }
        }
        // Written whenever there is a keyboard, giving 127 with neither or both keys held. It must
        // therefore come before the mouse and pad steps, which may replace it.
        frame.right_x = input_map_key_axis((k.is_pressed(SDL_SCANCODE_PERIOD) ? 1 : 0) -
                                           (k.is_pressed(SDL_SCANCODE_COMMA) ? 1 : 0));
    }
    if (mouse) {
        if (mouse->buttons.is_pressed(SDL_BUTTON_MIDDLE)) mask |= 0x0400;
        // Without the button or without motion the right stick keeps what the keys gave it. Motion
        // beyond kMouseFullPush is clamped to a full tilt.
        if (mouse->buttons.is_pressed(SDL_BUTTON_RIGHT) && (mouse->motion_x != 0.0f || mouse->motion_y != 0.0f)) {
            // Moving the mouse up pushes the stick up, towards 0.
            frame.right_x = stick_axis_byte(mouse->motion_x / kMouseFullPush);
            frame.right_y = stick_axis_byte(mouse->motion_y / -kMouseFullPush);
        }
    }
    if (pads) {
        // With several pads the buttons add up, but for each stick the last pad visited that is
        // off centre wins.
        for (const auto& [id, pad] : pads->pads) {
            for (const InputMapBinding& b : kInputMapPadButtons)
                if (pad.buttons.is_pressed(b.code)) mask |= b.mask;
            // The comparison is strict, so a trigger exactly at the threshold is not pressed.
            if (input_map_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPress) mask |= 0x0001;
            if (input_map_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPress) mask |= 0x0002;
            // The input layer's y grows downwards already.
            const float lx = input_map_axis(pad, SDL_CONTROLLER_AXIS_LEFTX);
            const float ly = input_map_axis(pad, SDL_CONTROLLER_AXIS_LEFTY);
            // The two axes are tested as a pair: a tilt on one also writes the other, while a
            // centred stick leaves the keyboard's values in place.
            if (lx != 0.0f || ly != 0.0f) {
                // The gain is applied before the clamp, so a product beyond 1 still ends at 255.
                frame.left_x = stick_axis_byte(kPadStickGain * lx);
                frame.left_y = stick_axis_byte(kPadStickGain * ly);
            }
            const float rx = input_map_axis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
            const float ry = input_map_axis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
            if (rx != 0.0f || ry != 0.0f) {
                frame.right_x = stick_axis_byte(kPadStickGain * rx);
                frame.right_y = stick_axis_byte(kPadStickGain * ry);
            }
        }
    }
    return game::pad_frame_press(frame, mask);
}

void input_map_system(World& w) {
    const game::PadFrame frame =
        pad_frame_from_devices(w.resource<Keyboard>(), w.resource<Mouse>(), w.resource<Gamepads>());
    // An unchanged frame is not inserted again, so the resource is written only when the input
    // differs or on the first run, when there is none yet.
    if (const game::PadFrame* now = w.resource<game::PadFrame>(); now && *now == frame) return;
    w.insert_resource(frame);
}

}  // namespace qz::engine::input_map
