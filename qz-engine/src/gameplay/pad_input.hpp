// The frame's pad sample from the keyboard, the mouse and the gamepad, with
// the bindings the play controls help lists.
#pragma once

#include "platform/src/app.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::gameplay {

inline constexpr platform::SystemLabel kPadInputSystem{"pad_input_system"};

// From the keyboard, mouse and first gamepad (any may be absent).
game::PadFrame pad_frame_from_input(const platform::Keyboard* keyboard, const platform::Mouse* mouse,
                                    const platform::Gamepads* pads);
void pad_input_system(platform::World& world);

}  // namespace qz::engine::gameplay
