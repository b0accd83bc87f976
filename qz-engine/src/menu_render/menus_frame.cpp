#include "qz-engine/src/menu_render/menus_frame.hpp"

#include <bit>

namespace qz::engine::menu_render {

int32_t menu_mode_to_int(uint8_t mode) { return mode == 8 ? -1 : mode <= 7 ? int32_t{mode} : 0; }

uint8_t menu_mode_from_int(int32_t value) {
    if (value == -1) return 8;
    return value >= 0 && value <= 7 ? static_cast<uint8_t>(value) : uint8_t{0};
}

game::PadFrame play_script_pad(std::span<const gameplay::PadScriptStep> script, uint64_t frame) {
    using gameplay::PadScriptStep;
    game::PadFrame pad;
    for (const PadScriptStep& s : script) {
        if (frame < s.first || frame > s.last) continue;
        if (s.kind == PadScriptStep::LeftStick) {
            pad = game::pad_frame_with_left_stick(pad, std::bit_cast<float>(s.a), std::bit_cast<float>(s.b));
        } else if (s.kind == PadScriptStep::RightStick) {
            pad = game::pad_frame_with_right_stick(pad, std::bit_cast<float>(s.a), std::bit_cast<float>(s.b));
        } else {
            pad = game::pad_frame_press(pad, s.a);
        }
    }
    return pad;
}

}  // namespace qz::engine::menu_render
