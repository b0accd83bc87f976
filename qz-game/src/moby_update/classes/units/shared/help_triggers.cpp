/*
 * Answers the questions help units ask about the hero, the help block and their own pvars, and
 * queues a help message when the answers allow it. The free functions do the work, and
 * HelpUnitTick binds most of them to one context and slot. An offer fills the same reset word that
 * the free test reads, so after one offer the next is refused until that word is -1 again.
 */
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

namespace qz::game {

bool help_hero_calm(const HeroRecord& hero) {
    return hero.state_kind == 0 || hero.state_kind == 1 || hero.state_kind == 9;
}

bool help_state_free(const GameState& game) {
    const HelpState& h = game.help_state;
    return h.open == 0 && h.reset_word == -1 && h.busy == 0 && h.second_word == -1;
}

int16_t help_slot_count(const GameState& game, uint64_t s) { return help_record_slot(game, s).shown; }

void help_offer(GameState& game, int32_t m, uint64_t s) {
    // The free test comes first, so a slot number out of range stops the program only when the
    // help state is free.
    if (!help_state_free(game) || help_slot_count(game, s) == -1) return;
    game.help_state.reset_word = m;
    game.help_state.pending_index = wrapping_cast<uint32_t>(s);
    queue_help_message(game, wrapping_cast<int16_t>(m));
}

// Bit 31 is set by help_record_mark_shown and also by the first meeting in trigger_help_hint,
// which only records the slot.
bool help_slot_ever_shown(const GameState& game, uint64_t s) {
    return (help_record_slot(game, s).level_mask & 0x80000000u) != 0;
}

void help_raise_flag(GameState& game, uint64_t f) {
    // A trigger may hold for many ticks; leaving here keeps set_level_byte from running again for
    // a flag that is already up.
    if (f < game.level_bytes.size() && game.level_bytes[f] != 0) return;
    set_level_byte(game, f, 1);
}

int32_t help_word(const MobyArray& table, uint64_t slot, uint64_t offset) {
    // The whole word has to fit: at offset 8 a block of 11 bytes reads as 0, one of 12 bytes gives
    // the stored word.
    if (table[slot].pvars.size() < offset + 4) return 0;
    return wrapping_cast<int32_t>(pvar_read_u32(table, slot, offset));
}

void help_put_word(MobyArray& table, uint64_t slot, uint64_t offset, int32_t value) {
    pvar_extend(table, slot, offset + 4);
    pvar_write_u32(table, slot, offset, wrapping_cast<uint32_t>(value));
}

// Stamps are whole minutes, so the answer can run up to 599 ticks high: an event marked at clock
// 2399 has stamp 3, and at 2400 this gives 2400 - 1800 = 600. An event never stamped gives the
// whole clock.
int64_t help_since_event(const GameState& game, uint32_t e) {
    return int64_t{help_clock_now(game)} - 600 * int64_t{tutorial_event(game, e).stamp};
}

const MobyRecord* help_watched(const ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    const int32_t row = help_word(ctx.table, slot, offset);
    if (row < 0 || static_cast<uint64_t>(row) >= ctx.table.size()) return nullptr;
    return &ctx.table[static_cast<uint64_t>(row)];
}

int32_t help_hero_ammo(const ServicesContext& ctx, uint32_t item) {
    const auto& cache = ctx.game.hero_snapshot_cache;
    // A snapshot of another frame would give an old count, so its frame must match. The item limit
    // guards the raw read below, where item 3 takes bytes 12 to 15; a larger item goes to the
    // inventory instead.
    if (cache && cache->second.state_word != 2 && cache->first == ctx.frame && item < kInventoryItems)
        return wrapping_cast<int32_t>(formats::load_le32(cache->second.copied_block.data() + 4 * uint64_t{item}));
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    return wrapping_cast<int32_t>(inv.item_amount(item));
}

bool HelpUnitTick::in(uint64_t offset) const { return pvar_cuboid_holds_hero(ctx, slot, offset); }
GameState& HelpUnitTick::game() const { return ctx.game; }
bool HelpUnitTick::free() const { return help_state_free(ctx.game); }
int16_t HelpUnitTick::count(uint64_t s) const { return help_slot_count(ctx.game, s); }
int16_t HelpUnitTick::event(uint32_t e) const { return tutorial_event(ctx.game, e).shown; }
// Unlike help_offer, this makes no free test of its own before passing the request on.
void HelpUnitTick::ask(int32_t message, uint32_t s) const { help_request_b(ctx, message, s); }
int32_t HelpUnitTick::word(uint64_t offset) const { return help_word(ctx.table, slot, offset); }
void HelpUnitTick::put(uint64_t offset, int32_t value) const { help_put_word(ctx.table, slot, offset, value); }
bool HelpUnitTick::owns(uint32_t item) const {
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    return inv.item_byte(item) != 0;
}
bool HelpUnitTick::watched_in(uint64_t offset, uint16_t cls, uint8_t st) const {
    const MobyRecord* w = help_watched(ctx, slot, offset);
    return w != nullptr && w->class_id == cls && w->state == st;
}

}  // namespace qz::game
