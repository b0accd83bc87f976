/*
 * Pure functions of the card step and flags: each returns its result and leaves storing it to the
 * caller.
 */
#include "qz-game/src/menus/freeze/card_prompts.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kPromptGoOn = 0x2, kPromptCheckFolder = 0x4, kPromptCross = 0x0040;

}  // namespace

uint32_t front_end_card_request(int32_t card_step, uint32_t card_flags) {
    // A request already pending is left alone: in step 9 flags 0 become 0x4, but 0x2 stays 0x2.
    const bool waiting = card_step == 9 && (card_flags & (kPromptGoOn | kPromptCheckFolder)) == 0;
    return waiting ? card_flags | kPromptCheckFolder : card_flags;
}

bool front_end_card_prompt(int32_t card_step, int32_t closed_on_step) {
    // A dialog closed on step 18 still opens for 20.
    if (card_step == closed_on_step) return false;
    switch (card_step) {
        case 12:
        case 13:
        case 18:
        case 20:
        case 21:
        case 24: return true;
        default: return false;
    }
}

uint32_t front_end_card_dialog_answer(int32_t card_step, uint32_t card_flags, uint32_t pressed) {
    if (card_step == 12 && (pressed & kPromptCross) != 0) return card_flags | kPromptGoOn;
    return card_flags;
}

}  // namespace qz::game
