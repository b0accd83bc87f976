// The inventory copy the engine hands to the moby run and to the services
// context of the hero and item code: built for each tick from the level's
// item tables, brought up to date from the hero.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

struct HeroRecord;

// One entry of the second list of the level's item-to-class table, as the
// overlay reader gives it; the view reads its 16-bit values at bytes 12 and 14.
using ItemListEntry = std::array<uint8_t, 16>;

// The selection record of the start state: a 64-bit and a 32-bit value.
using ItemPair = std::pair<uint64_t, uint32_t>;
inline constexpr ItemPair kNoItemPair{~uint64_t{0}, ~uint32_t{0}};

// A zero view with every per-item value all ones, the selection (all ones
// without one) and, from the first 37 entries of the list, entry i's 16-bit
// value at byte 14 as first word i and the one at byte 12 as second word i.
InventoryCopy inventory_view_new(std::span<const ItemListEntry> second_list, std::optional<ItemPair> selection);

// The view with the first 37 of `values` (32-bit words: the first float of
// each entry of the per-item value list) as its first per-item values; the
// rest keep what the view holds.
InventoryCopy inventory_view_copy(const InventoryCopy& view, std::span<const uint32_t> values);

// The view of the level's load pass: built as for a tick from the list, the
// per-item values (none without a list) and the selection, then filled from
// the hero: its 37 per-item counts and its owned flags as 0 or 1.
InventoryCopy load_pass_inventory(std::span<const ItemListEntry> second_list,
                                  std::optional<std::span<const uint32_t>> values,
                                  std::optional<ItemPair> selection, const HeroRecord& hero);

// The snapshot brought up to date from the hero: his 37 per-item counts as
// the amounts (the count's bits as they are) and his 37 owned-item flags,
// each stored as 1 when set and 0 when not; everything else as the snapshot
// holds it.
InventoryCopy inventory_refreshed(const InventoryCopy& snapshot, const HeroRecord& hero);

}  // namespace qz::game
