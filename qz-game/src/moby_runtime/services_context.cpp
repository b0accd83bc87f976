/*
 * Builds the context a moby run works with and answers the fixed table lookups for weapon items.
 * services_context_new scans the table for the hero, then points the providers at shared neutral
 * objects that a caller can replace. The context keeps references to the caller's table, hero,
 * seed, classes and game state, so those must outlive it.
 */
#include "qz-game/src/moby_runtime/services_context.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr std::array<uint16_t, 16> kPickupClasses = {226, 204, 0, 222, 0, 1006, 214, 225,
                                                     0,   213, 223, 0, 0, 1438, 1447, 1449};
constexpr std::array<int32_t, 16> kItemMessageBase = {21429, 21431, 0, 21433, 0,     21435, 21437, 21439,
                                                   0,     21441, 21443, 0, 0, 21445, 21447, 21449};
// The set bits match the non-zero entries of kItemMessageBase, so the two change together: bit 2
// is clear and entry 2 (item 12) is 0.
constexpr uint32_t kMessageItems = 0xE6EB;  // bit k: item 10 + k

}  // namespace

uint16_t inventory_pickup_class(uint32_t item) {
    if (item < 10 || item > 25) return 0;
    return kPickupClasses[item - 10];
}

std::array<uint8_t, 12> InventoryView::weapon_list() const {
    std::array<uint8_t, 12> list;
    // Sixteen items compete for twelve places: with more than 12 held, the highest-numbered are
    // left out and no 255 ends the list.
    list.fill(255);
    size_t n = 0;
    for (uint32_t item = 10; item <= 25 && n < list.size(); ++item)
        if (item_byte(item) != 0) list[n++] = static_cast<uint8_t>(item);
    return list;
}

int32_t inventory_item_message(uint32_t item, uint8_t variant) {
    // The range test comes first because the unsigned subtraction wraps below item 10. Item 13
    // with variant 1 finds bit 3 set and gives 21433 + 1 = 21434.
    if (item < 10 || item > 25 || ((kMessageItems >> (item - 10)) & 1) == 0) return 0;
    return kItemMessageBase[item - 10] + variant;
}

const LevelGroupTable& neutral_level_group_table() {
    static const NeutralLevelGroupTable table;
    return table;
}

const InventoryView& neutral_inventory_view() {
    static const NeutralInventoryView view;
    return view;
}

ServicesContext services_context_new(MobyArray& table, HeroRecord& hero, uint32_t& seed,
                                     const MobyClassProvider& classes, GameState& game, uint64_t frame) {
    ServicesContext ctx{.table = table,
                        .hero = hero,
                        .seed = seed,
                        .classes = classes,
                        .level_groups = &neutral_level_group_table(),
                        .inventory = &neutral_inventory_view(),
                        .game = game};
    uint64_t slot = 0;
    for (; slot < table.size(); ++slot) {
        const MobyRecord& m = table.records[slot];
        if (m.class_id == 0 && m.state <= 252 && m.hero_candidate != 0) break;
    }
    ctx.hero_slot = slot;
    if (slot < table.size()) {
        ctx.hero_found = true;
        // The worn body counts only once the scan has found a candidate; otherwise hero_slot stays
        // at table.size().
        if (hero.active_body != 0 && hero.body_moby) ctx.hero_slot = *hero.body_moby;
    }
    ctx.view_position = hero.position;
    ctx.frame = frame;
    ctx.camera_rotation = {formats::ps2::kOne,  formats::ps2::kZero, formats::ps2::kZero,
                           formats::ps2::kZero, formats::ps2::kOne,  formats::ps2::kZero,
                           formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kOne};
    return ctx;
}

int32_t ps2_rand_bool(ServicesContext& ctx) { return ps2_rand_bool(ctx.seed); }

}  // namespace qz::game
