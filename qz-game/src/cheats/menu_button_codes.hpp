// The pause menu's button codes: one entry kept across the menu's frames,
// judged against the level's 256-byte table; the code recognised in a frame
// is kept for the engine, which applies it to the progress.
#pragma once

#include <optional>

#include "qz-game/src/cheats/cheat_codes.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"

namespace qz::game {

class MenuButtonCodes final : public MenuCheatCodes {
public:
    ButtonCodeEntry entry;
    std::optional<ButtonCode> recognised;  // this frame's code, none in any other frame
    // The code's number when this frame's press completes one.
    std::optional<uint32_t> recognise(uint16_t held, uint16_t pressed, const std::vector<uint8_t>& input,
                                      MenuGameView& game) override;
};

}  // namespace qz::game
