/*
 * Keeps the help block's slot records by loading one into a HintSlot, changing that copy and
 * storing it whole. Hint requests pass through hint_quiet, which drops them while the slot's stamp
 * is recent; the rest reach help_request. Tutorial events are the same kind of record, found
 * kTutorialEventBase slots further on.
 */
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

namespace qz::game {

namespace {

// The help clock, rounded: truncate(clock + 0.5), saturating.
int32_t hint_now(const GameState& g) {
    const int32_t clock = wrapping_cast<int32_t>(g.help_state.progress.play_time);
    // The sum is single precision, so past 16777216 single ticks are lost: 16777217 comes back as
    // 16777216.
    return saturating_cast<int32_t>(static_cast<float>(clock) + 0.5f);
}

// Writes slot s into the help block's slot records.
void hint_slot_store(HelpState& h, uint64_t s, const HintSlot& slot) {
    set_hint_slot_record(h, s,
                         {wrapping_cast<int32_t>(slot.level_mask), slot.shown, wrapping_cast<int16_t>(slot.stamp)});
}

// Stamps never go back and stop at 65535: stamp 5 with minute 3 stays 5, and minute 70000 gives
// 65535. A negative minute loses to the stamp, so the narrowing stays in range.
uint16_t hint_later_stamp(uint16_t stamp, int32_t minute) {
    return std::max<int32_t>(stamp, minute) > 0xFFFF ? uint16_t{0xFFFF}
                                                     : narrow<uint16_t>(std::max<int32_t>(stamp, minute));
}

// Within the quiet window of the stamp: the stamp moves on and true.
bool hint_quiet(HelpState& h, uint64_t s, HintSlot slot, int32_t now, int32_t minute) {
    // Stamp 0 is a slot never met or one met in the clock's minute 0; neither holds a request
    // back.
    if (slot.stamp == 0) return false;
    const int64_t since = int64_t{now} - int64_t{slot.stamp} * 600;
    // The window runs from the start of the stamped minute. A slot last asked for at 1800 (stamp
    // 3) passes again at 2881; one last asked for at 2399 has the same stamp and also passes at
    // 2881, after only 482 ticks. Since each refused request moves the stamp on, a unit that asks
    // every tick is held back until it pauses.
    if (since >= 1081) return false;
    const uint16_t later = hint_later_stamp(slot.stamp, minute);
    if (later != slot.stamp) {
        slot.stamp = later;
        hint_slot_store(h, s, slot);
    }
    return true;
}

}  // namespace

HintSlot hint_slot(const GameState& game, uint64_t s) {
    // The array only lends its size to the bounds check, which holds hints to 148 slots before
    // help_record_slot applies its wider limit of 221.
    static constexpr std::array<uint8_t, kHintSlots> kSlotBound{};
    (void)at(kSlotBound, s);
    return help_record_slot(game, s);
}

HintSlot help_record_slot(const GameState& game, uint64_t s) {
    static constexpr std::array<uint8_t, kHelpRecordSlots> kRecordBound{};
    (void)at(kRecordBound, s);
    const ProgressRecord r = hint_slot_record(game.help_state, s);
    HintSlot slot;
    slot.level_mask = wrapping_cast<uint32_t>(r.word);
    slot.shown = r.first;
    slot.stamp = wrapping_cast<uint16_t>(r.second);
    return slot;
}

// The load is made only for its bounds check; hint_slot_store does none here.
void help_record_store(GameState& game, uint64_t s, const HintSlot& slot) {
    (void)help_record_slot(game, s);
    hint_slot_store(game.help_state, s, slot);
}

int32_t help_clock_now(const GameState& game) { return hint_now(game); }

void help_record_mark_shown(GameState& game, uint64_t s) {
    HintSlot slot = help_record_slot(game, s);
    if (slot.shown != -1) slot.shown = wrapping_cast<int16_t>(slot.shown + 1);
    slot.stamp = hint_later_stamp(slot.stamp, hint_now(game) / 600);
    const uint32_t level = wrapping_cast<uint32_t>(game.help_state.progress.level) & 31u;
    // The level was cut to five bits to keep this shift in range; level 6 adds 0x40 and bit 31,
    // together 0x80000040.
    slot.level_mask |= (1u << level) | 0x80000000u;
    help_record_store(game, s, slot);
}

bool help_record_met_here(const GameState& game, uint64_t s) {
    const uint32_t level = wrapping_cast<uint32_t>(game.help_state.progress.level) & 31u;
    return (help_record_slot(game, s).level_mask >> level & 1u) != 0;
}

bool help_hint_quiet(GameState& game, uint64_t s) {
    const int32_t now = hint_now(game);
    return hint_quiet(game.help_state, s, help_record_slot(game, s), now, now / 600);
}

void trigger_help_hint(ServicesContext& ctx, uint64_t s, int32_t m, uint32_t k) {
    HintSlot slot = hint_slot(ctx.game, s);
    HelpState& h = ctx.game.help_state;
    const int32_t now = hint_now(ctx.game);
    const int32_t minute = now / 600;
    // The first meeting ends here without a request, so message m can be asked for only by a later
    // call, after the quiet window.
    if (slot.shown == 0) {
        slot.shown = 1;
        slot.stamp = hint_later_stamp(slot.stamp, minute);
        const uint32_t level = wrapping_cast<uint32_t>(h.progress.level) & 31u;
        slot.level_mask |= (1u << level) | 0x80000000u;
        hint_slot_store(h, s, slot);
        return;
    }
    if (hint_quiet(h, s, slot, now, minute)) return;
    // The slot is not restamped here, so later calls pass too until something else raises the
    // stamp.
    help_request(ctx.game, m, k);
}

void repeat_help_hint(ServicesContext& ctx, uint64_t s, int32_t m, uint32_t k) {
    const HintSlot slot = hint_slot(ctx.game, s);
    HelpState& h = ctx.game.help_state;
    const int32_t now = hint_now(ctx.game);
    if (hint_quiet(h, s, slot, now, now / 600)) return;
    // Nothing is recorded on this path, so while the stamp is 0 each call asks again.
    help_request(ctx.game, m, k);
}

HintSlot tutorial_event(const GameState& game, uint32_t e) {
    return help_record_slot(game, kTutorialEventBase + uint64_t{e});
}

void mark_tutorial_event(GameState& game, uint32_t e) { help_record_mark_shown(game, kTutorialEventBase + uint64_t{e}); }

void set_tutorial_event(GameState& game, uint32_t e) {
    const uint64_t s = kTutorialEventBase + uint64_t{e};
    // The count is read before marking, which adds one, and is put back afterwards: 0 ends as 1, 3
    // goes to 4 and back to 3, and -1 stays -1.
    const int16_t was = help_record_slot(game, s).shown;
    help_record_mark_shown(game, s);
    HintSlot slot = help_record_slot(game, s);
    slot.shown = was == 0 ? int16_t{1} : was;
    help_record_store(game, s, slot);
}

uint32_t count_owned_items(const ServicesContext& ctx, uint32_t first, uint32_t end) {
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    uint32_t n = 0;
    for (uint32_t i = first; i < end; ++i)
        if (i != 8 && i != 24 && inv.item_value(i) == 0 && inv.item_byte(i) != 0) ++n;
    return n;
}

}  // namespace qz::game
