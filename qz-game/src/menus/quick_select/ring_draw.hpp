// The quick-select ring's drawing, once a frame while the ring is shown:
// the mirrored background quarters, one icon a slot with a pulsing
// highlight behind the chosen one, and in the centre the chosen weapon's
// ammunition line and name (or the chosen command's name). It appends draw
// items and changes nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/quick_select/quick_select.hpp"

namespace qz::game {

inline constexpr int16_t kRingBackgroundImage = static_cast<int16_t>(59700 - 65536);
inline constexpr int16_t kRingHighlightImage = static_cast<int16_t>(59804 - 65536);

// What the drawing reads of the game state: the quick-select assignment of
// each slot (the item whose ammunition is shown), the 37 ammunition counts
// and the upgraded flag of each item id.
struct QuickSelectDrawGame {
    std::array<int32_t, 8> slots{};
    std::span<const int32_t> ammo;
    std::span<const uint8_t> upgraded;
};

// The format copied with its first "%d" the first number, the second the
// second and any further one "0"; a "%" before anything else stays.
std::vector<uint8_t> format_two_numbers(std::span<const uint8_t> format, int32_t first, int32_t second);

// The ring's items for this frame; nothing when it is not open, or for the
// command ring when the level has none.
void quick_select_step(const QuickSelect& ring, const menus::MenuContext& context, const QuickSelectDrawGame& game,
                       uint64_t frame, int32_t commands_enabled, menus::MenuDrawList& list);

}  // namespace qz::game
