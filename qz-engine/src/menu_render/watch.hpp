// The watch over the running game (menu mode 0): what a Start or Select
// press opens, decided once per game tick from the hero, the level and the
// runs spent in the mode.
#pragma once

#include <cstdint>

namespace qz::engine::menu_render {

// What the console game's Start/Select routine decides from, in its order.
struct MenuDecision {
    uint16_t has_focus = 0;    // a focused moby whose row lies in the moby table
    uint16_t focus_class = 0;
    int32_t mode = 0;          // the menu mode as an integer
    uint32_t frames_in_mode = 0;
    uint32_t level = 0;
    uint32_t pressed = 0;      // buttons pressed this frame
    uint32_t hero_state = 0;
    uint32_t hero_phase = 0;
    int32_t requests_allowed = 0;  // the first word of the item-request record
    uint32_t extra_1 = 0;
    uint16_t extra_2 = 0;
    uint8_t start_gate = 0;
    uint8_t position_invalid = 0;
    uint8_t hold = 0;
    uint8_t body = 0;          // 2: the giant
    uint8_t extra_3 = 0;
};
// action 0 opens a freeze screen of `kind`, 1 the pause menu with `kind`,
// 2 does nothing.
struct MenuDecisionResult {
    uint8_t action = 2;
    uint32_t kind = 0;
    friend bool operator==(const MenuDecisionResult&, const MenuDecisionResult&) = default;
};
// Start within 8 runs of a mode change does nothing; Start opens the pause
// menu with kind 0 for a hero free to act and the request word set; Select
// or R3 opens it with kind 10; phase 22 with Start opens freeze kind 0, the
// giant on level 15 freeze kind 4, a talk with one of three classes in
// focus (and the held hero on levels 8 and 12) freeze kind 1.
MenuDecisionResult menu_request_decision(const MenuDecision& d);

}  // namespace qz::engine::menu_render
