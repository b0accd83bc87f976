/*
 * Merges keyboard, mouse and first gamepad into one pad sample. Buttons from the devices are ORed
 * into a single mask, while stick deflections are summed and clamped only at the end, so devices
 * can be used together. The system function runs this on the world's input resources and stores
 * the sample as a resource when it differs from the one already there.
 */
#include "qz-engine/src/gameplay/pad_input.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

namespace qz::engine::gameplay {

using namespace qz::platform;

namespace {

struct KeyButton {
    int32_t key;
    uint16_t mask;
};
// Several keys may share a mask: E and both Ctrl keys give 0x0008, and holding more than one
// changes nothing.
constexpr KeyButton kKeyButtons[] = {
    {SDL_SCANCODE_SPACE, 0x0040},     {SDL_SCANCODE_J, 0x0080},      {SDL_SCANCODE_K, 0x0020},
    {SDL_SCANCODE_L, 0x0010},         {SDL_SCANCODE_Q, 0x0004},      {SDL_SCANCODE_E, 0x0008},
    {SDL_SCANCODE_LCTRL, 0x0008},     {SDL_SCANCODE_RCTRL, 0x0008},  {SDL_SCANCODE_Z, 0x0001},
    {SDL_SCANCODE_C, 0x0002},         {SDL_SCANCODE_RETURN, 0x0800}, {SDL_SCANCODE_BACKSPACE, 0x0100},
    {SDL_SCANCODE_T, 0x1000},         {SDL_SCANCODE_F, 0x8000},      {SDL_SCANCODE_G, 0x4000},
    {SDL_SCANCODE_H, 0x2000},         {SDL_SCANCODE_V, 0x0400},
};
constexpr KeyButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0x0040},          {SDL_CONTROLLER_BUTTON_B, 0x0020},
    {SDL_CONTROLLER_BUTTON_X, 0x0080},          {SDL_CONTROLLER_BUTTON_Y, 0x0010},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0004}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0008},
    {SDL_CONTROLLER_BUTTON_START, 0x0800},      {SDL_CONTROLLER_BUTTON_BACK, 0x0100},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0200},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0400},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x1000},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x2000},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x4000},  {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x8000},
};
// Pixels of mouse motion in one frame for a full right-stick push.
constexpr float kMouseFullPush = 20.0f;
// Triggers count as pressed past half way.
constexpr float kTriggerPress = 0.5f;

// An axis with no entry in the map counts as centred.
float axis(const Gamepad& pad, int32_t which) {
    const auto it = pad.axes.find(which);
    return it == pad.axes.end() ? 0.0f : it->second;
}

// Keeps summed deflections within full push: a held W (-1) plus a stick at -0.5 gives -1.5, which
// becomes -1.
float clamp_unit(float v) { return std::clamp(v, -1.0f, 1.0f); }

}  // namespace

game::PadFrame pad_frame_from_input(const Keyboard* keyboard, const Mouse* mouse, const Gamepads* pads) {
    uint32_t mask = 0;
    float lx = 0, ly = 0, rx = 0, ry = 0;
    if (keyboard) {
        const auto& k = keyboard->keys;
        for (const KeyButton& b : kKeyButtons)
            if (k.is_pressed(b.key)) mask |= b.mask;
        // Two keys for one direction count once, so W and Up together still push by a single
        // reach. Opposite directions cancel, because each adds to the same sum.
        auto held = [&](int32_t a, int32_t b) { return k.is_pressed(a) || k.is_pressed(b); };
        // Up on the stick is towards 0.
        const float reach = k.is_pressed(SDL_SCANCODE_LSHIFT) || k.is_pressed(SDL_SCANCODE_RSHIFT) ? 0.5f : 1.0f;
        if (held(SDL_SCANCODE_W, SDL_SCANCODE_UP)) ly -= reach;
        if (held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN)) ly += reach;
        if (held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT)) lx -= reach;
        if (held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT)) lx += reach;
        // These two ignore Shift and push the right stick fully.
        if (k.is_pressed(SDL_SCANCODE_COMMA)) rx -= 1.0f;
        if (k.is_pressed(SDL_SCANCODE_PERIOD)) rx += 1.0f;
    }
    if (mouse) {
        // Motion turns the right stick only while the right button is held. A move of 10 pixels in
        // the frame adds 0.5; beyond 20 pixels the clamp at the end takes over.
        if (mouse->buttons.is_pressed(SDL_BUTTON_RIGHT)) {
            rx += mouse->motion_x / kMouseFullPush;
            ry += mouse->motion_y / kMouseFullPush;
        }
        if (mouse->buttons.is_pressed(SDL_BUTTON_MIDDLE)) mask |= 0x0400;
    }
    if (pads && !pads->pads.empty()) {
        // The emptiness test above is what makes begin() valid to read. Further gamepads are
        // ignored.
        const Gamepad& pad = pads->pads.begin()->second;
        for (const KeyButton& b : kPadButtons)
            if (pad.buttons.is_pressed(b.key)) mask |= b.mask;
        // The triggers are axes, not buttons, so they reach the mask through a threshold; exactly
        // half way does not count as pressed.
        if (axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPress) mask |= 0x0001;
        if (axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPress) mask |= 0x0002;
        lx += axis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        ly += axis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        rx += axis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
        ry += axis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
    }
    // The sample starts from a fresh frame, so nothing held in an earlier frame carries over.
    game::PadFrame frame = game::pad_frame_press(game::PadFrame{}, mask);
    frame = game::pad_frame_with_left_stick(frame, clamp_unit(lx), clamp_unit(ly));
    return game::pad_frame_with_right_stick(frame, clamp_unit(rx), clamp_unit(ry));
}

void pad_input_system(World& w) {
    const game::PadFrame frame =
        pad_frame_from_input(w.resource<Keyboard>(), w.resource<Mouse>(), w.resource<Gamepads>());
    // An unchanged sample leaves the stored resource alone; a missing one is inserted the first
    // time.
    if (const game::PadFrame* now = w.resource<game::PadFrame>(); now && *now == frame) return;
    w.insert_resource(frame);
}

}  // namespace qz::engine::gameplay
