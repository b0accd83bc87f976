// Random bytes as the sections of a level overlay (the overlay file layout)
// for the cheat tables and the hub's page tables: nothing may crash, hang or
// trip a sanitizer, and what is read keeps its shape: at most seven entries
// of cheats below 12, twelve sequences of at most 16 symbols with no zero,
// a block of 256 bytes or none, five word lists of at most 64 words with no
// terminator among them, and the hub's copy of the cheat tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/menus/cheat_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto overlay = qz::formats::read_level_overlay(std::span<const uint8_t>(data, size));
    if (!overlay.ok()) return 0;
    const auto image = qz::formats::overlay_image_new(std::move(*overlay));
    const qz::game::CheatTables t = qz::game::read_cheat_tables(image);
    if (t.entries.size() > 7 || t.sequences.size() != 12 || (!t.block.empty() && t.block.size() != 256)) std::abort();
    for (const auto& e : t.entries)
        if (e.cheat >= 12) std::abort();
    for (const auto& s : t.sequences) {
        if (s.size() > 16) std::abort();
        for (uint8_t b : s)
            if (b == 0) std::abort();
    }
    const qz::game::MenuHubTables h = qz::game::menu_hub_tables_new(image, {});
    if (h.cheats != t || h.lists_c.size() != 5 || h.widget_value != 0) std::abort();
    for (const auto& list : h.lists_c) {
        if (list.words.size() > 64) std::abort();
        for (uint32_t w : list.words)
            if (w == 0xFFFFFFFFu) std::abort();
    }
    return 0;
}
