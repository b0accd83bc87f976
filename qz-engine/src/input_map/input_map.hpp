// The live pad: the PC's keyboard, mouse and connected gamepads turned into
// one console pad frame each frame, which the gameplay tick and the menus
// read. Every console button has a key and a gamepad button; the left stick
// has a key cross with a half-tilt modifier (Shift); the right stick moves
// by keys, by the mouse while its right button is held, or by a gamepad's
// right stick. The frame is rebuilt whole every frame: nothing is latched.
//
// Keys (button: key / gamepad): L2 Z / left trigger, R2 C / right trigger,
// L1 Q / left shoulder, R1 E or left Control / right shoulder, Triangle L /
// North, Circle K / East, Cross Space / South, Square J / West, Select
// Backspace / Back, L3 - / left stick press, R3 V or the middle mouse button
// / right stick press, Start Enter / Start, Up T, Right H, Down G, Left F /
// the D-pad. Left stick W A S D or the arrows; right stick Comma, Period.
#pragma once

#include <cstdint>

#include "platform/src/app.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::input_map {

inline constexpr platform::SystemLabel kInputMapSystem{"input_map_system"};

// The stick byte of a keyboard tilt x: 127 within half of 1/76 of the
// centre, else 127 +- round(min(|x|, 1) * 76 + 48), so 0.5 gives 213 or 41
// and full tilt 251 or 3.
uint8_t stick_byte(float x);

// The stick byte of an analog position v (mouse motion, gamepad stick):
// round(clamp(v, -1, 1) * 127.5 + 127.5) with halves away from zero, within
// 0..255; NaN gives 0.
uint8_t stick_axis_byte(float v);

// A gamepad stick counts as pushed past its raw reach by this factor.
inline constexpr float kPadStickGain = 1.33f;
// Mouse motion in pixels for a full right-stick push.
inline constexpr float kMouseFullPush = 12.0f;
// A trigger (an axis of the input layer) counts as pressed past half way.
inline constexpr float kTriggerPress = 0.5f;

// The frame of one moment from the keyboard, the mouse (its held buttons
// and the frame's accumulated motion) and every connected gamepad in the
// input layer's order; any may be absent. Gamepad buttons of all pads add
// up; a later pad's stick that is not at rest replaces an earlier value.
// The input layer's stick y grows downwards, as the pad's stick byte does.
game::PadFrame pad_frame_from_devices(const platform::Keyboard* keyboard, const platform::Mouse* mouse,
                                      const platform::Gamepads* pads);

// Writes the `game::PadFrame` resource from the devices of this frame.
void input_map_system(platform::World& world);

}  // namespace qz::engine::input_map
