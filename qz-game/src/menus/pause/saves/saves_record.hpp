// What the save, load and new-game pages keep in the pause menu between
// frames: the level's progress as the menu frame found it, the dialogs'
// answers, the shared cursor, and the state of each slot-list widget.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qz-game/src/memcard/clock.hpp"
#include "qz-game/src/memcard/requests.hpp"

namespace qz::game {

// One slot-list widget.
struct SlotListWidget {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t repeat_nav = 0;         // navigate with the auto-repeat mask
    uint8_t challenge_variant = 0;  // the new-game page saves in challenge mode
    int32_t cursor_row = 0;
    int32_t action = 0;  // 0 fresh, 1 act now, 2 settled
    friend bool operator==(const SlotListWidget&, const SlotListWidget&) = default;
};

struct SavesPagesRecord {
    memcard::ConsoleClock frame_save_time{};  // read when the menu frame began
    std::vector<int32_t> level_offsets_copy;
    std::vector<memcard::PersistentEntry> level_entries_copy;
    // The map bits the map page packs for a save (none: all zero).
    std::optional<std::array<uint8_t, 2048>> map_bits;
    std::vector<int32_t> challenge_items;  // the item ids challenge mode keeps
    std::optional<std::vector<uint8_t>> template_copy;
    std::map<uint32_t, uint8_t> dialog_answers;  // dialog widget -> answer
    int32_t saves_cursor = 0;                    // the row 0 to 4 the pages share
    uint8_t saves_busy = 0;
    int32_t saves_message = 0;
    int32_t dialog_kind = 0;  // 0 overwrite, 1 new game, 2 challenge mode
    int32_t dialog_row = 0;
    uint32_t answered_dialog = 0;
    uint32_t overwrite_dialog = 0;
    uint32_t new_game_dialog = 0;
    uint32_t challenge_dialog = 0;
    uint8_t no_close = 0;
    uint32_t row_colour = 0;
    std::map<uint32_t, SlotListWidget> slot_lists;

    // The card lent to the menu: whether the menu holds the slot's state, the
    // save image seen (once the first lent state was looked at, with or
    // without an image) and the ending buffer's bytes as last lent.
    uint8_t card_borrowed = 0;
    uint8_t template_seen = 0;
    std::optional<std::vector<uint8_t>> ending_copy;
};

}  // namespace qz::game
