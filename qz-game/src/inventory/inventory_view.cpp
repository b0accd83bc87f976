/*
 * Builds the inventory copy in stages that each return a new value and leave their input
 * untouched. Item words and selection come first, per-item values are laid over them, and the
 * hero's amounts and owned flags go in last. load_pass_inventory chains all three stages, while
 * inventory_refreshed can also update an existing copy by itself.
 */
#include "qz-game/src/inventory/inventory_view.hpp"

#include <algorithm>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

namespace {

// Low byte first: bytes 0x34, 0x12 give 0x1234. The offset may be at most 14 in a 16-byte entry.
uint16_t word_at(const ItemListEntry& e, size_t at) { return static_cast<uint16_t>(e[at] | (e[at + 1] << 8)); }

}  // namespace

InventoryCopy inventory_view_new(std::span<const ItemListEntry> second_list, std::optional<ItemPair> selection) {
    InventoryCopy view;
    view.values.fill(-1);
    view.pair = selection.value_or(kNoItemPair);
    const size_t n = std::min(second_list.size(), size_t{kInventoryItems});
    for (size_t i = 0; i < n; ++i) {
        view.first_words[i] = word_at(second_list[i], 14);
        view.second_words[i] = word_at(second_list[i], 12);
    }
    return view;
}

InventoryCopy inventory_view_copy(const InventoryCopy& view, std::span<const uint32_t> values) {
    InventoryCopy out = view;
    const size_t m = std::min(values.size(), size_t{kInventoryItems});
    // Keeps the bits and converts no number: the float 1.0, held as 0x3F800000, is stored as
    // 1065353216.
    for (size_t i = 0; i < m; ++i) out.values[i] = static_cast<int32_t>(values[i]);
    return out;
}

InventoryCopy load_pass_inventory(std::span<const ItemListEntry> second_list,
                                  std::optional<std::span<const uint32_t>> values,
                                  std::optional<ItemPair> selection, const HeroRecord& hero) {
    // A missing value list becomes an empty span, so nothing is copied and every value keeps the
    // -1 set at the start.
    return inventory_refreshed(inventory_view_copy(inventory_view_new(second_list, selection),
                                                   values.value_or(std::span<const uint32_t>{})),
                               hero);
}

InventoryCopy inventory_refreshed(const InventoryCopy& snapshot, const HeroRecord& hero) {
    InventoryCopy out = snapshot;
    for (size_t i = 0; i < kInventoryItems; ++i) {
        out.amounts[i] = wrapping_cast<uint32_t>(hero.item_counts[i]);
        out.bytes[i] = hero.owned_items[i] != 0 ? 1 : 0;
    }
    return out;
}

}  // namespace qz::game
