// Helpers of the menus frame driver: the mode integers that freeze screens
// return to and the game side receives, and the scripted pad of a menus
// frame (the menus' frame counter is the script's time).
#pragma once

#include <cstdint>
#include <span>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::menu_render {

// Modes 0..7 as themselves and 8 (none) as -1; any other byte as 0.
int32_t menu_mode_to_int(uint8_t mode);
// -1 as 8, 0..7 as themselves, every other value as 0.
uint8_t menu_mode_from_int(int32_t value);

// The pad of a scripted frame: the neutral pad (no button, sticks 127) with
// every entry whose frames first..=last hold `frame` applied in list order;
// a later stick entry replaces an earlier one, buttons add up.
game::PadFrame play_script_pad(std::span<const gameplay::PadScriptStep> script, uint64_t frame);

}  // namespace qz::engine::menu_render
