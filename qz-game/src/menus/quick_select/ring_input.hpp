// The quick-select ring's opener over the running game: Triangle opens the
// ring (the command ring for the robot body, variant 1, else the weapon
// ring, loading the eight slots), and two taps of Triangle within 20 frames
// swap the hand back to the previous item.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/menus/quick_select/quick_select.hpp"

namespace qz::game {

// The three masks of the frame: new presses (the directions of the left
// stick among them), new raw presses, and the buttons held the frame before.
struct QuickSelectPad {
    uint32_t pressed = 0;
    uint32_t raw_pressed = 0;
    uint32_t previous = 0;
};

struct QuickSelectHero {
    uint32_t busy = 0;          // must be 0
    uint32_t current_item = 0;  // 8 while the alternate item is up
    uint16_t item_lock = 0;
    uint8_t body = 0;  // 2 blocks
    uint8_t blocking_a = 0, blocking_b = 0;
    uint8_t variant = 0;    // 0, 1 (held) or 3
    uint8_t input_off = 0;  // the item-request word is 0 or less
};

// What the game state lends the ring: its eight slots, the previous hand
// item (the alternate's for item 8), the play time, the level, and its
// use statistics.
struct QuickSelectGame {
    std::array<uint32_t, 8> slots{};
    uint32_t previous_item = 0;
    uint32_t previous_alternate = 0;
    Ps2Float play_time{};  // ticks
    uint32_t level = 0;
    uint16_t uses = 0;       // stops at 0xFFFF
    uint16_t time_mark = 0;  // the largest ten-second mark of a use
    uint32_t level_mask = 0;
};

struct QuickSelectInput {
    uint32_t double_tap = 0;
    uint32_t item = 0;  // the hand request of a double tap
    uint8_t opened = 0;
    uint8_t consumed = 0;
    friend bool operator==(const QuickSelectInput&, const QuickSelectInput&) = default;
};

// The use statistics of one quick-select use.
void quick_select_count_use(QuickSelectGame& game);

// One frame, before the open ring's tick. Opening loads the eight slots'
// items from the game state and their icons from the ring's icon table (0
// outside it); a double tap writes the previous item into `hand_request`.
QuickSelectInput quick_select_open(QuickSelect& ring, const QuickSelectPad& pad, const QuickSelectHero& hero,
                                   QuickSelectGame& game, int32_t& hand_request);

}  // namespace qz::game
