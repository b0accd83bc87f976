// Keyboard, mouse and gamepad state.
//
// The window turns SDL's events into InputEvents; `input_system` (PreUpdate)
// folds the frame's events into the state resources. Tests push events, or
// set the state directly, without any window.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/src/world.hpp"

namespace qz::platform {

// Pressed / just pressed / just released, with codes kept in sorted order.
template <class T>
struct ButtonInput {
    std::set<T> pressed;
    std::set<T> just_pressed;
    std::set<T> just_released;

    void press(T code) {
        if (pressed.insert(code).second) just_pressed.insert(code);
    }
    void release(T code) {
        if (pressed.erase(code)) just_released.insert(code);
    }
    bool is_pressed(T code) const { return pressed.count(code) != 0; }
    bool was_just_pressed(T code) const { return just_pressed.count(code) != 0; }
    bool was_just_released(T code) const { return just_released.count(code) != 0; }
    // Start of a frame: the "just" sets describe one frame only.
    void clear_just() {
        just_pressed.clear();
        just_released.clear();
    }
    // Releases everything and forgets this frame's transitions.
    void reset_all() {
        pressed.clear();
        clear_just();
    }
};

// Keys are SDL scancodes (physical positions), mouse buttons SDL's numbers
// (1 left, 2 middle, 3 right), gamepad buttons and axes SDL's game-controller
// numbering.
struct Keyboard {
    ButtonInput<int32_t> keys;
};

struct Mouse {
    ButtonInput<int32_t> buttons;
    float motion_x = 0, motion_y = 0;  // accumulated this frame
    float scroll_x = 0, scroll_y = 0;  // accumulated this frame
};

struct Gamepad {
    std::string name;
    ButtonInput<int32_t> buttons;
    std::map<int32_t, float> axes;  // -1..1 for sticks, 0..1 for triggers
};

struct Gamepads {
    std::map<int32_t, Gamepad> pads;  // by SDL instance id
};

struct InputEvent {
    enum class Kind {
        KeyDown,
        KeyUp,
        MouseDown,
        MouseUp,
        MouseMotion,
        MouseWheel,
        PadAdded,
        PadRemoved,
        PadDown,
        PadUp,
        PadAxis
    };
    Kind kind;
    int32_t code = 0;  // key, button or axis
    int32_t pad = 0;   // gamepad instance id
    float x = 0, y = 0;
    std::string name;  // PadAdded
};

// The frame's events not yet folded into the state.
struct InputEvents {
    std::vector<InputEvent> pending;
};

// Clears the per-frame parts and applies the pending events, in order.
void input_system(World& world);

}  // namespace qz::platform
