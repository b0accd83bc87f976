#include "qz-game/src/inventory/inventory_view.hpp"

#include "qz-game/src/hero/hero_record.hpp"

namespace qz::game {

InventoryCopy inventory_refreshed(const InventoryCopy& snapshot, const HeroRecord& hero) {
    InventoryCopy out = snapshot;
    for (size_t i = 0; i < kInventoryItems; ++i) out.bytes[i] = hero.owned_items[i] != 0 ? 1 : 0;
    return out;
}

}  // namespace qz::game
