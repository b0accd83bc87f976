// The scripted pad of QZ_PLAY_SCRIPT: comma-separated pieces "A-B:action" or
// "A:action", the action "press B[+B]", "stick x y" or "rstick x y".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::gameplay {

// The steps in the text's order, or the message of the first bad piece.
std::variant<std::vector<PadScriptStep>, std::string> parse_pad_script(std::string_view text);

// The pad mask bit of a button name (any case), or nothing.
std::optional<uint16_t> pad_button_mask(std::string_view name);

// The largest last tick of the steps (0 for none).
uint64_t pad_script_last_tick(std::span<const PadScriptStep> steps);

// The pad of a scripted frame: the neutral pad (no button, sticks 127) with
// every entry whose frames first..=last hold `frame` applied in list order;
// a later stick entry replaces an earlier one, buttons add up.
game::PadFrame play_script_pad(std::span<const PadScriptStep> script, uint64_t frame);

}  // namespace qz::engine::gameplay
