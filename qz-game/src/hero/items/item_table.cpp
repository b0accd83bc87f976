/*
 * Keeps the fixed rows of holdable items and finds them by id. The input lookup narrows the id
 * lookup, which tests a mask rebuilt from the rows before scanning them. Rows are not in id order,
 * so a row's position must not be used as an id.
 */
#include "qz-game/src/hero/items/item_table.hpp"

namespace qz::game {

namespace {
constexpr ItemHandlerKind k0 = ItemHandlerKind::kNone;
constexpr ItemHandlerKind k1 = ItemHandlerKind::kDirect;
constexpr ItemHandlerKind k2 = ItemHandlerKind::kDeferred;
}  // namespace

const std::array<HeroItemEntry, kHeroItemCount> kHeroItems{{
    {k1, "wrench", false, 8},
    {k2, "Vivavezev", true, 12},
    {k1, "Vure Redar", true, 10},
    {k1, "Zara Revur", true, 17},
    {k1, "Vivid Orevi", true, 25},
    {k1, "Zovod ov Orav", true, 20},
    {k1, "Dodirudid", false, 16},
    {k1, "Roridev", true, 15},
    {k1, "Z.E.V.I.", false, 23},
    {k1, "Rovudedevu", false, 11},
    {k1, "Rodoz Aved", false, 19},
    {k1, "Dora Dezeri", false, 9},
    {k1, "Zazaroz", false, 14},
    {k1, "Vazor-e-Vid", false, 21},
    {k1, "Dodovovi", true, 18},
    {k1, "Zadazeru", false, 13},
    {k1, "Dadudedurerevu", false, 22},
    {k1, "Reruzurave", false, 26},
    {k1, "Dezuz Urarador", false, 27},
    {k0, "Zuvovuzaz", true, 31},
    {k0, "PDA", true, 32},
    {k1, "board weapon", true, 36},
}};

uint32_t item_valid_mask() {
    uint32_t mask = 0;
    for (const HeroItemEntry& e : kHeroItems) mask |= uint32_t{1} << (e.item_id - 8);
    return mask;
}

const HeroItemEntry* item_by_id(uint64_t id) {
    // Has to precede the shift: id 7 would wrap id - 8 to a huge count, undefined on a 32-bit
    // mask.
    if (id < 8 || id > 36) return nullptr;
    // Id 24 is in range, but no row sets bit 16, so it ends here.
    if ((item_valid_mask() >> (id - 8) & 1) == 0) return nullptr;
    for (const HeroItemEntry& e : kHeroItems)
        if (e.item_id == id) return &e;
    return nullptr;
}

const HeroItemEntry* item_input_by_id(uint64_t id) {
    if (id < 9) return nullptr;
    const HeroItemEntry* e = item_by_id(id);
    return e && e->has_input ? e : nullptr;
}

}  // namespace qz::game
