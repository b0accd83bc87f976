/*
 * Passes the menu's buttons to the kept entry and returns a finished code's number, replacing
 * `recognised` on every call so no old code lingers.
 */
#include "qz-game/src/cheats/menu_button_codes.hpp"

namespace qz::game {

std::optional<uint32_t> MenuButtonCodes::recognise(uint16_t held, uint16_t pressed, const std::vector<uint8_t>& input,
                                                   MenuGameView&) {
    recognised = button_code_step(entry, held, pressed, input);
    if (!recognised) return std::nullopt;
    return button_code_number(*recognised);
}

}  // namespace qz::game
