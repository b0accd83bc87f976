/*
 * Copies the cheat tables and the menu hub's page record out of a loaded executable image. Each
 * fixed address is translated once through overlay_lookup, and offsets are added to the translated
 * base. Unreadable places do not stop the reading: they leave a default word, a shorter list or an
 * empty block. menu_hub_tables_new builds its record on the two other readers.
 */
#include "qz-game/src/menus/cheat_tables.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

uint32_t cheat_tables_word(const formats::OverlayImage& image, uint32_t address, uint32_t unreadable) {
    return formats::overlay_u32(image, address).value_or(unreadable);
}

}  // namespace

CheatTables read_cheat_tables(const formats::OverlayImage& executable) {
    CheatTables t;
    const uint32_t keys = formats::overlay_lookup(executable, kCheatEntryKeys);
    const uint32_t values = formats::overlay_lookup(executable, kCheatEntryValues);
    for (uint32_t i = 0; i < kCheatEntrySlots; ++i) {
        // An unreadable key becomes -1 and is dropped by the range test below, while an unreadable
        // value becomes 0 and its entry is kept.
        const auto x = std::bit_cast<int32_t>(cheat_tables_word(executable, wrapping_add(keys, 4 * i), 0xFFFFFFFFu));
        const auto y = std::bit_cast<int32_t>(cheat_tables_word(executable, wrapping_add(values, 4 * i), 0));
        // Keys 0 to 11 are taken. A bad key is skipped without ending the scan, so positions in
        // entries need not match slots: keys 3, -1, 5 give two entries, for 3 and 5.
        if (i != kCheatEntrySlots - 1 && x >= 0 && x < narrow<int32_t>(kCheatSequenceCount))
            t.entries.push_back({narrow<uint64_t>(x), y});
    }
    const uint32_t sequences = formats::overlay_lookup(executable, kCheatSequences);
    // Sized in advance so that an unreadable sequence stays empty at its own index and the later
    // ones do not move up.
    t.sequences.resize(kCheatSequenceCount);
    for (uint32_t i = 0; i < kCheatSequenceCount; ++i) {
        const auto bytes = formats::overlay_bytes(
            executable, wrapping_add(sequences, narrow<uint32_t>(kCheatSequenceBytes) * i), kCheatSequenceBytes);
        if (!bytes) continue;
        // A sequence ends before its first zero byte, so 4, 2, 0, 9 gives 4, 2; without a zero all
        // 16 bytes are kept.
        const auto end = std::find(bytes->begin(), bytes->end(), uint8_t{0});
        at(t.sequences, i).assign(bytes->begin(), end);
    }
    if (const auto block = formats::overlay_bytes(executable, formats::overlay_lookup(executable, kCheatBlock),
                                                  kCheatBlockBytes))
        t.block.assign(block->begin(), block->end());
    return t;
}

// The limit stops the walk in a table without a terminator. The result does not tell which of the
// three ends was met.
std::vector<uint32_t> read_terminated_words(const formats::OverlayImage& executable, uint32_t address, size_t limit) {
    std::vector<uint32_t> words;
    for (size_t k = 0; k < limit; ++k) {
        const auto w = formats::overlay_u32(
            executable, wrapping_add(address, wrapping_mul(narrow<uint32_t>(k), 4u)));
        if (!w || *w == 0xFFFFFFFFu) break;
        words.push_back(*w);
    }
    return words;
}

MenuHubTables menu_hub_tables_new(const formats::OverlayImage& executable,
                                  const std::map<uint32_t, WidgetEntry>& widgets) {
    MenuHubTables h;
    h.widget_address = formats::overlay_lookup(executable, kHubWidgetKey);
    // The map is searched by the translated address; without a match widget_value stays 0.
    if (const auto w = widgets.find(h.widget_address); w != widgets.end()) h.widget_value = at(w->second.payload, 0);
    h.list_a_address = formats::overlay_lookup(executable, kHubListA);
    for (uint32_t i = 0; i < h.list_a.size(); ++i)
        at(h.list_a, i) = cheat_tables_word(executable, wrapping_add(h.list_a_address, 4 * i), 0);
    h.cheats = read_cheat_tables(executable);
    const uint32_t list_b = formats::overlay_lookup(executable, kHubListB);
    for (uint32_t i = 0; i < h.list_b.size(); ++i)
        at(h.list_b, i) = cheat_tables_word(executable, wrapping_add(list_b, 4 * i), 0);
    // Each list keeps its untranslated address as source, though its words are read from the
    // translated one.
    for (uint32_t source : kHubStepLists)
        h.lists_c.push_back(
            {source, read_terminated_words(executable, formats::overlay_lookup(executable, source), kHubStepListLimit)});
    h.address_c = formats::overlay_lookup(executable, kHubAddressC);
    h.address_d = formats::overlay_lookup(executable, kHubAddressD);
    return h;
}

}  // namespace qz::game
